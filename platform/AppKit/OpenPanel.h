#pragma once
// The panel that chooses documents to open. A package (an application, a script bundle) is a
// folder on disk but one document to the user, as the desktop shows it: choosing one, by its
// typed name, the Open button or a double click, opens it rather than going into it.
#include <QFileDialog>

namespace AppKit {

class OpenPanel : public QFileDialog {
public:
    explicit OpenPanel(QWidget* parent = nullptr, const QString& caption = QString());

    // Whether the item at `path` is a package.
    static bool isPackage(const QString& path);

    // The chosen items, packages among them.
    QStringList chosenFiles() const;

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The package a double click or Return in a file view picks; empty for anything else.
    QString packageActivatedIn(QObject* watched, QEvent* event) const;

    QStringList m_packages;
};

}  // namespace AppKit
