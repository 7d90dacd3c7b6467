/*
 * Keeps an inspector panel in step with the tell block around the insertion point of the focused
 * script editor. Focus notifications choose the editor, its selection signals restart one delay
 * timer, and the timeout runs update(). That asks the script's language for the application and
 * the told object, then either moves the present explorer root to the new object or builds a new
 * root for another application. Errors inside the update end in its own handler, which empties the
 * palette. The buttons act on the application and the explorer root that the last update left.
 */
#include "Palettes/TellContextPaletteController.h"
#include "languages/AppleScriptLiterals.h"

#include "Application/MainController.h"
#include "AppKit/TextResources.h"
#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/ScriptModel.h"
#include "ScriptDocument/XTLOSAScriptView.h"
#include "ScriptEditor/TLOSAScriptTextView.h"
#include "ScriptEditor/TLOSAScriptView.h"

#include "PellamKit/Application/PellamDocumentController.h"
#include "PellamKit/Utilities/BrowserClasses/BrowserView.h"

#include "explorer/CClassReferenceItem.h"
#include "explorer/ExplorerView.h"

#include "languages/ApplicationModel.h"
#include "languages/COSAComponent.h"
#include "languages/COSALanguage.h"
#include "languages/EvaluationLimits.h"
#include "services/OSALock.h"
#include "services/ObjectSpecifiers.h"
#include "services/SProgressDialog.h"

#include "CocoaAdditions/QVXEventAdditions.h"
#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/COSAID.h"
#include "MacToolboxLib/IconCache.h"
#include "QVXTextEditor/QVXTextView.h"

#include "AppKit/Application.h"
#include "AppKit/Pasteboard.h"
#include "AppleEvents/AEFlatten.h"
#include "Files/Files.h"

#include "Foundation/CaughtFailure.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

#include <cassert>

namespace {

// Set by the constructor and cleared by the destructor, so it is null while no palette exists.
TellContextPaletteController* sTellContextPaletteController = nullptr;

// An update runs further down the stack (a progress panel may run the event loop while the
// context is read): a new one then waits for its turn.
bool sUpdateInProgress = false;

// Each request restarts the count: with requests at 0, 40 and 90 ms, one update runs at about 190
// ms.
constexpr int kUpdateDelayMs = 100;

// Either sign is enough to count as absent: a null type or a missing data handle. update() uses
// this to tell a place outside tell blocks from one inside.
bool IsNull(const AEDesc& desc)
{
    return desc.descriptorType == typeNull || desc.dataHandle == nullptr;
}

// Found again by identifier at each call, so a panel that is not in the inspector gives null and
// the callers treat it as not showing.
QVXInspectorController* PanelController()
{
    return QVXInspectorWindow::shared()->controllerForIdentifier(
        QString::fromLatin1(TellContextPaletteController::kIdentifier));
}

// The source text of a descriptor as a value of `component`; empty when it has none.
QString ObjectSourceText(const AEDesc& object, COSAComponent& component)
{
    // A failure becomes empty text here instead of reaching update(), so an object that cannot be
    // written as source does not stop the application and its explorer from being shown.
    try {
        // Declared first and so released last, after the value and the progress object made under
        // it are destroyed.
        SOSAThreadLocker scripting;
        SProgressDialog progress(QStringLiteral("Tell Context"), component, EvaluationLimits::kTellContextLimits);
        COSAID value(component.GetComponent(), &object);
        QString text;
        value.GetSource(text);
        return text;
    } catch (...) {
        return {};
    }
}

}  // namespace

QString TellContextPaletteController::noTellBlockText()
{
    return tr("<no selected tell block>");
}

TellContextPaletteController::TellContextPaletteController()
{
    // The static pointer has room for one palette, and the assertion stops a debug build that
    // makes a second while the first lives.
    assert(sTellContextPaletteController == nullptr && "sTellContextPaletteController == nil");
    sTellContextPaletteController = this;
    mUpdateTimer = new QTimer(this);
    // One timeout per start; a start while it is running begins the delay anew.
    mUpdateTimer->setSingleShot(true);
    mUpdateTimer->setInterval(kUpdateDelayMs);
    connect(mUpdateTimer, &QTimer::timeout, this, &TellContextPaletteController::update);
}

TellContextPaletteController::~TellContextPaletteController()
{
    // The observers go first, because their handlers use this object and the widgets deleted
    // below.
    mObservations.removeAll();
    if (sTellContextPaletteController == this)
        sTellContextPaletteController = nullptr;
    // The QPointer is null if the widget was already destroyed with its parent, and deleting null
    // does nothing.
    delete mContentView.data();
}

TellContextPaletteController* TellContextPaletteController::inspector()
{
    return sTellContextPaletteController;
}

XTLOSAScriptTextView* TellContextPaletteController::currentEditor() const
{
    return mCurrentEditor;
}

bool TellContextPaletteController::hasScheduledUpdate() const
{
    return mUpdateTimer->isActive();
}

QWidget* TellContextPaletteController::view()
{
    if (mContentView)
        return mContentView;
    // Built aside and kept only when whole: a failure leaves no half-made palette behind, and
    // nothing observed that would reach one.
    auto content = std::make_unique<QWidget>();
    content->setObjectName(QStringLiteral("TellContextPalette"));
    auto* column = new QVBoxLayout(content.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* header = new QHBoxLayout;
    auto* applicationIcon = new QLabel(content.get());
    applicationIcon->setFixedSize(16, 16);
    auto* applicationName = new QLabel(content.get());
    applicationName->setTextInteractionFlags(Qt::NoTextInteraction);
    // Plain text keeps a name that contains markup characters from being laid out as rich text.
    applicationName->setTextFormat(Qt::PlainText);
    header->addWidget(applicationIcon);
    header->addWidget(applicationName, 1);
    column->addLayout(header);

    auto* objectSpec = new QLineEdit(content.get());
    objectSpec->setReadOnly(true);
    objectSpec->setObjectName(QStringLiteral("objectSpec"));
    column->addWidget(objectSpec);

    auto* explorer = new ExplorerView(content.get());
    // The explorer is given the AppleScript component here, while the object field's text is made
    // with the component of the script's own model.
    explorer->setOSAComponent(&GetAppleScriptComponent());
    column->addWidget(explorer, 1);

    auto* buttons = new QHBoxLayout;
    auto* openDictionary = new QPushButton(tr("Open Dictionary"), content.get());
    auto* update = new QPushButton(tr("Update"), content.get());
    auto* paste = new QPushButton(tr("Paste"), content.get());
    for (QPushButton* button : {openDictionary, update, paste}) {
        // There is no application to act on yet. showApplication() enables the first two buttons,
        // and updatePasteEnabled() decides about Paste.
        button->setEnabled(false);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);

    mApplicationIcon = applicationIcon;
    mApplicationName = applicationName;
    mObjectSpec = objectSpec;
    mExplorer = explorer;
    mOpenDictionary = openDictionary;
    mUpdate = update;
    mPaste = paste;
    // Ownership leaves the unique_ptr here. From now on the destructor deletes the widget, unless
    // something else destroyed it first.
    mContentView = content.release();
    connect(mOpenDictionary, &QPushButton::clicked, this, [this] { doOpenDictionary(mOpenDictionary); });
    connect(mUpdate, &QPushButton::clicked, this, [this] { doUpdate(mUpdate); });
    connect(mPaste, &QPushButton::clicked, this, [this] { doPaste(mPaste); });
    // Paste depends on the selected row, so it is worked out again whenever the explorer's
    // selection changes.
    connect(mExplorer->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TellContextPaletteController::updatePasteEnabled);
    // The notification carries the text view as an untyped const pointer. It is turned back into a
    // QObject here, and editorBecameCurrent() then finds out whether it is a script editor.
    mObservations.add(QVXTextViewBecameFirstResponder, nullptr, [this](const Foundation::Notification& note) {
        editorBecameCurrent(static_cast<QObject*>(const_cast<void*>(note.object)));
    });
    mObservations.add(QVXTextViewResignedFirstResponder, nullptr,
                      [this](const Foundation::Notification&) { editorResigned(); });
    mObservations.add(QVXInspectorPanelExpandedNotification, nullptr,
                      [this](const Foundation::Notification& note) { panelExpanded(note.object); });

    // The editor of the front script, if any.
    mCurrentEditor = qobject_cast<XTLOSAScriptTextView*>(QVXTextView::frontTextView());
    updatePasteEnabled();
    if (mCurrentEditor && mCurrentEditor->document()) {
        followSelectionOf(mCurrentEditor);
        scheduleUpdate();
    }
    return mContentView;
}

// --- Following the editor -----------------------------------------------------------------------

void TellContextPaletteController::editorBecameCurrent(QObject* textView)
{
    // Done before the new editor is followed; otherwise the previous editor's selection would go
    // on scheduling updates, and coming back to an editor would connect it twice.
    stopFollowingSelection();
    mCurrentEditor = qobject_cast<XTLOSAScriptTextView*>(textView);
    updatePasteEnabled();
    // A text view of another kind comes out of the cast as null. It is handled like a loss of
    // focus, as is an editor without a document.
    if (!mCurrentEditor || !mCurrentEditor->document()) {
        editorResigned();
        return;
    }
    followSelectionOf(mCurrentEditor);
    scheduleUpdate();
}

void TellContextPaletteController::editorResigned()
{
    // Ends the signals of the old editor while leaving the explorer and the fields alone, so a
    // click into the palette itself does not empty it.
    stopFollowingSelection();
    mCurrentEditor = nullptr;
    if (mPaste)
        mPaste->setEnabled(false);
    // Without a current editor the update changes nothing: the palette keeps the last context.
    scheduleUpdate();
}

void TellContextPaletteController::followSelectionOf(XTLOSAScriptTextView* editor)
{
    const auto changed = [this] { scheduleUpdate(); };
    // The three signals can report the same change, which costs no more than a restart of the
    // timer. The last one passes a set of bits, and the test leaves out notices without the
    // selection bit, such as those for scrolling alone.
    mSelectionConnections << connect(editor, &QsciScintilla::selectionChanged, this, changed);
    mSelectionConnections << connect(editor, &QsciScintilla::cursorPositionChanged, this, changed);
    mSelectionConnections << connect(editor, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int updated) {
        if (updated & QsciScintillaBase::SC_UPDATE_SELECTION)
            scheduleUpdate();
    });
}

void TellContextPaletteController::stopFollowingSelection()
{
    // Reading the list as const keeps Qt from detaching it, that is copying it, for the loop.
    for (const QMetaObject::Connection& connection : std::as_const(mSelectionConnections))
        disconnect(connection);
    mSelectionConnections.clear();
}

void TellContextPaletteController::panelExpanded(const void* controller)
{
    // A collapsed panel is skipped by update(), so what it shows may be out of date by the time it
    // opens. The notification can concern another panel, hence the comparison.
    if (controller == PanelController() && mCurrentEditor)
        scheduleUpdate();
}

void TellContextPaletteController::updatePasteEnabled()
{
    // Three things must be present together: an editor to paste into, an explorer root and a
    // selected row. The callers are the places where one of these changes.
    if (mPaste)
        mPaste->setEnabled(mCurrentEditor && mExplorer->rootItem() && mExplorer->selectedBrowserItem());
}

void TellContextPaletteController::scheduleUpdate()
{
    // A burst of selection changes gives one update, a moment after the last.
    mUpdateTimer->start();
}

// --- The update ---------------------------------------------------------------------------------

void TellContextPaletteController::update()
{
    // The waiting update tries again after another full delay, and goes on doing so until the
    // outer one has returned.
    if (sUpdateInProgress) {
        scheduleUpdate();
        return;
    }
    sUpdateInProgress = true;
    // The destructor clears the flag on the early return as well as at the end. Left set, it would
    // make each later update reschedule itself without doing its work.
    struct ClearFlag {
        ~ClearFlag() { sUpdateInProgress = false; }
    } clearFlag;

    QVXInspectorController* panel = PanelController();
    // With no editor, or with a panel that is collapsed or hidden, no application is asked
    // anything, and neither the contents nor the count of completed updates changes.
    if (!mCurrentEditor || !mContentView || !panel || !panel->isExpanded() || !panel->isVisible())
        return;

    // Both are declared outside the try block so that the handler can still see whether an
    // application had been found when the error came.
    CAEDesc application;
    CAEDesc object;
    try {
        ScriptDocumentBase* document = mCurrentEditor->document();
        COSALanguage* language = document ? document->language() : nullptr;
        // The codes thrown in this block serve to leave it; the handler below does not look at
        // their values.
        if (!language)
            throw long(fnfErr);
        const AppKit::TextRange selection = mCurrentEditor->selectedRange();
        // The language gets a start and an end offset. A selection at 120 with length 15 is passed
        // as 120 and 135, and a bare insertion point at 120 as 120 and 120.
        language->GetTellContext(mCurrentEditor->scriptModel(), int(selection.location),
                                 int(selection.location + selection.length), false, application, object);
        // No application means no enclosing tell block here. The handler then gets false, and the
        // object field shows the text of noTellBlockText().
        if (IsNull(application))
            throw long(fnfErr);

        // Set before the application's file is looked for. If that lookup fails, the handler
        // clears the field again.
        mObjectSpec->setText(IsNull(object) ? QString() : ObjectSourceText(object, document->scriptModel()->component()));

        FSRef file{};
        // The tell block was found but its application has no file. The application descriptor is
        // not null, so the handler leaves the object field blank instead of saying that there is
        // no tell block.
        if (!mCurrentEditor->applicationFileOf(application, file))
            throw long(errAENoSuchObject);
        const CFileSpec applicationFile(file);
        // For the same application, moving the root keeps the icon, the name and the dictionary.
        // The test for a root matters after a failure: clearApplication() removes the root but
        // leaves mCurrentApp set, and without the test retargetRoot() would throw at each further
        // attempt.
        if (mCurrentApp && FSCompareFSRefs(&*mCurrentApp, &applicationFile) == noErr && mExplorer->rootItem())
            retargetRoot(object);
        else
            showApplication(applicationFile, application, object);
    } catch (...) {
        clearForFailure(!IsNull(application));
    }
    // Failed updates count too, since the handler does not throw again.
    ++mCompletedUpdates;
}

void TellContextPaletteController::retargetRoot(const AEDesc& object)
{
    // The errors thrown here and below travel up to update(), directly or through
    // showApplication(), and there the palette is cleared.
    auto* root = dynamic_cast<CClassReferenceItem*>(mExplorer->rootItem());
    if (!root)
        throw long(paramErr);
    aux::smart_ptr<Dictionary> dictionary = root->GetDictionary();
    if (!dictionary)
        throw long(paramErr);
    ExplorerClassEntry* entry = dictionary->FindClassByCode(dictionary->GetDescClassCode(object));
    CAEDesc specifier;
    // With no told object the specifier stays empty, which makes the root the application itself.
    if (!IsNull(object))
        specifier.Copy(&object);
    root->SetObjectDesc(specifier, entry);
    root->SetExpanded(true, false);
}

bool TellContextPaletteController::showApplication(const CFileSpec& application, const AEDesc& applicationAddress,
                                                   const AEDesc& object)
{
    // Remembered before the dictionary is fetched. If the dictionary proves unusable the root is
    // null, so the next update comes back here instead of re-targeting.
    mCurrentApp = application;
    mCurrentAppAddress.Free();
    // A copy of its own is needed: the argument belongs to update() and ends with it, while
    // rootAtTellApplication() reads the address later, when the user pastes.
    mCurrentAppAddress.Copy(&applicationAddress);
    aux::smart_ptr<Dictionary> dictionary = gApplicationModel.GetDictionary(application, false, false);
    if (!dictionary || !dictionary->GetApplicationClass()) {
        clearApplication();
        return false;
    }
    ExplorerClassEntry* entry = dictionary->FindClassByCode(dictionary->GetDescClassCode(object));
    mApplicationIcon->setPixmap(QPixmap::fromImage(QVX::gIconCache.GetIcon16(application)));
    const QString name = QString::fromStdU16String(application.GetDisplayName());
    // The lower limit of 40 pixels gives the name some room while the label has little or no
    // width: a width of 0 counts as 40, and one of 180 stays 180. The tooltip carries the full
    // name.
    mApplicationName->setText(mApplicationName->fontMetrics().elidedText(name, Qt::ElideRight,
                                                                         std::max(mApplicationName->width(), 40)));
    mApplicationName->setToolTip(AppKit::PlainToolTip(name));
    mOpenDictionary->setEnabled(true);
    mUpdate->setEnabled(true);
    // The root starts as the application itself; the told object, which the tell block
    // writes `of application "…"`, is then placed through the same path as a re-target, so
    // the application object at its root becomes the running application it names.
    CAEDesc noObject;
    CAEDesc address;
    address.Copy(&applicationAddress);
    mExplorer->setRootItem(new CClassReferenceItem(mExplorer, dictionary, entry, noObject, address, false, 0));
    retargetRoot(object);
    // Comes after the new root is in place, because the root is one of the conditions for Paste.
    updatePasteEnabled();
    return true;
}

// mCurrentApp and its address stay as they were. The null root is what tells the next update to
// build the application anew.
void TellContextPaletteController::clearApplication()
{
    mApplicationIcon->clear();
    mApplicationName->clear();
    mApplicationName->setToolTip(QString());
    mOpenDictionary->setEnabled(false);
    mUpdate->setEnabled(false);
    mPaste->setEnabled(false);
    mExplorer->setRootItem(nullptr);
}

void TellContextPaletteController::clearForFailure(bool inTellBlock)
{
    clearApplication();
    // An empty field means that a tell block was found but could not be shown; the placeholder
    // text means that there was none.
    mObjectSpec->setText(inTellBlock ? QString() : noTellBlockText());
}

// --- Commands ------------------------------------------------------------------------------------

void TellContextPaletteController::doOpenDictionary(QObject*)
{
    if (!mCurrentApp)
        return;
    // The cast gives null when the shared document controller is of another class, and the click
    // then does nothing.
    if (auto* controller = qobject_cast<PellamDocumentController*>(AppKit::DocumentController::shared()))
        controller->openDictionaryFromFileSpec(*mCurrentApp, true);
}

void TellContextPaletteController::doUpdate(QObject* sender)
{
    // Every row, whichever is selected: the application may have started since they were
    // fetched.
    mExplorer->doUpdateExplorerAll(sender);
}

void TellContextPaletteController::doPaste(QObject*)
{
    CBrowserAbstractItem* root = mExplorer->rootItem();
    aux::smart_ptr<Dictionary> dictionary = root ? root->GetDictionary() : aux::smart_ptr<Dictionary>();
    ScriptDocumentBase* target = nullptr;
    // Decided once, before the branches below, because asking again with Option held would make a
    // second script.
    if (gMainController)
        target = QVX::IsOptionKeyDown() ? gMainController->createNewScript() : gMainController->findTopScript();
    if (!target || !target->isEditable()) {
        QApplication::beep();
        return;
    }
    CBrowserAbstractItem* selected = mExplorer->selectedBrowserItem();
    if (!selected) {
        if (!dictionary) {
            QApplication::beep();
            return;
        }
        // A tell block for the application, into the script chosen above (one new script
        // even with Option held).
        const QString name = QString::fromStdU16String(dictionary->GetFileSpec().GetDisplayName());
        target->makeKeyAndOrderFront();
        // The name goes in as an AppleScript string literal, quotes included. For an application
        // called Sample the text is a tell line naming "Sample", a line of two tabs for the user's
        // statements, and an end tell line.
        target->insertSourceString(QStringLiteral("tell application %1\n\t\nend tell\n").arg(AppleScriptSource::StringLiteral(name)));
        return;
    }
    // The row's reference goes over a pasteboard of its own, so the general one is left as
    // the user had it. The target's editor turns it into script text for the tell blocks
    // around its insertion point (nested or flat as the editor preference and Option say);
    // that editor is the palette's own unless Option asked for a new script.
    TLOSAScriptTextView* editor = target->editorView() ? target->editorView()->currentTextView() : nullptr;
    if (!editor) {
        QApplication::beep();
        return;
    }
    AppKit::Pasteboard* pasteboard = AppKit::Pasteboard::withUniqueName();
    // The explorer writes its form first and rootAtTellApplication() then puts the script's form
    // in its place. In the other order the explorer's form would win.
    mExplorer->copyReferenceForItem(selected, pasteboard);
    rootAtTellApplication(selected, pasteboard);
    target->makeKeyAndOrderFront();
    // When the editor can make no text from the reference, the script stays unchanged and the user
    // hears a beep.
    if (const std::optional<QVXClipping> clipping = editor->objectReferenceClipping(pasteboard, true)) {
        editor->insertGeneratedText(*clipping);
    } else {
        QApplication::beep();
    }
    // The pasteboard was made for this one transfer, and both outcomes above arrive here to give
    // it up.
    pasteboard->releaseGlobally();
}

void TellContextPaletteController::rootAtTellApplication(CBrowserAbstractItem* row, AppKit::Pasteboard* pasteboard)
{
    // Without a remembered address there is nothing to root the reference at, so the pasteboard
    // keeps what the explorer wrote.
    if (IsNull(mCurrentAppAddress))
        return;
    try {
        SOSAThreadLocker scripting;
        CAEDesc reference;
        row->GetContainerDesc(reference);
        // A descriptor of another type is no object specifier and so has no root to replace.
        if (reference.GetType() != typeObjectSpecifier)
            return;
        ReplaceObjectSpecifierRoot(reference, mCurrentAppAddress, false);
        // The size is asked first to make the buffer, and the array is then cut to the length
        // actually written, so no padding reaches the pasteboard: with 240 bytes reserved and 236
        // written, 236 remain.
        const Size size = AESizeOfFlattenedDesc(&reference);
        QByteArray flat(qsizetype(size), '\0');
        Size written = 0;
        FailOSErr(AEFlattenDesc(&reference, flat.data(), size, &written));
        flat.resize(qsizetype(written));
        // The pasteboard is touched last, so an error in any step before this leaves the
        // explorer's form whole.
        pasteboard->setData(flat, TLOSAScriptTextViewObjectReferencePboardType);
    } catch (...) {
        // The explorer's own form of the reference stays.
        Foundation::LogCaughtFailure(QStringLiteral("The reference was not copied in the script's form; the explorer's form stays"));
    }
}

#include "moc_TellContextPaletteController.cpp"
