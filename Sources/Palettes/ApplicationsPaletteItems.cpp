#include "Palettes/ApplicationsPaletteItems.h"

#include "Application/MainController.h"
#include "ScriptDocument/ScriptDocumentBase.h"

#include "PellamKit/Application/ApplicationLists.h"
#include "PellamKit/Application/PellamApplication.h"
#include "PellamKit/Application/PellamDocumentController.h"
#include "PellamKit/DictionaryViewer/ApplicationViewer.h"
#include "PellamKit/DictionaryViewer/DictionaryBrowserView.h"
#include "PellamKit/DictionaryViewer/DictionaryViewer.h"
#include "PellamKit/DictionaryViewer/ScriptingAdditionsDictionary.h"

#include "dictionary/SDEFCommandEntry.h"
#include "dictionary/SDEFSuiteEntry.h"
#include "languages/ApplicationModel.h"
#include "languages/COSALanguage.h"
#include "services/ErrorAlert.h"

#include "MacToolboxLib/IconCache.h"

#include "AppKit/Application.h"
#include "AppKit/MainMenu.h"

#include "CarbonCore/TryOr.h"

#include <QDir>
#include <QFileInfo>
#include <QPixmap>

namespace {

const QString kKitTable = QStringLiteral("PellamKit");

QString FromTCL(const TCLString& text)
{
    return ToCFString(text.data(), text.size());
}

// The dictionary window of the file, made or found; status -43 when none results.
ApplicationViewer* OpenDictionaryWindow(const CFileSpec& file)
{
    auto* documents = qobject_cast<PellamDocumentController*>(AppKit::App()->documentController());
    ApplicationViewer* viewer = documents ? documents->openDictionaryFromFileSpec(file, true) : nullptr;
    if (!viewer)
        throw long(fnfErr);
    return viewer;
}

void ShowOpenFailure(long status)
{
    ShowErrorAlert(PellamLocalizedString(QStringLiteral("CannotOpenFile"), kKitTable,
                                         QObject::tr("The dictionary could not be opened.")),
                   status, nullptr);
}

// Shows the page of `entry` in the scripting-additions window, or in its own dictionary's
// window.
void OpenAt(const SDEFDictionary::EntryBase* entry, bool inAdditions, const CFileSpec& file)
{
    try {
        if (inAdditions) {
            if (ScriptingAdditionsViewer* viewer = ScriptingAdditionsViewer::scriptingAdditionsViewer()) {
                viewer->showWindow(nullptr);
                viewer->showDocumentationForEntry(entry);
            }
            return;
        }
        OpenDictionaryWindow(file)->showDocumentationForEntry(entry);
    } catch (long status) {
        ShowOpenFailure(status);
    } catch (...) {
        ShowOpenFailure(-1);
    }
}

Dictionary* AsDictionary(SDEFDictionary* dictionary)
{
    return dynamic_cast<Dictionary*>(dictionary);
}

// A suite or command may be forgotten when it belongs to an application's dictionary.
bool ForgettableDictionary(SDEFDictionary* dictionary)
{
    Dictionary* own = AsDictionary(dictionary);
    return own && !dynamic_cast<ScriptingAdditionsDictionary*>(own);
}

bool IsAdditionsDictionary(SDEFDictionary* dictionary)
{
    return dictionary && (dictionary->IsScriptingAddition()
                          || dynamic_cast<ScriptingAdditionsDictionary::AdditionEntry*>(dictionary));
}

// Opens `entry` of `dictionary` at its page: the additions window for the additions, else the
// dictionary window of the dictionary's file (a file that cannot be found is explained).
void OpenEntry(const SDEFDictionary::EntryBase* entry, SDEFDictionary* dictionary)
{
    const bool additions = IsAdditionsDictionary(dictionary);
    CFileSpec file;
    if (!additions) {
        try {
            file = dictionary->GetFileSpec();
        } catch (long status) {
            ShowOpenFailure(status);
            return;
        }
    }
    OpenAt(entry, additions, file);
}

// The suite items of `dictionary`: not hidden, with a command (or, for the additions, an
// event too); suites in name order, case ignored.
std::vector<std::unique_ptr<ApplicationSuiteProxy>> SuitesOf(Dictionary* dictionary, bool eventsCount)
{
    std::vector<std::unique_ptr<ApplicationSuiteProxy>> suites;
    if (!dictionary)
        return suites;
    for (const auto& [name, suite] : dictionary->GetSuites()) {
        if (suite->mHidden)
            continue;
        const bool hasCommand = !suite->mCommands.empty();
        const bool hasEvent = !suite->mEvents.empty();
        if (hasCommand || (eventsCount && hasEvent))
            suites.push_back(std::make_unique<ApplicationSuiteProxy>(suite));
    }
    return suites;
}

// Rebuilds `suites` when the registry gave a different dictionary than the one held.
template <class Fetch>
const std::vector<std::unique_ptr<ApplicationSuiteProxy>>& CachedSuites(
    aux::smart_ptr<Dictionary>& held, std::optional<std::vector<std::unique_ptr<ApplicationSuiteProxy>>>& suites,
    Fetch fetch, bool eventsCount)
{
    aux::smart_ptr<Dictionary> dictionary;
    try {
        dictionary = fetch();
    } catch (...) {
        dictionary = nullptr;
    }
    if (suites && dictionary && dictionary.get() == held.get())
        return *suites;
    // The old children point into the old dictionary: they go before it does.
    suites.emplace();
    held = dictionary;
    try {
        *suites = SuitesOf(held.get(), eventsCount);
    } catch (...) {
        held = nullptr;
        suites->clear();
    }
    return *suites;
}

}  // namespace

// --- ProxyBase -------------------------------------------------------------------------------

bool ProxyBase::hasFileSpec()
{
    try {
        const CFileSpec file = fileSpec();
        return !file.GetPath().empty() && QFileInfo::exists(QString::fromStdString(file.GetPath()));
    } catch (...) {
        return false;
    }
}

std::optional<CFileSpec> ProxyBase::registeredApplication()
{
    if (!hasFileSpec())
        return std::nullopt;
    try {
        return fileSpec();
    } catch (...) {
        return std::nullopt;
    }
}

void ProxyBase::doPaste()
{
    // A tell block addressed to the item's application, in the front script (or a new one).
    try {
        if (!DictionaryViewer::insertTellBlockFor(nullptr, dictionary()))
            return;  // it has beeped
    } catch (...) {
        AppKit::App()->beep();
    }
}

// --- ApplicationProxy ------------------------------------------------------------------------

ApplicationProxy::ApplicationProxy(const CFileSpec& application) : mRegistered(application)
{
    try {
        mAppSpec.Make(application);
    } catch (long) {
        // The file has gone (no alias is made of what is not there): the item stands for the
        // registered file alone.
        mAppSpec.FreeAliasHandle();
    }
}

CFileSpec ApplicationProxy::fileSpec()
{
    if (!mAppSpec.GetAliasHandle())
        throw long(fnfErr);
    CFileSpec file;
    mAppSpec.Resolve(file, nullptr);
    // An application the user has put in the Trash is gone for the palette, though its alias
    // still finds it there.
    if (file.IsInTrash())
        throw long(fnfErr);
    return file;
}

QString ApplicationProxy::lastSeenName() const
{
    // The file's own name, as an alias keeps it.
    return QFileInfo(QString::fromStdString(mRegistered.GetLastKnownPath())).fileName();
}

QString ApplicationProxy::name()
{
    // The file's display name; for a file that has gone, the name its alias keeps, else the
    // name it was last seen under.
    QString name = TryOr(QString(), [&] { return FromTCL(fileSpec().GetDisplayName()); });
    if (name.isEmpty())
        name = TryOr(QString(), [&] { return mAppSpec.GetAliasHandle() ? FromTCL(mAppSpec.GetName()) : QString(); });
    return name.isEmpty() ? lastSeenName() : name;
}

QString ApplicationProxy::tooltip()
{
    // A file that has gone is described by where it was last seen.
    QString path = TryOr(QString(), [&] { return QString::fromStdString(fileSpec().GetPath()); });
    if (path.isEmpty())
        path = QString::fromStdString(mRegistered.GetLastKnownPath());
    if (path.isEmpty())
        return {};
    const QString home = QDir::homePath();
    if (path == home || path.startsWith(home + QLatin1Char('/')))
        path = QLatin1Char('~') + path.mid(home.size());
    return path;
}

QIcon ApplicationProxy::icon()
{
    // The same rule as the dictionary menus: the application's own icon, else the generic one.
    // An application whose file has gone shows the generic icon.
    const CFileSpec file = TryOr(CFileSpec(), [&] { return fileSpec(); });
    return QIcon(QPixmap::fromImage(ApplicationIcon16(file)));
}

Dictionary* ApplicationProxy::dictionary()
{
    getSuites();
    return mDictionary.get();
}

const std::vector<std::unique_ptr<ApplicationSuiteProxy>>& ApplicationProxy::getSuites()
{
    return CachedSuites(mDictionary, mSuites, [this] { return gApplicationModel.GetDictionary(fileSpec(), true, false); },
                        false);
}

ProxyBase* ApplicationProxy::subNodeForIndex(int index)
{
    const auto& suites = getSuites();
    return index >= 0 && size_t(index) < suites.size() ? suites[size_t(index)].get() : nullptr;
}

void ApplicationProxy::doOpen()
{
    try {
        OpenDictionaryWindow(fileSpec());
    } catch (long status) {
        ShowOpenFailure(status);
    } catch (...) {
        ShowOpenFailure(-1);
    }
}

// --- ScriptingAdditionsProxy -----------------------------------------------------------------

QString ScriptingAdditionsProxy::name()
{
    return PellamLocalizedString(QStringLiteral("OSAXen"), kKitTable, QObject::tr("Scripting Additions"));
}

QIcon ScriptingAdditionsProxy::icon()
{
    return QIcon(QPixmap::fromImage(QVX::gIconCache.GetIcon16(FOUR_CHAR_CODE("ascr"), FOUR_CHAR_CODE("osax"))));
}

const std::vector<std::unique_ptr<ApplicationSuiteProxy>>& ScriptingAdditionsProxy::getSuites()
{
    return CachedSuites(mDictionary, mSuites, [] {
        InstallScriptingAdditionsFactory();
        return gApplicationModel.GetScriptingAdditionsDictionary(true);
    }, true);
}

ProxyBase* ScriptingAdditionsProxy::subNodeForIndex(int index)
{
    const auto& suites = getSuites();
    return index >= 0 && size_t(index) < suites.size() ? suites[size_t(index)].get() : nullptr;
}

void ScriptingAdditionsProxy::doOpen()
{
    if (ScriptingAdditionsViewer* viewer = ScriptingAdditionsViewer::scriptingAdditionsViewer())
        viewer->showWindow(nullptr);
}

// --- ApplicationSuiteProxy -------------------------------------------------------------------

QString ApplicationSuiteProxy::name()
{
    const QString name = FromTCL(mSuite->mName);
    return name.isEmpty() ? PellamLocalizedString(QStringLiteral("UntitledSuite"), kKitTable, QObject::tr("Untitled Suite"))
                          : name;
}

QIcon ApplicationSuiteProxy::icon()
{
    return DictionaryNamedIcon(QStringLiteral("Suite14"));
}

Dictionary* ApplicationSuiteProxy::dictionary()
{
    return AsDictionary(mSuite->mDictionary);
}

CFileSpec ApplicationSuiteProxy::fileSpec()
{
    return mSuite->mDictionary->GetFileSpec();
}

bool ApplicationSuiteProxy::canForget()
{
    return ForgettableDictionary(mSuite->mDictionary);
}

const std::vector<std::unique_ptr<ApplicationCommandProxy>>& ApplicationSuiteProxy::getCommands()
{
    if (!mCommands) {
        mCommands.emplace();
        for (const auto& [name, command] : mSuite->mCommands)
            if (!command->mHidden)
                mCommands->push_back(std::make_unique<ApplicationCommandProxy>(command));
        for (const auto& [name, event] : mSuite->mEvents)
            if (!event->mHidden)
                mCommands->push_back(std::make_unique<ApplicationCommandProxy>(event));
    }
    return *mCommands;
}

ProxyBase* ApplicationSuiteProxy::subNodeForIndex(int index)
{
    const auto& commands = getCommands();
    return index >= 0 && size_t(index) < commands.size() ? commands[size_t(index)].get() : nullptr;
}

void ApplicationSuiteProxy::doOpen()
{
    OpenEntry(mSuite, mSuite->mDictionary);
}

// --- ApplicationCommandProxy -----------------------------------------------------------------

QString ApplicationCommandProxy::name()
{
    return FromTCL(mCommand->mName);
}

QIcon ApplicationCommandProxy::icon()
{
    if (dynamic_cast<SDEFDictionary::EventEntry*>(mCommand))
        return DictionaryNamedIcon(QStringLiteral("Event14"));
    return DictionaryNamedIcon(mCommand->HasResult() ? QStringLiteral("Function14") : QStringLiteral("Command14"));
}

Dictionary* ApplicationCommandProxy::dictionary()
{
    return AsDictionary(mCommand->mDictionary);
}

const SDEFDictionary::EntryBase* ApplicationCommandProxy::dictEntry()
{
    return mCommand;
}

CFileSpec ApplicationCommandProxy::fileSpec()
{
    return mCommand->mDictionary->GetFileSpec();
}

bool ApplicationCommandProxy::canForget()
{
    return ForgettableDictionary(mCommand->mDictionary);
}

bool ApplicationCommandProxy::canPaste()
{
    ScriptDocumentBase* script = gMainController ? gMainController->findTopScript() : nullptr;
    COSALanguage* language = script ? script->language() : nullptr;
    return language && language->SupportsGeneration();
}

void ApplicationCommandProxy::doOpen()
{
    OpenEntry(mCommand, mCommand->mDictionary);
}

void ApplicationCommandProxy::doPaste()
{
    // The command's call (an event's handler), inside a tell block when the script needs one.
    try {
        DictionaryViewer::insertTellBlockFor(mCommand, dictionary());
    } catch (...) {
        AppKit::App()->beep();
    }
}
