// The system coercion handlers of file descriptors (the table is in FileCoercions.h).

#include "Files/FileCoercions.h"

#include "Files/Aliases.h"
#include "Files/FileDescValues.h"

#include "AppleEvents/AEConstants.h"
#include "AppleEvents/AEDataModel.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"

#include <QString>
#include <QStringDecoder>

#include <mutex>
#include <new>
#include <string>

namespace Files {
namespace {

constexpr DescType kFileTypes[] = {typeFSRef, typeAlias, typeFSS, typeFileURL, typeFile, typePOSIXFile};
constexpr DescType kFileURLTypes[] = {typeFileURL, typeFile, typePOSIXFile};
constexpr DescType kTextTargets[] = {typeUnicodeText, typeChar, typeUTF8Text};
constexpr DescType kTextSources[] = {typeChar, typeUnicodeText, typeUTF8Text, typeStyledText, typeIntlText};
constexpr DescType kAddressTypes[] = {typeApplicationURL, typeApplicationBundleID};

// Handlers answer statuses to the descriptor layer; running out of memory is one too.
template <class Work>
OSErr AnsweringStatus(Work work)
{
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
}

// The text as the requested text type: made as 'utxt', then converted by the built-in table.
OSErr DeliverText(AEDesc& unicode, DescType toType, AEDesc* result)
{
    if (toType == typeUnicodeText) {
        *result = unicode;
        return noErr;
    }
    const OSErr status = AECoerceDesc(&unicode, toType, result);
    AEDisposeDesc(&unicode);
    return status;
}

OSErr FileToFSRef(const AEDesc* from, DescType, SRefCon, AEDesc* result)
{
    return AnsweringStatus([&] {
        FSRef item;
        if (const OSErr status = ItemOfFileDesc(*from, item))
            return status;
        return AECreateDesc(typeFSRef, &item, Size(sizeof item), result);
    });
}

OSErr FileToAlias(const AEDesc* from, DescType, SRefCon, AEDesc* result)
{
    return AnsweringStatus([&] {
        FSRef item;
        if (const OSErr status = ItemOfFileDesc(*from, item))
            return status;
        AliasHandle alias = nullptr;
        if (const OSErr status = FSNewAliasMinimal(&item, &alias))
            return status;
        const Handle bytes = reinterpret_cast<Handle>(alias);
        const OSErr status = AECreateDesc(typeAlias, *bytes, GetHandleSize(bytes), result);
        DisposeHandle(bytes);
        return status;
    });
}

OSErr FileToFileURL(const AEDesc* from, DescType toType, SRefCon, AEDesc* result)
{
    return AnsweringStatus([&] {
        FileLocation location;
        if (const OSErr status = LocationOfFileDesc(*from, location))
            return status;
        return MakeFileURLDesc(location, toType, result);
    });
}

OSErr FileToText(const AEDesc* from, DescType toType, SRefCon, AEDesc* result)
{
    return AnsweringStatus([&] {
        FileLocation location;
        if (const OSErr status = LocationOfFileDesc(*from, location))
            return status;
        AEDesc unicode;
        if (const OSErr status = MakeHFSPathDesc(location, &unicode))
            return status;
        return DeliverText(unicode, toType, result);
    });
}

OSErr TextToFileURL(const AEDesc* from, DescType toType, SRefCon, AEDesc* result)
{
    return AnsweringStatus([&] {
        FileLocation location;
        if (const OSErr status = LocationOfText(*from, location))
            return status;
        return MakeFileURLDesc(location, toType, result);
    });
}

// An object specifier that names a file by its name, as scripts write `file "Disk:a:b"`: want
// 'file', 'alis' or 'fss ', no container, key form 'name' and a path or file URL as key data.
// Its place as a file URL; the item need not exist. Any other specifier is no file.
OSErr FileSpecifierToFileURL(const AEDesc* from, DescType toType, SRefCon, AEDesc* result)
{
    return AnsweringStatus([&] {
        struct SDisposingDesc : AEDesc {
            SDisposingDesc() : AEDesc{typeNull, nullptr} {}
            ~SDisposingDesc() { AEDisposeDesc(this); }
        } record, container, keyData;
        if (AECoerceDesc(from, typeAERecord, &record) != noErr)
            return OSErr(errAECoercionFail);
        DescType want = 0, form = 0, actualType = 0;
        Size actualSize = 0;
        if (AEGetKeyPtr(&record, keyAEDesiredClass, typeType, &actualType, &want, Size(sizeof want), &actualSize)
                != noErr
            || AEGetKeyPtr(&record, keyAEKeyForm, typeEnumerated, &actualType, &form, Size(sizeof form),
                           &actualSize)
                != noErr
            || AEGetKeyDesc(&record, keyAEKeyData, typeWildCard, &keyData) != noErr)
            return OSErr(errAECoercionFail);
        const bool hasContainer = AEGetKeyDesc(&record, keyAEContainer, typeWildCard, &container) == noErr
            && container.descriptorType != typeNull && AEGetDescDataSize(&container) > 0;
        if ((want != cFile && want != typeAlias && want != typeFSS) || hasContainer || form != formName)
            return OSErr(errAECoercionFail);
        FileLocation location;
        OSErr status = errAECoercionFail;
        for (DescType text : kTextSources) {
            if (keyData.descriptorType == text)
                status = LocationOfText(keyData, location);
        }
        if (keyData.descriptorType == typeFileURL)
            status = LocationOfFileDesc(keyData, location);
        if (status != noErr)
            return status;
        return MakeFileURLDesc(location, toType, result);
    });
}

// An application address whose data is UTF-8 text: its URL or its bundle identifier.
OSErr AddressToText(const AEDesc* from, DescType toType, SRefCon, AEDesc* result)
{
    return AnsweringStatus([&] {
        std::string bytes(std::size_t(AEGetDescDataSize(from)), '\0');
        if (!bytes.empty()) {
            if (const OSErr status = AEGetDescData(from, bytes.data(), Size(bytes.size())))
                return status;
        }
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString text = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
        if (decoder.hasError())
            return OSErr(errAECoercionFail);
        AEDesc unicode;
        if (const OSErr status = AECreateDesc(typeUnicodeText, text.utf16(),
                                              Size(text.size() * sizeof(UniChar)), &unicode))
            return status;
        return DeliverText(unicode, toType, result);
    });
}

OSErr Install(DescType from, DescType to, AECoerceDescProcPtr handler)
{
    return AEInstallCoercionHandler(from, to, NewAECoerceDescUPP(handler), nullptr, true, true);
}

OSErr InstallAll()
{
    OSErr status = noErr;
    auto install = [&](DescType from, DescType to, AECoerceDescProcPtr handler) {
        // A type already of the requested type is copied by the descriptor layer itself.
        if (from != to && status == noErr)
            status = Install(from, to, handler);
    };
    for (DescType from : kFileTypes) {
        install(from, typeFSRef, FileToFSRef);
        install(from, typeAlias, FileToAlias);
        for (DescType to : kFileURLTypes)
            install(from, to, FileToFileURL);
        for (DescType to : kTextTargets)
            install(from, to, FileToText);
    }
    for (DescType from : kTextSources)
        install(from, typeFileURL, TextToFileURL);
    install(typeObjectSpecifier, typeFileURL, FileSpecifierToFileURL);
    for (DescType from : kAddressTypes) {
        for (DescType to : kTextTargets)
            install(from, to, AddressToText);
    }
    return status;
}

}  // namespace

OSErr InstallFileCoercionHandlers()
{
    static std::once_flag once;
    static OSErr status = noErr;
    std::call_once(once, [] { status = InstallAll(); });
    return status;
}

}  // namespace Files
