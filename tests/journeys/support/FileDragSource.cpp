// Another program on the journey's display that drags a file as a file manager does: a window
// titled "File Drag Source" whose press of the left button starts a drag of the file named on
// the command line, carrying its URL (text/uri-list) and the same URL as text. It prints
// "ready" once its window is shown, "accepted" when a target under the pointer says it would
// take the drop, and "dropped" or "refused" when a drag ends.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class DragSource : public QWidget {
public:
    explicit DragSource(const QString& path) : mPath(path)
    {
        setWindowTitle(QStringLiteral("File Drag Source"));
        resize(160, 160);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        const QUrl url = QUrl::fromLocalFile(mPath);
        auto* mime = new QMimeData;
        mime->setUrls({url});
        mime->setText(url.toString() + QStringLiteral("\r\n"));
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        connect(drag, &QDrag::actionChanged, this, [](Qt::DropAction action) {
            if (action != Qt::IgnoreAction) {
                std::printf("accepted\n");
                std::fflush(stdout);
            }
        });
        const Qt::DropAction done = drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
        std::printf("%s\n", done == Qt::IgnoreAction ? "refused" : "dropped");
        std::fflush(stdout);
    }

    void showEvent(QShowEvent*) override
    {
        std::printf("ready\n");
        std::fflush(stdout);
    }

private:
    QString mPath;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: FileDragSource <file>\n");
        return 2;
    }
    DragSource window(arguments[1]);
    window.show();
    return app.exec();
}
