#include "Application/Scripting/ApplicationScripting.h"

#include "AppleEvents/AEObjects.h"
#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/KeyModifiers.h"
#include "Files/Folders.h"
#include "MacToolboxLib/Applications.h"
#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/CFileSpec.h"

#include <QFileInfo>
#include <QString>
#include <QUrl>

namespace ApplicationScripting {

namespace {

constexpr OSErr kNotServed = errAEEventNotHandled;
constexpr OSErr kNotModifiable = -10003;
constexpr DescType kMissingValue = FOUR_CHAR_CODE("msng");

// The property codes of the application class (the program's terminology).
constexpr DescType pClass = FOUR_CHAR_CODE("pcls");
constexpr DescType pScriptsFolder = FOUR_CHAR_CODE("asSF");
constexpr DescType pClippingsFolder = FOUR_CHAR_CODE("asCF");
constexpr DescType pLibrariesFolder = FOUR_CHAR_CODE("asLF");
constexpr DescType pControlIsDown = FOUR_CHAR_CODE("asCD");
constexpr DescType pOptionIsDown = FOUR_CHAR_CODE("asOD");
constexpr DescType pShiftIsDown = FOUR_CHAR_CODE("asSD");

// A property specifier whose container is the application: its property code.
bool ApplicationProperty(const AEDesc& specifier, DescType& property)
{
    if (specifier.descriptorType != typeObjectSpecifier)
        return false;
    DescType want = 0, form = 0, actual = 0;
    Size size = 0;
    if (AEGetKeyPtr(&specifier, keyAEDesiredClass, typeType, &actual, &want, sizeof want, &size) != noErr
        || want != cProperty
        || AEGetKeyPtr(&specifier, keyAEKeyForm, typeEnumerated, &actual, &form, sizeof form, &size) != noErr
        || form != formPropertyID
        || AEGetKeyPtr(&specifier, keyAEKeyData, typeType, &actual, &property, sizeof property, &size) != noErr)
        return false;
    AEDesc container{typeNull, nullptr};
    if (AEGetKeyDesc(&specifier, keyAEContainer, typeWildCard, &container) != noErr)
        return false;
    const bool application = container.descriptorType == typeNull;
    AEDisposeDesc(&container);
    return application;
}

// The child folder of the program's support folder as a file URL; none when it does not exist
// or any step of finding it fails.
CAEDesc SupportFolder(const QString& child)
{
    CAEDesc answer;
    try {
        CFileSpec support;
        FailOSErr(FSFindFolder(kUserDomain, kApplicationSupportFolderType, kCreateFolder, &support));
        const QString name = QString::fromStdU16String(GetApplicationName());
        if (name.isEmpty())
            throw long(fnfErr);
        const QString path = QString::fromStdString(support.GetPath()) + QLatin1Char('/') + name + QLatin1Char('/') + child;
        if (!QFileInfo(path).isDir())
            throw long(fnfErr);
        const QByteArray url = QUrl::fromLocalFile(path).toEncoded();
        answer.Set(typeFileURL, url.constData(), Size(url.size()));
    } catch (long) {
        answer.Set(typeType, &kMissingValue, sizeof kMissingValue);
    }
    return answer;
}

CAEDesc Boolean(bool value)
{
    CAEDesc desc;
    const ::Boolean byte = value ? 1 : 0;
    desc.Set(typeBoolean, &byte, sizeof byte);
    return desc;
}

}  // namespace

OSErr DispatchApplicationPropertyEvent(const AppleEvent* event, AppleEvent* reply)
{
    DescType eventClass = 0, eventID = 0, actual = 0;
    Size size = 0;
    if (AEGetAttributePtr(event, keyEventClassAttr, typeType, &actual, &eventClass, sizeof eventClass, &size) != noErr
        || AEGetAttributePtr(event, keyEventIDAttr, typeType, &actual, &eventID, sizeof eventID, &size) != noErr
        || eventClass != kAECoreSuite || (eventID != kAEGetData && eventID != kAESetData))
        return kNotServed;
    CAEDesc direct;
    DescType property = 0;
    if (AEGetParamDesc(event, keyDirectObject, typeWildCard, &direct) != noErr || !ApplicationProperty(direct, property))
        return kNotServed;

    const UInt32 modifiers = GetCurrentKeyModifiers();
    CAEDesc value;
    switch (property) {
    case pClass: {
        const DescType application = FOUR_CHAR_CODE("capp");
        value.Set(typeType, &application, sizeof application);
        break;
    }
    case pScriptsFolder: value = SupportFolder(QStringLiteral("Scripts")); break;
    case pClippingsFolder: value = SupportFolder(QStringLiteral("Clippings")); break;
    case pLibrariesFolder: value = SupportFolder(QStringLiteral("Script Libraries")); break;
    case pControlIsDown: value = Boolean(modifiers & controlKey); break;
    case pOptionIsDown: value = Boolean(modifiers & optionKey); break;
    case pShiftIsDown: value = Boolean(modifiers & shiftKey); break;
    default:
        return kNotServed;
    }
    if (eventID == kAESetData) {
        // Every one of these is read-only.
        const SInt32 number = kNotModifiable;
        if (reply && reply->descriptorType != typeNull)
            AEPutParamPtr(reply, keyErrorNumber, typeSInt32, &number, sizeof number);
        return kNotModifiable;
    }
    if (reply && reply->descriptorType != typeNull)
        AEPutParamDesc(reply, keyDirectObject, &value);
    return noErr;
}

}  // namespace ApplicationScripting
