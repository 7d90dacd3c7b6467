#pragma once
// The open and save panels. A package (an application, a script bundle) is a folder on disk
// but one document to the user, as the desktop shows it: choosing one by its typed name, the
// Open or Save button or a double click opens it, or saves over it once the user agrees,
// rather than going into it.
//
// Every panel of the program is set up the one way of SetUpFilePanel: the panel's own widgets
// (never the desktop's), and a file list that tells the kinds of the items it shows from their
// names alone. A list that read each item to guess its kind would hang on the first that never
// answers a read (a pipe, a kernel file such as /proc/kmsg), and the whole program with it.
#include <QFileDialog>

namespace AppKit {

// Sets up a panel made as a plain QFileDialog (FilePanel does it for itself).
void SetUpFilePanel(QFileDialog& panel);

// Whether a panel's filter may read the item at `path` to decide whether to list it: a folder,
// or a plain file with something in it. A pipe, a device, or a file that tells no size (the
// kernel's files, whose reads may never return) is not read.
bool MayReadListedItem(const QString& path);

class FilePanel : public QFileDialog {
public:
    explicit FilePanel(QWidget* parent = nullptr, const QString& caption = QString());

    // Whether the item at `path` is a package.
    static bool isPackage(const QString& path);

    // The chosen items, packages among them.
    QStringList chosenFiles() const;

public slots:
    void accept() override;
    // A panel that ends with a choice is in the chosen item's folder, also when the item was
    // named by a path typed into the name field: the next panel opened there starts there.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The package a double click or Return in a file view picks; empty for anything else.
    QString packageActivatedIn(QObject* watched, QEvent* event) const;
    // Ends the panel with `packages` as its answer (asking first when one is saved over).
    void choosePackages(const QStringList& packages);
    // Ends the completion of what was typed into the name field: its list is hidden and does
    // not come back when a folder read for it arrives later.
    void endCompletion();
    // Whether the user agrees to replace the existing item at `path`.
    bool confirmReplacing(const QString& path);

    QStringList m_packages;
    // The text just typed into the name field, until the dialog has read it.
    QString m_typed;
    bool m_fieldWatched = false;
};

}  // namespace AppKit
