/*
 * Builds and runs the manifest sheet: two outlines, a table of events and their buttons, laid out
 * by hand in the constructor and filled by showSheet. Button clicks, double clicks and the end
 * keys arrive at the do… slots, which read the current row or selection and hand the work to the
 * dictionary windows, the file manager, the browser or a save panel. The controller owns both the
 * manifest and the dialog, while the list models work from a plain pointer to the manifest. Ending
 * the sheet leads to sheetDidEnd, which schedules the controller's deletion, so one controller
 * serves one showing.
 */
#include "monitors/ManifestSheetController.h"

#include "monitors/MonitoredDocument.h"

#include "dictionary/DictionaryWindows.h"
#include "services/DisplayText.h"
#include "services/ErrorText.h"

#include "Application/QVXApplication.h"
#include "MacToolboxLib/Help.h"
#include "MacToolboxLib/SendAppleEvent.h"

#include "AppKit/Alert.h"
#include "AppKit/FilePanel.h"
#include "AppKit/Sheets.h"
#include "AppleEvents/AEConstants.h"
#include "CarbonCore/FourCharCode.h"
#include "Files/AtomicWrite.h"
#include "Foundation/CaughtFailure.h"
#include "Foundation/NotificationCenter.h"
#include "Processes/LaunchServices.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <sstream>

namespace {

// The context name ManifestPanel is part of the lookup, so translations of this sheet's texts have
// to be filed under it.
QString Tr(const char* text)
{
    return QCoreApplication::translate("ManifestPanel", text);
}

constexpr int kEventRole = Qt::UserRole;  // the row's place in the manifest's unknown events

const char kCatalogueSearchPage[] = "https://www.traceleaf.org/osax/search.php";
const char kCommunitySite[] = "https://www.traceleaf.org/community/";

// Qt gives the main Return key and the keypad's Enter different codes, so both are tested.
bool IsEndKey(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape;
}

}  // namespace

// An end key is consumed here and not passed on, so the tree view does not act on the same press
// as well. Without a controller every key goes to QTreeView.
void ManifestOutlineView::keyPressEvent(QKeyEvent* event)
{
    if (mController && IsEndKey(event)) {
        mController->doOK();
        return;
    }
    QTreeView::keyPressEvent(event);
}

// Same rule as in the outline view: an end key stops here, other keys reach QTableWidget.
void ManifestTableView::keyPressEvent(QKeyEvent* event)
{
    if (mController && IsEndKey(event)) {
        mController->doOK();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

// Builds the widgets and connections but shows nothing and holds no manifest yet; showSheet
// supplies the content and sets the first state of the buttons.
ManifestSheetController::ManifestSheetController()
{
    // The dialog is made without a parent, so the destructor has to delete it. mSheet is a
    // QPointer and turns null if the dialog is destroyed earlier.
    mSheet = new QDialog;
    mSheet->setObjectName(QStringLiteral("ManifestPanel"));
    mSheet->setWindowTitle(Tr("Manifest"));
    auto* layout = new QVBoxLayout(mSheet);

    auto* format = new QHBoxLayout;
    format->addWidget(new QLabel(Tr("Format:"), mSheet));
    mFormatText = new QLabel(mSheet);
    // Plain text keeps Qt from guessing that a name is rich text.
    mFormatText->setTextFormat(Qt::PlainText);
    format->addWidget(mFormatText, 1);
    layout->addLayout(format);

    const auto makeOutline = [this](ManifestListModel::Kind kind, const QString& title) {
        auto* outline = new ManifestOutlineView(mSheet);
        // The outline is the model's parent, so the model is destroyed with its view.
        outline->setModel(new ManifestListModel(kind, title, outline));
        outline->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // outlineDoubleClicked opens and closes rows itself. With Qt's own expansion left on, one
        // double click would toggle a row twice.
        outline->setExpandsOnDoubleClick(false);
        outline->setController(this);
        outline->setMinimumHeight(120);
        return outline;
    };
    // Four columns: each outline spans two of them above its own pair of buttons, and the events
    // table spans all four.
    auto* grid = new QGridLayout;
    mApplicationsList = makeOutline(ManifestListModel::Kind::Applications, Tr("Applications"));
    mRevealAppButton = new QPushButton(Tr("Reveal"), mSheet);
    mDictioanryAppButton = new QPushButton(Tr("Dictionary"), mSheet);
    mOSAXList = makeOutline(ManifestListModel::Kind::Additions, Tr("Scripting Additions"));
    mRevealOSAXButton = new QPushButton(Tr("Reveal"), mSheet);
    mDictionaryOSAXButton = new QPushButton(Tr("Dictionary"), mSheet);
    grid->addWidget(mApplicationsList, 0, 0, 1, 2);
    grid->addWidget(mRevealAppButton, 1, 0);
    grid->addWidget(mDictioanryAppButton, 1, 1);
    grid->addWidget(mOSAXList, 0, 2, 1, 2);
    grid->addWidget(mRevealOSAXButton, 1, 2);
    grid->addWidget(mDictionaryOSAXButton, 1, 3);

    mEventsList = new ManifestTableView(mSheet);
    mEventsList->setColumnCount(1);
    mEventsList->setHorizontalHeaderLabels({Tr("Unknown Events")});
    mEventsList->horizontalHeader()->setStretchLastSection(true);
    mEventsList->verticalHeader()->hide();
    mEventsList->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Single selection, with one column per row, means selectedItems holds at most one item, which
    // is why doFindEvent can take the first.
    mEventsList->setSelectionMode(QAbstractItemView::SingleSelection);
    mEventsList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mEventsList->setController(this);
    mEventsList->setMinimumHeight(100);
    mFindEventButton = new QPushButton(Tr("Find Event"), mSheet);
    grid->addWidget(mEventsList, 2, 0, 1, 4);
    grid->addWidget(mFindEventButton, 3, 0);
    layout->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    auto* help = new QPushButton(Tr("Help"), mSheet);
    auto* community = new QPushButton(Tr("Community"), mSheet);
    mSaveXMLButton = new QPushButton(Tr("Save XML…"), mSheet);
    mSaveReportButton = new QPushButton(Tr("Save Report…"), mSheet);
    auto* ok = new QPushButton(Tr("OK"), mSheet);
    buttons->addWidget(help);
    buttons->addWidget(community);
    buttons->addStretch();
    buttons->addWidget(mSaveXMLButton);
    buttons->addWidget(mSaveReportButton);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    // Buttons in a QDialog are auto-default, so a focused one would take over Return from OK. The
    // loop finds children of the sheet, so it has to come after the last button is made.
    for (QPushButton* button : mSheet->findChildren<QPushButton*>())
        button->setAutoDefault(false);
    ok->setDefault(true);

    // The lambdas drop the checked flag that clicked carries and call the slots with their default
    // null sender.
    connect(help, &QPushButton::clicked, this, [this] { doHelp(); });
    connect(community, &QPushButton::clicked, this, [this] { doGotoMacScripter(); });
    connect(mSaveXMLButton, &QPushButton::clicked, this, [this] { doSaveXML(); });
    connect(mSaveReportButton, &QPushButton::clicked, this, [this] { doSaveReport(); });
    connect(ok, &QPushButton::clicked, this, [this] { doOK(); });
    connect(mFindEventButton, &QPushButton::clicked, this, [this] { doFindEvent(); });
    connect(mRevealAppButton, &QPushButton::clicked, this, [this] { doFindApplication(); });
    connect(mDictioanryAppButton, &QPushButton::clicked, this, [this] { doGotoApplicationDefinition(); });
    connect(mRevealOSAXButton, &QPushButton::clicked, this, [this] { doFindOSAX(); });
    connect(mDictionaryOSAXButton, &QPushButton::clicked, this, [this] { doGotoOSAXDictioary(); });

    // setModel gives a view a new selection model, so these connections rely on makeOutline having
    // set the model already. A later setModel would leave validateButtons tied to the old one.
    for (ManifestOutlineView* list : {mApplicationsList, mOSAXList}) {
        connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &ManifestSheetController::validateButtons);
        // A row's commands are looked up when it first opens.
        connect(list, &QTreeView::expanded, list->listModel(), &ManifestListModel::fetchMore);
        connect(list, &QTreeView::doubleClicked, this,
                [this, list](const QModelIndex& index) { outlineDoubleClicked(list, index); });
    }
    connect(mEventsList, &QTableWidget::itemSelectionChanged, this, &ManifestSheetController::validateButtons);
    connect(mEventsList, &QTableWidget::itemDoubleClicked, this, [this](QTableWidgetItem*) { doFindEvent(); });
}

// The sheet is deleted in the body, before the members go, so the views and their models are gone
// by the time mManifest frees the manifest they point to. Deleting is harmless when the QPointer
// is already null.
ManifestSheetController::~ManifestSheetController()
{
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
    delete mSheet.data();
}

// A value outside ScriptType gives a null string, which leaves the format label blank.
QString ManifestSheetController::nameForScriptType(int scriptType)
{
    switch (scriptType) {
    case kScriptTypeText: return Tr("Text");
    case kScriptTypeDataFork: return Tr("Compiled Script");
    case kScriptTypeResourceFork: return Tr("Compiled Script (resource fork)");
    case kScriptTypeBundle: return Tr("Script Bundle");
    case kScriptTypeApplet: return Tr("Application");
    case kScriptTypeBundleApplet: return Tr("Application Bundle");
    default: return QString();
    }
}

// The event's code text is reduced to Latin-1 bytes and percent-escaped before it joins the query.
// StrictMode then takes the address as already encoded instead of letting Qt repair it.
QUrl ManifestSheetController::findEventURL(const AppleEventSpec& event)
{
    const TCLString code = Manifest::EventCodeText(event);
    std::string escaped;
    PercentEscape(QString::fromStdU16String(code).toLatin1().constData(), escaped);
    return QUrl(QString::fromLatin1(kCatalogueSearchPage) + QStringLiteral("?search_str=")
                    + QString::fromLatin1(escaped.c_str()),
                QUrl::StrictMode);
}

// With the script name Backup, xml true gives "Backup Manifest.xml" and false gives "Backup
// Manifest.txt". The pattern is translated whole, so a language may move the name.
QString ManifestSheetController::reportFileName(const QString& scriptName, bool xml)
{
    return (xml ? Tr("%1 Manifest.xml") : Tr("%1 Manifest.txt")).arg(scriptName);
}

// Ownership of the manifest passes to the controller at once. A null document leaves the format
// blank, and a null manifest leaves the events table empty. The content is filled in before the
// sheet begins.
void ManifestSheetController::showSheet(QWidget* window, MonitoredDocument* document, Manifest* manifest)
{
    mManifest.reset(manifest);
    mDocument = document;
    // mDocument is a plain pointer that cannot tell when its document is destroyed. This QPointer
    // to the platform document can, and document() consults it before handing mDocument out.
    mDocumentObject = document ? document->monitoredDocument() : nullptr;
    // Quitting the application ends the sheet the same way OK does. The observer is removed in
    // sheetDidEnd and again in the destructor, as its lambda captures this.
    Foundation::NotificationCenter::defaultCenter().addObserver(
        this, QVXApplicationTerminatingNotification, nullptr,
        [this](const Foundation::Notification&) { doOK(); });
    mFormatText->setText(document ? nameForScriptType(document->scriptType()) : QString());

    mApplicationsList->listModel()->setManifest(mManifest.get());
    mOSAXList->listModel()->setManifest(mManifest.get());
    mEventsList->setRowCount(0);
    if (mManifest) {
        for (const AppleEventSpec& event : mManifest->GetUnknownEvents()) {
            const int row = mEventsList->rowCount();
            mEventsList->insertRow(row);
            // An event of class aevt and ID odoc reads "aevt/odoc". Both codes go into one arg
            // call, so a percent sign followed by a digit inside the first code is not taken for a
            // placeholder.
            auto* item = new QTableWidgetItem(QStringLiteral("%1/%2").arg(
                QString::fromStdU16String(OSTypeToTCLString(event.mEventClass)),
                QString::fromStdU16String(OSTypeToTCLString(event.mEventID))));
            // The row equals the event's position in the set's iteration order: the third event
            // stores 2, and doFindEvent steps two places from begin() to reach it again. The set
            // must therefore not change while the sheet is up.
            item->setData(kEventRole, row);
            mEventsList->setItem(row, 0, item);
        }
    }
    // Called directly so that the buttons are right from the start, without waiting for a
    // selection signal.
    validateButtons();
    AppKit::BeginSheet(mSheet, window, [this](int code) { sheetDidEnd(code); });
}

// A row without children opens its dictionary; a row with children is opened or closed. Holding
// Alt gives its direct children the same state, but no deeper level.
void ManifestSheetController::outlineDoubleClicked(ManifestOutlineView* list, const QModelIndex& index)
{
    if (!index.isValid())
        return;
    ManifestListModel* model = list->listModel();
    if (!model->hasChildren(index)) {
        // openDictionary works from the list's current index, so the clicked row is made current
        // first.
        list->setCurrentIndex(index);
        if (list == mApplicationsList)
            doGotoApplicationDefinition();
        else
            doGotoOSAXDictioary();
        return;
    }
    const bool withChildren = QApplication::keyboardModifiers() & Qt::AltModifier;
    // Read before anything changes, so the row and its children all get the same new state.
    const bool expand = !list->isExpanded(index);
    // The row is expanded before the loop below because the expanded signal runs the model's
    // fetchMore, which looks up the children that rowCount then counts.
    list->setExpanded(index, expand);
    if (withChildren)
        for (int n = 0; n < model->rowCount(index); ++n)
            list->setExpanded(model->index(n, 0, index), expand);
}

// The two outlines and the events table are judged separately, so a selection in one does not
// enable another's buttons. Runs on every selection change and once from showSheet.
void ManifestSheetController::validateButtons()
{
    const bool application = mApplicationsList->selectionModel()->hasSelection();
    const bool addition = mOSAXList->selectionModel()->hasSelection();
    mRevealAppButton->setEnabled(application);
    mDictioanryAppButton->setEnabled(application);
    mRevealOSAXButton->setEnabled(addition);
    mDictionaryOSAXButton->setEnabled(addition);
    mFindEventButton->setEnabled(!mEventsList->selectedItems().isEmpty());
}

// Takes one of three ways: a command row shows that command in its dictionary, an addition's row
// shows the additions window, and an application's row is opened through an event sent to this
// program.
void ManifestSheetController::openDictionary(ManifestOutlineView* list)
{
    const ManifestListModel* model = list->listModel();
    const QModelIndex current = list->currentIndex();
    // For a command row this is the entry the command belongs to, whose dictionary is used below.
    // No entry, as with no current row, means nothing happens.
    const ManifestListModel::Entry* entry = model->entryAt(current);
    if (!entry)
        return;
    const bool additions = model->kind() == ManifestListModel::Kind::Additions;
    try {
        if (const ManifestListModel::Command* command = model->commandAt(current)) {
            // The window may hold its own copy of the dictionary: the command is found there by
            // its event.
            const aux::smart_ptr<Dictionary> dictionary = entry->dictionary;
            // The lambda keeps copies of the dictionary pointer and the command, so it does not
            // lean on the model's own storage. found.entry points into that one dictionary and is
            // returned only when the very same object is shown.
            const auto chooseCommand = [dictionary, found = *command](Dictionary& shown) -> const SDEFDictionary::EntryBase* {
                return &shown == dictionary.get() ? found.entry : Manifest::FindCommand(&shown, found.event);
            };
            if (additions)
                DictionaryWindows::ShowScriptingAdditionsEntry(chooseCommand);
            else
                DictionaryWindows::ShowApplicationEntry(dictionary->GetFileSpec(), chooseCommand);
            return;
        }
        if (additions) {
            // No command was chosen, so the callback names no entry.
            DictionaryWindows::ShowScriptingAdditionsEntry([](Dictionary&) { return nullptr; });
            return;
        }
        // Opening an application file opens its dictionary window.
        CAEDesc file;
        // Only the FSRef part of the entry's file is stored, which is why the pointer is cast and
        // the size is that of FSRef.
        file.Set(typeFSRef, static_cast<const FSRef*>(&entry->file), Size(sizeof(FSRef)));
        const QVX::CAEParameter direct(keyDirectObject, &file);
        // The event is addressed to this process, with the file as its direct object, just as a
        // request to open a document would be.
        QVX::SendEventToAnother(QVX::GetSelfAddress(), 1, kCoreEventClass, kAEOpenDocuments, &direct);
    } catch (...) {
        // A dictionary that cannot be opened is not worth an alert here.
        Foundation::LogCaughtFailure(QStringLiteral("The manifest's dictionary was not opened"));
    }
}

// For a command row the file revealed is the one its dictionary came from; for other rows it is
// the entry's own file. A failure is logged and no alert is shown.
void ManifestSheetController::revealInFinder(ManifestOutlineView* list)
{
    const ManifestListModel* model = list->listModel();
    const QModelIndex current = list->currentIndex();
    const ManifestListModel::Entry* entry = model->entryAt(current);
    if (!entry)
        return;
    try {
        if (model->commandAt(current))
            entry->dictionary->GetFileSpec().RevealInFinder();
        else
            entry->file.RevealInFinder();
    } catch (...) {
        Foundation::LogCaughtFailure(QStringLiteral("The manifest's item was not revealed"));
    }
}

void ManifestSheetController::doGotoApplicationDefinition(QObject*)
{
    openDictionary(mApplicationsList);
}

void ManifestSheetController::doGotoOSAXDictioary(QObject*)
{
    openDictionary(mOSAXList);
}

// No search is made here, in spite of the name: the current row's item is revealed. doFindOSAX
// does the same for the other list.
void ManifestSheetController::doFindApplication(QObject*)
{
    revealInFinder(mApplicationsList);
}

void ManifestSheetController::doFindOSAX(QObject*)
{
    revealInFinder(mOSAXList);
}

// Maps the selected row back to its event through the position showSheet stored in the item.
void ManifestSheetController::doFindEvent(QObject*)
{
    const QList<QTableWidgetItem*> selected = mEventsList->selectedItems();
    if (selected.isEmpty() || !mManifest)
        return;
    const int row = selected.first()->data(kEventRole).toInt();
    const AppleEventSpecSet& events = mManifest->GetUnknownEvents();
    // The position is checked against the set before std::next walks to it, since stepping past
    // the end is undefined.
    if (row < 0 || row >= int(events.size()))
        return;
    // The system opener hands the address to the user's web browser.
    Processes::OpenWithSystemOpener(findEventURL(*std::next(events.begin(), row)));
}

void ManifestSheetController::doGotoMacScripter(QObject*)
{
    Processes::OpenWithSystemOpener(QUrl(QString::fromLatin1(kCommunitySite)));
}

void ManifestSheetController::doHelp(QObject*)
{
    GotoHelpPage(u"traceleafolder/openingafolder/manifest.html");
}

// Returns the file's name for a document stored locally and the display name otherwise, without
// the last extension, or an empty string once the document has gone.
QString ManifestSheetController::scriptName() const
{
    if (!document())
        return QString();
    const AppKit::Document* platformDocument = document()->monitoredDocument();
    QString name = platformDocument->fileURL().isLocalFile()
        ? QFileInfo(platformDocument->fileURL().toLocalFile()).fileName()
        : platformDocument->displayName();
    // "Backup.scpt" has its last dot at 6 and becomes "Backup"; "a.b.scpt" becomes "a.b". A
    // leading dot, at 0, is kept, so ".profile" stays whole, as does a name without a dot.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    return name;
}

void ManifestSheetController::doSaveXML(QObject*)
{
    runSavePanel(true);
}

void ManifestSheetController::doSaveReport(QObject*)
{
    runSavePanel(false);
}

// Puts the save panel on the sheet; the answer arrives later in savePanelDidEnd, with xml carried
// along in the callback.
void ManifestSheetController::runSavePanel(bool xml)
{
    // One save panel at a time: a second request is ignored until savePanelDidEnd clears the
    // pointer.
    if (mSavePanel)
        return;
    auto* panel = new AppKit::FilePanel(mSheet);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    panel->selectFile(reportFileName(scriptName(), xml));
    // Set before the panel's sheet begins, because savePanelDidEnd reads the chosen files through
    // it.
    mSavePanel = panel;
    AppKit::BeginSheet(panel, mSheet, [this, xml](int code) { savePanelDidEnd(xml, code); });
}

void ManifestSheetController::savePanelDidEnd(bool xml, int returnCode)
{
    // Moved to a local and cleared at once, so a new panel can be opened whatever happens below.
    // The chosen files are read before the panel is given up for deletion.
    QPointer<QFileDialog> panel = mSavePanel;
    mSavePanel = nullptr;
    const QStringList files = panel ? panel->selectedFiles() : QStringList();
    if (panel)
        panel->deleteLater();
    if (returnCode != QDialog::Accepted || files.isEmpty() || !mManifest)
        return;
    const QString path = files.first();
    long error = noErr;
    try {
        // The whole report is built in memory first, so an exception while it is written out comes
        // before any file is touched.
        std::ostringstream out;
        if (xml)
            mManifest->WriteXML(out);
        else
            mManifest->WriteReport(out);
        const std::string bytes = out.str();
        error = Files::WriteFileAtomically(path.toStdString(), bytes);
    } catch (long status) {
        error = status;
    } catch (...) {
        // Other exceptions carry no status, so a fixed nonzero one stands in and the alert below
        // still appears.
        error = -10000;
    }
    if (error != noErr) {
        // The file that was there stays as it was.
        auto* alert = new AppKit::Alert;
        alert->setAlertStyle(AppKit::Alert::Style::Critical);
        alert->setMessageText(Tr("The manifest could not be saved as “%1”.").arg(QFileInfo(path).fileName()));
        alert->setInformativeText(QString::fromStdU16String(GetErrorText(error)));
        alert->runModal();
        delete alert;
    }
}

// Reached from the OK button, the end keys and the termination notice. The checks make it do
// nothing once the sheet has gone or ended.
void ManifestSheetController::doOK(QObject*)
{
    if (mSheet && !mEnded)
        AppKit::EndSheet(mSheet, 1);
}

// The exit code is ignored, as the sheet has no cancel. mEnded makes a second call harmless, and
// deleteLater puts off the deletion because this may still be running inside a click or key press
// of the sheet.
void ManifestSheetController::sheetDidEnd(int)
{
    if (mEnded)
        return;
    mEnded = true;
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
    deleteLater();
}

#include "moc_ManifestSheetController.cpp"
