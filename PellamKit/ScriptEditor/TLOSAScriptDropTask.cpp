/*
 * Asks in a sheet what to do with files dropped on a script, then does it. The constructor gets
 * the sheet from a registered builder; performDrop examines the first file, enables the choices
 * that fit, preselects one and shows the sheet; sheetDidEnd passes the accepted choice to
 * carryOut, which leaves the path styles to insertPathValues. The Choice values tie these together
 * as button ids, switch cases and stored preferences. Only paths are kept while the sheet is up,
 * so files are looked up afresh once it is accepted.
 */
#include "ScriptEditor/TLOSAScriptDropTask.h"
#include "languages/AppleScriptLiterals.h"

#include "ScriptEditor/TLOSAScriptModel.h"
#include "ScriptEditor/TLOSAScriptStrings.h"
#include "ScriptEditor/TLOSAScriptTextView.h"

#include "services/OSALock.h"
#include "services/ObjectSpecifiers.h"
#include "services/SProgressDialog.h"
#include "storage/ScriptFileKind.h"

#include "MacToolboxLib/Applications.h"
#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/COSAID.h"
#include "MacToolboxLib/Help.h"
#include "MacToolboxLib/SendAppleEvent.h"

#include "AppKit/NibRegistry.h"
#include "AppKit/Sheets.h"
#include "AppleEvents/AEConstants.h"
#include "Files/Aliases.h"
#include "Files/BundleFiles.h"
#include "Files/Files.h"
#include "Files/HFSPaths.h"
#include "Foundation/CaughtFailure.h"
#include "Foundation/UserDefaults.h"

#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStringDecoder>
#include <QVBoxLayout>

namespace {

const QString kNib = QStringLiteral("TLOSADroppedFiles");
const QString kPathStyleKey = QStringLiteral("DefaultDropPathStyle");
const QString kFallbackStyleKey = QStringLiteral("DefaultDropPathFallbackStyle");
constexpr long kUserCanceled = -128;

constexpr OSType kApplicationType = FOUR_CHAR_CODE("APPL");
constexpr OSType kFinderType = FOUR_CHAR_CODE("FNDR");
constexpr OSType kBackgroundApplicationType = FOUR_CHAR_CODE("appe");
constexpr OSType kScriptingAdditionType = FOUR_CHAR_CODE("osax");

Foundation::UserDefaults& Defaults()
{
    return Foundation::UserDefaults::standardUserDefaults();
}

// The calls to this are made under the try blocks of performDrop and sheetDidEnd, so an exception
// for a path that cannot be resolved ends there.
FSRef FileOf(const QString& path)
{
    FSRef ref;
    const QByteArray bytes = QFile::encodeName(path);
    FailOSErr(FSPathMakeRef(reinterpret_cast<const UInt8*>(bytes.constData()), &ref, nullptr));
    return ref;
}

void RegisterDroppedFilesNib()
{
    if (AppKit::HasNib(kNib))
        return;
    AppKit::RegisterNib(kNib, [](QObject* owner) -> QWidget* {
        // The owner is still being made while its interface file loads: its own slots are
        // reached by name when the controls are used.
        auto* task = qobject_cast<QVXSheetController*>(owner);
        auto* sheet = new QDialog;
        auto* layout = new QVBoxLayout(sheet);
        layout->addWidget(new QLabel(TLPellamKitString(QStringLiteral("DroppedFilesPrompt"),
                                                       QStringLiteral("Insert the dropped files as:")),
                                     sheet));
        auto* options = new QButtonGroup(sheet);
        options->setObjectName(QStringLiteral("mOptions"));
        // Each tag is both the button's id in the group and the end of its string key: kPOSIXPath
        // is 3, so its label is looked up as "DropChoice3".
        const std::pair<int, const char*> labels[] = {
            {TLOSAScriptDropTask::kRunOpenHandler, "Run the script's open handler with them"},
            {TLOSAScriptDropTask::kTellBlock, "A tell block for the application"},
            {TLOSAScriptDropTask::kAlias, "Aliases"},
            {TLOSAScriptDropTask::kPOSIXPath, "POSIX paths"},
            {TLOSAScriptDropTask::kHFSPath, "HFS paths"},
            {TLOSAScriptDropTask::kFinderReference, "Finder references"},
            {TLOSAScriptDropTask::kScriptSource, "The script's source"},
            {TLOSAScriptDropTask::kOpenDictionary, "Open the dictionary"},
            {TLOSAScriptDropTask::kDisplayName, "Names"},
        };
        for (const auto& [tag, label] : labels) {
            auto* cell = new QRadioButton(TLPellamKitString(QStringLiteral("DropChoice%1").arg(tag), QString::fromUtf8(label)), sheet);
            options->addButton(cell, tag);
            layout->addWidget(cell);
        }
        auto* buttons = new QDialogButtonBox(sheet);
        QPushButton* ok = buttons->addButton(QStringLiteral("Paste"), QDialogButtonBox::AcceptRole);
        ok->setObjectName(QStringLiteral("mOKButton"));
        ok->setDefault(true);
        QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
        QPushButton* help = buttons->addButton(QDialogButtonBox::Help);
        layout->addWidget(buttons);
        // doChange and doHelp belong to the derived class, so they are invoked by name, while doOK
        // and doCancel are reached through the base pointer. With task as the context object, the
        // connections end when the task is destroyed.
        QObject::connect(options, &QButtonGroup::idClicked, task,
                         [task] { QMetaObject::invokeMethod(task, "doChange", Q_ARG(QObject*, nullptr)); });
        QObject::connect(ok, &QPushButton::clicked, task, [task] { task->doOK(nullptr); });
        QObject::connect(cancel, &QPushButton::clicked, task, [task] { task->doCancel(nullptr); });
        QObject::connect(help, &QPushButton::clicked, task,
                         [task] { QMetaObject::invokeMethod(task, "doHelp", Q_ARG(QObject*, nullptr)); });
        task->setSheet(sheet);
        // The constructor fetches this button again as view(1), so the two numbers must agree,
        // just as the object name "mOptions" must match its findChild call.
        task->setView(1, ok);
        return sheet;
    });
}

}  // namespace

// The comma expression registers the builder first and then yields the name, because the base
// constructor must find the interface file already registered.
TLOSAScriptDropTask::TLOSAScriptDropTask(TLOSAScriptTextView* editor, const QStringList& files, int location)
    : QVXSheetController((RegisterDroppedFilesNib(), kNib)), mEditor(editor), mFiles(files), mLocation(location)
{
    if (sheet()) {
        mOptions = sheet()->findChild<QButtonGroup*>(QStringLiteral("mOptions"));
        mOKButton = qobject_cast<QAbstractButton*>(view(1));
    }
}

// An id the group does not have gives false too, which lets performDrop test a stored number
// without checking its range.
bool TLOSAScriptDropTask::isChoiceEnabled(int tag) const
{
    QAbstractButton* cell = mOptions ? mOptions->button(tag) : nullptr;
    return cell && cell->isEnabled();
}

int TLOSAScriptDropTask::selectedChoice() const
{
    return mOptions ? mOptions->checkedId() : -1;
}

// setChecked does not emit idClicked, so doChange is called by hand to bring the OK button's title
// in line.
void TLOSAScriptDropTask::selectChoice(int tag)
{
    if (QAbstractButton* cell = mOptions ? mOptions->button(tag) : nullptr)
        cell->setChecked(true);
    doChange(nullptr);
}

QString TLOSAScriptDropTask::okTitle() const
{
    return mOKButton ? mOKButton->text() : QString();
}

void TLOSAScriptDropTask::doChange(QObject*)
{
    if (!mOKButton)
        return;
    switch (selectedChoice()) {
    case kRunOpenHandler: mOKButton->setText(QStringLiteral("Run")); break;
    case kOpenDictionary: mOKButton->setText(QStringLiteral("Open")); break;
    default: mOKButton->setText(QStringLiteral("Paste")); break;
    }
}

void TLOSAScriptDropTask::doHelp(QObject*)
{
    GotoHelpPage(u"traceleafolder/developfolder/editfolder/editingafolder/dragdrop.html");
}

void TLOSAScriptDropTask::performDrop(QObject*)
{
    if (!mEditor || mFiles.isEmpty() || !mOptions || !sheet())
        return;
    try {
        ActivateThisApplication(false);
    } catch (long) {
        // Coming to the front is a courtesy; the sheet shows all the same.
    }
    bool isApplication = false;
    bool hasDictionary = false;
    bool isScript = false;
    bool openHandler = false;
    try {
        // The first file stands for the whole drop here; the others are not looked up until the
        // choice is carried out.
        FSRef first = FileOf(mFiles.first());
        Boolean isFolder = false;
        Boolean wasAliased = false;
        // An alias file stands for its original; a chain that cannot be followed is ignored.
        (void)FSResolveAliasFileWithMountFlags(&first, true, &isFolder, &wasAliased, kResolveAliasFileNoUI);
        openHandler = mEditor->canRunOpenHandlerForDrop();
        // With two or more files these three flags stay false, which disables the tell block, the
        // dictionary and the script source.
        if (mFiles.size() == 1) {
            OSType type = 0;
            GetFileTypeAndCreator(&first, &type, nullptr);
            isApplication = type == kApplicationType || type == kFinderType || type == kBackgroundApplicationType;
            hasDictionary = isApplication || type == kScriptingAdditionType;
            isScript = GetScriptFileKind(first) != kNotAScript;
        }
    } catch (...) {
        // A file that cannot be read: no sheet.
        return;
    }

    for (QAbstractButton* cell : mOptions->buttons()) {
        switch (mOptions->id(cell)) {
        case kRunOpenHandler: cell->setEnabled(openHandler); break;
        case kTellBlock: cell->setEnabled(isApplication); break;
        case kOpenDictionary: cell->setEnabled(hasDictionary); break;
        case kScriptSource: cell->setEnabled(isScript); break;
        case kDisplayName: break;  // the interface file decides
        default: cell->setEnabled(true); break;
        }
    }

    // An application outranks an open handler, which outranks a script; remembered styles count
    // only after the first two. If the stored path style is 6 and the fallback 3, a script file
    // starts at script source and a plain file at POSIX paths. With nothing stored they start at 6
    // and 2.
    int choice = kAlias;
    if (isApplication) {
        choice = kTellBlock;
    } else if (openHandler) {
        choice = kRunOpenHandler;
    } else if (isScript) {
        const QVariant style = Defaults().objectForKey(kPathStyleKey);
        choice = style.isValid() ? int(Defaults().integerForKey(kPathStyleKey)) : int(kScriptSource);
    } else if (Defaults().objectForKey(kFallbackStyleKey).isValid()) {
        const int fallback = int(Defaults().integerForKey(kFallbackStyleKey));
        if (fallback != kScriptSource)
            choice = fallback;
    }
    // A remembered style the sheet does not offer now falls back to aliases.
    if (!isChoiceEnabled(choice))
        choice = kAlias;
    selectChoice(choice);
    showSheet(mEditor->window(), {});
}

void TLOSAScriptDropTask::sheetDidEnd(QDialog* sheet, int returnCode)
{
    // The controller may be let go when the sheet ends; it stays alive for the choice.
    const std::shared_ptr<QVXSheetController> keep = shared_from_this();
    // Read before the base class ends the sheet, so the choice does not depend on the buttons
    // outlasting that call.
    const int tag = selectedChoice();
    QVXSheetController::sheetDidEnd(sheet, returnCode);
    if (returnCode != AppKit::SheetOK || tag < 0 || tag > kDisplayName || !mEditor)
        return;
    try {
        carryOut(tag);
    } catch (...) {
        // A file that vanished, a coercion, a component error, an interruption: nothing is
        // inserted.
        Foundation::LogCaughtFailure(QStringLiteral("The dropped item was not inserted"));
    }
}

// Runs under the try block of sheetDidEnd, so an exception from a step ends there. The cases that
// insert build their whole value first and only then place the insertion point, so a failure on
// the way stops before the insertion point moves.
void TLOSAScriptDropTask::carryOut(int tag)
{
    switch (tag) {
    case kOpenDictionary: {
        const FSRef file = FileOf(mFiles.first());
        CAEDesc desc;
        desc.Set(typeFSRef, &file, Size(sizeof file));
        const QVX::CAEParameter direct(keyDirectObject, &desc);
        QVX::SendEventToAnother(QVX::GetSelfAddress(), kAENoReply, kCoreEventClass, kAEOpenDocuments, &direct);
        return;
    }
    case kScriptSource: {
        // The fallback key is left alone, so it keeps the last path style for files that are not
        // scripts. The choice is stored before the file is loaded and is remembered even if
        // loading fails.
        Defaults().setInteger(kPathStyleKey, kScriptSource);
        FSRef file = FileOf(mFiles.first());
        Boolean isFolder = false;
        Boolean wasAliased = false;
        (void)FSResolveAliasFileWithMountFlags(&file, true, &isFolder, &wasAliased, kResolveAliasFileNoUI);
        CAEDesc value;
        // The kind is worked out again because the file may have changed while the sheet was up.
        // The second branch accepts a span of kinds, so it depends on the order of the
        // ScriptFileKind values.
        const ScriptFileKind kind = GetScriptFileKind(file);
        if (kind == kTextScript) {
            std::string read;
            if (Files::ReadRegularFile(CFileSpec(file).GetPath(), Files::BundleFileLimits::kDocument, read) != noErr)
                return;
            const QByteArray bytes = QByteArray::fromStdString(read);
            // Text files here are UTF-8; other bytes keep the system's encoding.
            QStringDecoder decoder(QStringDecoder::Utf8);
            // The conversion to QString is what runs the decoder, so hasError() has a meaning only
            // after this line.
            const QString decoded = decoder.decode(bytes);
            if (!decoder.hasError())
                value.SetString(decoded.isNull() ? QStringLiteral("") : decoded);
            else
                value.Set(FOUR_CHAR_CODE("TEXT"), bytes.constData(), Size(bytes.size()));
        } else if (kind >= kDataForkScript && kind <= kClassicApplet) {
            TLOSAScriptModel* model = mEditor->scriptModel();
            const ComponentInstance component = model ? model->osaComponent() : nullptr;
            if (!component)
                return;
            // Locals are destroyed in reverse order: script goes first, then the progress dialog,
            // and the lock last, so it covers the component's work from start to cleanup.
            const SOSAThreadLocker locker;
            SProgressDialog progress(QStringLiteral("Paste"), component, 0);
            progress.SetMessage1(QStringLiteral("Loading..."));
            progress.Run();
            if (progress.IsInterrupted())
                throw kUserCanceled;
            COSAID script(component);
            script.LoadFile(file, kOSAModeNull);
            script.GetSource(value, FOUR_CHAR_CODE("best"));
        } else {
            return;
        }
        mEditor->placeInsertionPointForDrop(mLocation);
        mEditor->insertAEDesc(value, true);
        return;
    }
    case kTellBlock: {
        const FSRef file = FileOf(mFiles.first());
        QVXClipping block;
        block.appendTemplate(QStringLiteral("tell application "));
        block.appendLiteral(AppleScriptSource::StringLiteral(QString::fromStdU16String(CFileSpec(file).GetDisplayName())));
        block.appendTemplate(QStringLiteral("\n\t[[selected-lines:--your code goes here]]\nend tell\n"));
        mEditor->placeInsertionPointForDrop(mLocation);
        mEditor->insertClipping(block);
        return;
    }
    case kRunOpenHandler: {
        // The direct object is a list even for a single file. This case inserts no text, so
        // mLocation plays no part.
        CAEDesc list;
        list.MakeList();
        for (const QString& path : mFiles) {
            const FSRef file = FileOf(path);
            CAEDesc alias;
            alias.SetAlias(&file);
            list.AppendItem(alias);
        }
        CAEDesc event;
        FailOSErr(AECreateAppleEvent(kCoreEventClass, kAEOpenDocuments, &QVX::GetSelfAddress(), kAutoGenerateReturnID,
                                     kAnyTransactionID, &event));
        event.SetParameter(keyDirectObject, list);
        mEditor->runOpenEventForDrop(event);
        return;
    }
    default:
        // Tags 2 to 5 and 8 arrive here: sheetDidEnd lets 0 to 8 through, and the other four have
        // cases above.
        insertPathValues(tag);
        return;
    }
}

void TLOSAScriptDropTask::insertPathValues(int tag)
{
    // After a choice of POSIX paths both keys hold 3, so a later script or plain file starts
    // there.
    Defaults().setInteger(kPathStyleKey, tag);
    Defaults().setInteger(kFallbackStyleKey, tag);
    std::vector<CAEDesc> values;
    for (const QString& path : mFiles) {
        const FSRef file = FileOf(path);
        CAEDesc value;
        switch (tag) {
        case kAlias: value.SetAlias(&file); break;
        case kPOSIXPath: {
            // The string is held in a local so its bytes outlive the Set call. The size counts
            // UTF-8 bytes without a closing zero: "/tmp/é" gives 7.
            const std::string posix = CFileSpec(file).GetPath();
            value.Set(typeUTF8Text, posix.data(), Size(posix.size()));
            break;
        }
        case kHFSPath: {
            std::string hfs;
            FailOSErr(Files::PosixPathToHFSPath(CFileSpec(file).GetPath(), hfs));
            value.SetString(QString::fromUtf8(hfs));
            break;
        }
        case kFinderReference: MakeFinderObjectSpecifier(CFileSpec(file), value); break;
        case kDisplayName: value.SetString(QString::fromStdU16String(CFileSpec(file).GetDisplayName())); break;
        default: return;
        }
        values.push_back(std::move(value));
    }
    CAEDesc result;
    if (values.size() == 1) {
        result.Aquire(values.front());
    } else {
        result.MakeList();
        for (const CAEDesc& value : values)
            result.AppendItem(value);
    }
    // The sheet has been up since the drop, so the insertion point is put at the drop location
    // right before the insertion that uses it.
    mEditor->placeInsertionPointForDrop(mLocation);
    mEditor->insertAEDesc(result, true);
}

#include "moc_TLOSAScriptDropTask.cpp"
