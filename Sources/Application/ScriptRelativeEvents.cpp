// Path to me, path to resource and localized string, asked by a script that runs in the
// program: the host would answer with the program's own file and bundle, so these handlers
// answer for the script document on whose behalf the event is being sent. Everything else
// is declined and left to the system's handler.
#include "Application/AppleEventHandlers.h"

#include "CarbonCore/FourCharCode.h"
#include "Files/Files.h"
#include "Foundation/Bundle.h"
#include "Foundation/UserDefaults.h"
#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/SendAppleEvent.h"
#include "ScriptDocument/ScriptDocumentBase.h"
#include "services/SelfAddressing.h"

#include <QDir>

#include <unistd.h>

namespace {

constexpr OSErr kResourceNotFound = -192;  // resNotFound

bool HasParameter(const AppleEvent* event, AEKeyword keyword)
{
    DescType type = 0;
    Size size = 0;
    return AESizeOfParam(event, keyword, &type, &size) == noErr;
}

// The gate common to the three events; the document's file when the event is this
// program's to answer, else empty (decline).
QString GateDocumentFile(const AppleEvent* event, const std::function<bool()>& eventTest)
{
    CAEDesc address;
    FailOSErr(AEGetAttributeDesc(event, keyAddressAttr, typeWildCard, &address));
    if (!IsAddressedToSelf(address))
        return {};
    // Only a script of this process asks about itself; another process naming the program
    // is left to the system's handler.
    DescType type = 0;
    SInt32 sender = 0;
    Size size = 0;
    if (AEGetAttributePtr(event, keyOriginalAddressAttr, typeKernelProcessID, &type, &sender, sizeof sender, &size) == noErr
        && sender != SInt32(::getpid()))
        return {};
    if (!eventTest())
        return {};
    if (!Foundation::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("PrefPathToMeRefersToDocumentII")))
        return {};
    ScriptDocumentBase* document = gSendingDocument.data();
    return document ? document->fileName() : QString();
}

// A name or folder inside the bundle: relative, and never stepping out of it.
bool StaysInsideBundle(const QString& path)
{
    if (path.isEmpty())
        return true;
    if (QDir::isAbsolutePath(path) || path.startsWith(QLatin1Char('~')))
        return false;
    const QStringList parts = path.split(QLatin1Char('/'));
    return !parts.contains(QStringLiteral(".."));
}

std::shared_ptr<Foundation::Bundle> DocumentBundle(const QString& file)
{
    if (!QFileInfo(file).isDir())
        throw long(kResourceNotFound);
    auto bundle = Foundation::Bundle::BundleWithPath(file);
    if (!bundle)
        throw long(kResourceNotFound);
    return bundle;
}

QString ReadText(const CAEDescReader& desc)
{
    QString text;
    desc.GetString(text);
    return text;
}

}  // namespace

OSErr HandlePathToEvent(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    return CatchHandlerStatus([&]() -> OSErr {
        const QString file = GateDocumentFile(event, [event] {
            CAEDesc direct;
            return ReadOptionalParameter(event, keyDirectObject, direct) && direct.GetType() == typeNull;
        });
        if (file.isEmpty())
            return errAEEventNotHandled;
        DescType requested = typeAlias;
        CAEDesc type;
        if (ReadOptionalParameter(event, keyAERequestedType, type))
            requested = type.GetTypeType();
        CheckForRequiredParams(CAEDescReader(*event));
        FSRef ref;
        const QByteArray path = file.toUtf8();
        FailOSErr(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.constData()), &ref, nullptr));
        CAEDesc answer;
        answer.SetFileSpec(&ref, requested);
        FailOSErr(AEPutParamDesc(reply, keyDirectObject, &answer));
        return noErr;
    });
}

OSErr HandlePathToResourceEvent(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    return CatchHandlerStatus([&]() -> OSErr {
        const QString file = GateDocumentFile(event, [event] { return !HasParameter(event, FOUR_CHAR_CODE("in B")); });
        if (file.isEmpty())
            return errAEEventNotHandled;
        CAEDesc nameDesc;
        FailOSErr(AEGetParamDesc(event, keyDirectObject, typeWildCard, &nameDesc));
        const QString name = ReadText(nameDesc);
        QString subfolder;
        CAEDesc folderDesc;
        if (ReadOptionalParameter(event, FOUR_CHAR_CODE("in D"), folderDesc))
            subfolder = ReadText(folderDesc);
        if (name.isEmpty() || !StaysInsideBundle(name) || !StaysInsideBundle(subfolder))
            return kResourceNotFound;
        const auto bundle = DocumentBundle(file);
        const QString resource = bundle->PathForResource(name, QString(), subfolder);
        if (resource.isEmpty())
            return kResourceNotFound;
        FSRef ref;
        const QByteArray path = resource.toUtf8();
        if (FSPathMakeRef(reinterpret_cast<const UInt8*>(path.constData()), &ref, nullptr) != noErr)
            return kResourceNotFound;
        CAEDesc alias;
        alias.SetAlias(&ref);
        FailOSErr(AEPutParamDesc(reply, keyDirectObject, &alias));
        return noErr;
    });
}

OSErr HandleLocalizedStringEvent(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    return CatchHandlerStatus([&]() -> OSErr {
        const QString file = GateDocumentFile(event, [event] { return !HasParameter(event, FOUR_CHAR_CODE("in B")); });
        if (file.isEmpty())
            return errAEEventNotHandled;
        CAEDesc keyDesc;
        FailOSErr(AEGetParamDesc(event, keyDirectObject, typeWildCard, &keyDesc));
        const QString key = ReadText(keyDesc);
        QString table;
        CAEDesc tableDesc;
        if (ReadOptionalParameter(event, FOUR_CHAR_CODE("froT"), tableDesc))
            table = ReadText(tableDesc);
        if (!StaysInsideBundle(table) || table.contains(QLatin1Char('/')))
            return kResourceNotFound;
        const auto bundle = DocumentBundle(file);
        CAEDesc answer;
        answer.SetString(bundle->LocalizedString(key, QString(), table));
        FailOSErr(AEPutParamDesc(reply, keyDirectObject, &answer));
        return noErr;
    });
}
