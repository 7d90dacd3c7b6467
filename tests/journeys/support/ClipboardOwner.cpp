// Another program on the journey's display that puts something on the clipboard and keeps it
// there until it is ended, as an X client must: `ClipboardOwner text <words>` puts text,
// `ClipboardOwner html <markup>` rich text (with the markup as its text), `ClipboardOwner
// image` a picture and nothing else. It prints "ready" once it owns the
// clipboard.
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    auto* data = new QMimeData;
    if (arguments.size() == 3 && arguments[1] == QLatin1String("text")) {
        data->setText(arguments[2]);
    } else if (arguments.size() == 3 && arguments[1] == QLatin1String("html")) {
        data->setHtml(arguments[2]);
        data->setText(arguments[2]);
    } else if (arguments.size() == 2 && arguments[1] == QLatin1String("image")) {
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        data->setImageData(picture);
    } else {
        delete data;
        std::fprintf(stderr, "usage: ClipboardOwner text <words> | ClipboardOwner html <markup> | ClipboardOwner image\n");
        return 2;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(data);
    if (!clipboard->ownsClipboard()) {
        std::fprintf(stderr, "ClipboardOwner: the clipboard was not taken\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
