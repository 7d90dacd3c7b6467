#include "GeneralSettingsPane/SystemBindings.h"

#include "CarbonCore/MacErrors.h"
#include "Files/Folders.h"
#include "Foundation/Bundle.h"
#include "Foundation/SystemLog.h"
#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/Folders.h"
#include "Processes/InternetConfig.h"
#include "Processes/LaunchServices.h"
#include "Processes/LaunchServicesBindings.h"
#include "Processes/UniformTypes.h"

#include <QFile>

#include <dlfcn.h>

namespace GeneralSettings {

namespace {

// The private binding function, found once and kept for the life of the process.
LSSetWeakBindingForTypeFunction gSetWeakBinding = nullptr;

OSStatus FindSetWeakBinding()
{
    FSRef frameworks;
    if (const OSErr status = FSFindFolder(kOnAppropriateDisk, kFrameworksFolderType, true, &frameworks); status != noErr)
        return status;
    char path[4096];
    if (FSRefMakePath(&frameworks, reinterpret_cast<UInt8*>(path), sizeof path) != noErr)
        return coreFoundationUnknownErr;
    const auto bundle = Foundation::Bundle::BundleWithPath(QFile::decodeName(path) + QStringLiteral("/ApplicationServices.framework"));
    const QString executable = bundle ? bundle->ExecutablePath() : QString();
    if (executable.isEmpty())
        return coreFoundationUnknownErr;
    const QByteArray file = QFile::encodeName(executable);
    void* handle = ::dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!handle)
        handle = ::dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return coreFoundationUnknownErr;
    void* function = ::dlsym(handle, kLSSetWeakBindingForTypeName);
    if (!function) {
        ::dlclose(handle);
        return coreFoundationUnknownErr;
    }
    // The framework stays loaded: the pointer lives as long as the process.
    gSetWeakBinding = reinterpret_cast<LSSetWeakBindingForTypeFunction>(function);
    return noErr;
}

bool HaveSetWeakBinding()
{
    if (!gSetWeakBinding)
        FindSetWeakBinding();
    if (!gSetWeakBinding)
        Foundation::SystemLog("cannot find ApplicationServices.framework/_LSSetWeakBindingForType()");
    return gSetWeakBinding != nullptr;
}

// The three kinds of script file an editor opens, each bound in all roles.
OSStatus BindScriptFiles(const FSRef& application)
{
    struct Kind {
        OSType type;
        const char* extension;
    };
    for (const Kind& kind : {Kind{kCompiledScriptType, nullptr}, Kind{0, "applescript"}, Kind{0, "scptd"}}) {
        const QString extension = kind.extension ? QString::fromLatin1(kind.extension) : QString();
        if (const OSStatus status = gSetWeakBinding(kind.type, 0, extension, kLSRolesAll, &application); status != noErr)
            return status;
    }
    return noErr;
}

// The MIME types of script files (text and compiled) as the desktop knows them.
QStringList ScriptMimeTypes()
{
    QStringList types;
    for (const QString& uti : {QStringLiteral("com.apple.applescript.script"), QStringLiteral("com.apple.applescript.text")}) {
        const QString type = UTTypeCopyPreferredTagWithClass(uti, kUTTagClassMIMEType);
        if (!type.isEmpty())
            types.append(type);
    }
    return types;
}

// This application's desktop entry.
QString OwnDesktopEntry()
{
    const auto bundle = Foundation::Bundle::MainBundle();
    const QString identifier = bundle ? bundle->Identifier() : QString();
    return identifier.isEmpty() ? QString() : identifier + QStringLiteral(".desktop");
}

const UInt8 kHelperKey[] = "\x12Helper\xA5" "applescript";
static_assert(sizeof kHelperKey == 1 + 18 + 1);  // length byte, 18 characters, NUL

// Runs one Internet Config session: started with the application's signature, read and
// write. Any failure inside stops the session and answers the status.
template <typename Work>
OSStatus InHelperSession(Work work)
{
    ICInstance inst = nullptr;
    if (const OSStatus started = ICStart(&inst, kTraceleafCreator); started != noErr)
        return started;
    OSStatus status = ICBegin(inst, kICReadWritePerm);
    if (status == noErr) {
        status = work(inst);
        const OSStatus ended = ICEnd(inst);
        if (status == noErr)
            status = ended;
    }
    ICStop(inst);
    return status;
}

// The helper record; a record of any size but 68 bytes counts as none.
OSStatus ReadHelper(ICInstance inst, ICAppSpec& spec)
{
    long size = sizeof spec;
    ICAttr attributes = 0;
    if (const OSStatus status = ICGetPref(inst, kHelperKey, &attributes, &spec, &size); status != noErr)
        return status;
    return size == long(sizeof spec) ? noErr : icPrefDataErr;
}

OSStatus WriteHelper(ICInstance inst, OSType creator, const QString& name)
{
    const ICAppSpec spec = InternetConfig::MakeAppSpec(creator, name);
    return ICSetPref(inst, kHelperKey, kICAttrNoChange, &spec, sizeof spec);
}

}  // namespace

bool IsAppletEditor()
{
    // What the desktop opens compiled scripts with.
    const QString own = OwnDesktopEntry();
    const QStringList types = ScriptMimeTypes();
    return !own.isEmpty() && !types.isEmpty() && InternetConfig::DesktopDefault(types.first()) == own;
}

void InstallAppletEditor()
{
    const QString own = OwnDesktopEntry();
    for (const QString& type : ScriptMimeTypes())
        if (const OSStatus status = InternetConfig::SetDesktopDefault(type, own, {}); status != noErr)
            Foundation::SystemLog("installAppletEditor: cannot make %s the default of %s: %d", qPrintable(own),
                                  qPrintable(type), int(status));
    // The program's own bindings follow, for the files it opens itself.
    if (!HaveSetWeakBinding())
        return;
    try {
        const CFileSpec application = GetApplicationFileSpec();
        if (const OSStatus status = BindScriptFiles(application); status != noErr)
            throw long(status);
    } catch (long status) {
        Foundation::SystemLog("installAppletEditor: Unexpected Mac OS error: %d", int(status));
    }
}

void UninstallAppletEditor()
{
    // The desktop's defaults that name this application go; the desktop then picks as it would.
    const QString own = OwnDesktopEntry();
    for (const QString& type : ScriptMimeTypes())
        if (const OSStatus status = InternetConfig::SetDesktopDefault(type, {}, own); status != noErr)
            Foundation::SystemLog("uninstallAppletEditor: cannot remove %s as the default of %s: %d", qPrintable(own),
                                  qPrintable(type), int(status));
    if (!HaveSetWeakBinding())
        return;
    // The program's own bindings go back to the standard script editor. Without one installed
    // there is nothing to give them back to: the desktop's defaults are given back all the
    // same, and that is no failure.
    FSRef editor;
    OSStatus status = LSFindApplicationForInfo(kLSUnknownCreator, QString::fromLatin1(kScriptEditorBundleID), QString(),
                                               &editor, nullptr);
    if (status == kLSApplicationNotFoundErr)
        return;
    if (status == noErr)
        status = BindScriptFiles(editor);
    if (status != noErr)
        Foundation::SystemLog("uninstallAppletEditor: Unexpected Mac OS error: %d", int(status));
}

bool IsASURLHelper()
{
    bool ours = false;
    const OSStatus status = InHelperSession([&](ICInstance inst) -> OSStatus {
        ICAppSpec spec{};
        const OSStatus read = ReadHelper(inst, spec);
        ours = read == noErr && InternetConfig::AppSpecCreator(spec) == kTraceleafCreator;
        return read;
    });
    return status == noErr && ours;
}

void InstallASURLHelper()
{
    InHelperSession([](ICInstance inst) { return WriteHelper(inst, kTraceleafCreator, QStringLiteral("Traceleaf")); });
}

QString UninstallASURLHelper()
{
    QString otherHelper;
    InHelperSession([&](ICInstance inst) -> OSStatus {
        ICAppSpec spec{};
        if (ReadHelper(inst, spec) != noErr)
            return noErr;  // no helper record, or a damaged one: nothing to give back
        if (InternetConfig::AppSpecCreator(spec) == kTraceleafCreator)
            return WriteHelper(inst, kScriptEditorCreator, QStringLiteral("Script Editor"));
        otherHelper = InternetConfig::AppSpecName(spec);
        return noErr;
    });
    return otherHelper;
}

}  // namespace GeneralSettings
