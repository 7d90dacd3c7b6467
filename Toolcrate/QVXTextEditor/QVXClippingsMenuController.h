#pragma once
// The Clippings menu: the one files menu of the process that mirrors the "Clippings" folders.
// Choosing a clipping reads the file's text and inserts it, placeholders expanded, into the
// code text view that has the keyboard focus in the main window. The clipping items are
// enabled only while an editable code text view is the first responder.
//
// Clipping files, by their Finder type and creator:
//   - Finder clippings (type 'clpt', creator 'drag' or 'MACS'): resource 'TEXT' 256;
//   - text files (type 'TEXT' or 'ttro'): the data fork;
//   - anything else: the file's bytes.
// The bytes are decoded as UTF-16 (big- or little-endian) or UTF-8 as their byte-order mark
// or their zero bytes tell. A file that cannot be read or decoded has no clipping.
#include "FolderMenus/QVXFilesMenuController.h"

#include "AppKit/MainMenu.h"
#include "AppKit/Validation.h"

#include <QPointer>

class QVXTextView;

// The item that carries the Clippings menu; listed under this title in the menu key settings.
class QVXClippingsMenuItem : public AppKit::MenuItem {
    Q_OBJECT
public:
    using AppKit::MenuItem::MenuItem;
    static QString displayTitle() { return QStringLiteral("Clippings"); }
};

class QVXClippingsMenuController : public QVXFilesMenuController, public AppKit::ItemValidation {
    Q_OBJECT
public:
    // There is at most one; making a second raises "sInstance == nil".
    explicit QVXClippingsMenuController(QObject* parent = nullptr);
    ~QVXClippingsMenuController() override;

    // The single instance, or null before it is made.
    static QVXClippingsMenuController* controller();

    // Fills the menu and starts following the code text views' focus.
    void initWithMenu(QMenu* menu) override;

    QString rootFolderName() const override { return QStringLiteral("Clippings"); }
    bool isFileAcceptable(const QString&) const override { return true; }
    // The clipping's text, whole up to 150 characters, else its first and last 75 around
    // "X...Y"; trailing line breaks and blanks do not count. Only the file's first 64 KB are
    // read: a longer clipping shows the first and last characters of those.
    QString toolTipForPath(const QString& path) const override;
    // Clipping items only while an editable code text view has the focus.
    bool validateMenuItem(AppKit::ValidatedItem& item) override;

    // The clipping's text; a null string when the file cannot be read or decoded, and when it
    // is no regular file (a pipe or a device is never opened for waiting). With a limit, the
    // text of at most that many bytes from the start of the data fork.
    static QString clippingForFile(const QString& path);
    static QString clippingForFile(const QString& path, qint64 limit);
    // The tool tip of a clipping's text (see toolTipForPath).
    static QString toolTipForClipping(QString text);

    // An editable code text view took the focus and has not given it up since.
    bool editorIsKey() const { return mEditorIsKey; }

public slots:
    // Inserts the item's clipping into the main window's first responder.
    void doInvoke(QObject* sender) override;

private:
    void editorBecameKey(QPointer<QVXTextView> view);
    void editorResignedKey();
    QAction* rootItem() const;

    bool mEditorIsKey = false;
    // Counts the editors' focus changes: a view that became key applies only if none followed.
    unsigned mResponderChanges = 0;
};
