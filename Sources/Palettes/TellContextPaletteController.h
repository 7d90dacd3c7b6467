#pragma once
// The Tell Context palette: an inspector panel that follows the insertion point of the script
// editor that has the keyboard focus. When the selection settles it asks the script's language
// for the tell context there (the application the enclosing tell block targets and the object
// it tells) and shows the application's icon and name, the told object's source text, and the
// told object live in an object explorer, expanded one level. From it the user opens the
// application's dictionary, fetches the rows again, or pastes the selected row's reference
// (without a selected row, a tell block for the application) into the front script.
//
// The update runs without the user asking, so it stays within the tell-context limits: the
// context is evaluated with only side-effect-free events to running processes, and the
// explorer only reads from an application that already runs (it never launches one).
#include "QVXInspectors/QVXInspector.h"

#include "AppleEvents/AEDataModel.h"
#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/CFileSpec.h"

#include "Foundation/NotificationCenter.h"
#include "Foundation/ObserverRegistrations.h"

#include <QList>
#include <QPointer>

#include <optional>

class CBrowserAbstractItem;
class ExplorerView;
namespace AppKit {
class Pasteboard;
}
class XTLOSAScriptTextView;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class TellContextPaletteController : public QVXInspectorPanel {
    Q_OBJECT
public:
    static constexpr const char* kIdentifier = "TellContextPalette";
    // What the object field shows when the insertion point is in no tell block.
    static QString noTellBlockText();

    TellContextPaletteController();
    ~TellContextPaletteController() override;

    // The single instance, or null.
    static TellContextPaletteController* inspector();

    QString identifier() const override { return QString::fromLatin1(kIdentifier); }
    QString title() const override { return tr("Tell Context"); }
    QWidget* view() override;
    int minimumHeight() const override { return 200; }

    ExplorerView* explorer() const { return mExplorer; }
    QLabel* applicationIcon() const { return mApplicationIcon; }
    QLabel* applicationName() const { return mApplicationName; }
    QLineEdit* objectSpec() const { return mObjectSpec; }
    QPushButton* openDictionaryButton() const { return mOpenDictionary; }
    QPushButton* updateButton() const { return mUpdate; }
    QPushButton* pasteButton() const { return mPaste; }
    XTLOSAScriptTextView* currentEditor() const;
    // How many updates have run to their end (a burst of selection changes gives one).
    int completedUpdates() const { return mCompletedUpdates; }
    // Whether an update is waiting for its delay to pass.
    bool hasScheduledUpdate() const;

public slots:
    void doOpenDictionary(QObject* sender);
    void doUpdate(QObject* sender);
    void doPaste(QObject* sender);

private:
    void editorBecameCurrent(QObject* textView);
    void editorResigned();
    void followSelectionOf(XTLOSAScriptTextView* editor);
    void stopFollowingSelection();
    void panelExpanded(const void* controller);
    void updatePasteEnabled();
    void scheduleUpdate();
    void update();
    // Empties the palette after a failed update; the object field tells whether the
    // insertion point was in a tell block at all.
    void clearForFailure(bool inTellBlock);
    void clearApplication();
    // Makes a new explorer root for the application (false: its dictionary has no
    // application class, the palette is cleared but keeps the object text).
    bool showApplication(const CFileSpec& application, const AEDesc& applicationAddress, const AEDesc& object);
    void retargetRoot(const AEDesc& object);
    // Roots the row's reference on the pasteboard at the tell block's own application (as the
    // tell context names it), so it is written for that block whether the application runs
    // or not.
    void rootAtTellApplication(CBrowserAbstractItem* row, AppKit::Pasteboard* pasteboard);

    QPointer<QWidget> mContentView;
    QLabel* mApplicationIcon = nullptr;
    ExplorerView* mExplorer = nullptr;
    QLabel* mApplicationName = nullptr;
    QLineEdit* mObjectSpec = nullptr;
    QPushButton* mOpenDictionary = nullptr;
    QPushButton* mUpdate = nullptr;
    QPushButton* mPaste = nullptr;
    Foundation::ObserverRegistrations mObservations{this};
    QPointer<XTLOSAScriptTextView> mCurrentEditor;
    std::optional<CFileSpec> mCurrentApp;
    // The application as the tell context named it when mCurrentApp was shown.
    CAEDesc mCurrentAppAddress;
    QList<QMetaObject::Connection> mSelectionConnections;
    QTimer* mUpdateTimer = nullptr;
    int mCompletedUpdates = 0;
};
