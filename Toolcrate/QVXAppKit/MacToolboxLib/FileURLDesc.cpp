// Descriptors to file URLs and back: the 'furl' descriptor, URLs in text, and the coercion of
// text, file references and object specifiers to 'furl'.

#include "MacToolboxLib/FileURLDesc.h"

#include "MacToolboxLib/FileURLReferences.h"

#include "CarbonCore/MacErrors.h"

#include <QString>
#include <new>
#include <string>

namespace {

// These functions answer statuses and never throw: running out of memory is a status too.
template <class Work>
OSStatus AnsweringStatus(Work work)
{
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
}

// Owns one platform descriptor for the length of a scope.
struct SDisposingDesc : AEDesc {
    SDisposingDesc() : AEDesc{typeNull, nullptr} {}
    ~SDisposingDesc() { AEDisposeDesc(this); }
    SDisposingDesc(const SDisposingDesc&) = delete;
    SDisposingDesc& operator=(const SDisposingDesc&) = delete;
};

OSStatus CopyData(const AEDesc& desc, std::string& bytes)
{
    bytes.assign(std::size_t(AEGetDescDataSize(&desc)), '\0');
    if (bytes.empty())
        return noErr;
    return AEGetDescData(&desc, bytes.data(), Size(bytes.size()));
}

// A URL of the encoded string, or an empty one when the string is no valid URL.
QUrl StrictURL(const QString& string)
{
    QUrl url(string, QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

// The characters a URL string may hold as they are; every other one is percent-escaped.
const QByteArray kLegalURLCharacters = QByteArrayLiteral("!#$%&'()*+,/:;=?@[]~");

OSStatus URLOfText(const AEDesc& desc, QUrl& url)
{
    SDisposingDesc unicode;
    OSStatus status = AECoerceDesc(&desc, typeUnicodeText, &unicode);
    if (status != noErr)
        return status;
    std::string bytes;
    status = CopyData(unicode, bytes);
    if (status != noErr)
        return status;
    const QString string(reinterpret_cast<const QChar*>(bytes.data()),
                         qsizetype(bytes.size() / sizeof(UniChar)));
    url = StrictURL(string);
    if (url.isEmpty()) {
        const QByteArray escaped = QUrl::toPercentEncoding(string, kLegalURLCharacters);
        url = StrictURL(QString::fromLatin1(escaped));
    }
    return noErr;
}

// Guards against an object specifier coercion that comes back to this function through an
// installed handler: the second visit answers -1700 instead of recursing without end.
thread_local int tObjectSpecifierDepth = 0;

OSErr CoerceObjectSpecifierToFURL(const AEDesc& specifier, AEDesc* result)
{
    if (tObjectSpecifierDepth > 0)
        return errAECoercionFail;
    ++tObjectSpecifierDepth;
    struct Leave {
        ~Leave() { --tObjectSpecifierDepth; }
    } leave;

    SDisposingDesc record;
    OSErr status = AECoerceDesc(&specifier, typeAERecord, &record);
    if (status != noErr)
        return status;
    DescType want = 0;
    DescType actualType;
    Size actualSize;
    status = AEGetKeyPtr(&record, keyAEDesiredClass, typeType, &actualType, &want, sizeof(want),
                         &actualSize);
    if (status != noErr)
        return status;

    if (want == cFile || want == typeAlias) {
        status = AECoerceDesc(&specifier, typeFileURL, result);
        if (status != errAECoercionFail)
            return status;
        SDisposingDesc classic;
        status = AECoerceDesc(&specifier, typeFSS, &classic);
        if (status != noErr)
            return status;
        return AECoerceDesc(&classic, typeFileURL, result);
    }
    if (want == typeFileURL) {
        SDisposingDesc selector;
        status = AEGetKeyDesc(&record, keyAEKeyData, typeFileURL, &selector);
        if (status != noErr)
            return status;
        QUrl url;
        status = FURLCreateFromAEDesc(&selector, url);
        if (status != noErr)
            return status;
        if (url.isEmpty())
            return errAECoercionFail;
        return FURLCreateDescFromCFURL(url, result);
    }
    return errAECoercionFail;
}

}  // namespace

OSStatus FURLCreateFromAEDesc(const AEDesc* desc, QUrl& url)
{
    url = QUrl();
    if (desc == nullptr)
        return paramErr;
    const OSStatus status = AnsweringStatus([&]() -> OSStatus {
        switch (desc->descriptorType) {
        case typeFileURL: {
            std::string bytes;
            const OSStatus copied = CopyData(*desc, bytes);
            if (copied == noErr)
                url = StrictURL(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())));
            return copied;
        }
        case typeChar:
        case typeStyledText:
        case typeUTF8Text:
        case typeUnicodeText:
        case typeIntlText:
            return URLOfText(*desc, url);
        default:
            return errAECoercionFail;
        }
    });
    if (status != noErr) {
        url = QUrl();
        return status;
    }
    return url.isEmpty() ? OSStatus(coreFoundationUnknownErr) : OSStatus(noErr);
}

OSStatus FURLCreateFromAppleEventParam(const AppleEvent* event, AEKeyword keyword, QUrl& url)
{
    url = QUrl();
    SDisposingDesc parameter;
    const OSStatus status = AEGetParamDesc(event, keyword, typeFileURL, &parameter);
    if (status != noErr)
        return status;
    return FURLCreateFromAEDesc(&parameter, url);
}

OSStatus FURLCreateDescFromCFURL(const QUrl& url, AEDesc* desc)
{
    if (url.isEmpty() || desc == nullptr)
        return paramErr;
    return AnsweringStatus([&]() -> OSStatus {
        // The fully encoded form escapes whitespace and everything else a URL string may not
        // hold.
        const QByteArray bytes = url.toEncoded(QUrl::FullyEncoded);
        if (bytes.isEmpty())
            return coreFoundationUnknownErr;
        return AECreateDesc(typeFileURL, bytes.constData(), Size(bytes.size()), desc);
    });
}

OSErr FURLCoerceDescToFURL(const AEDesc* desc, DescType, SRefCon, AEDesc* result)
{
    if (desc == nullptr || result == nullptr)
        return paramErr;
    return OSErr(AnsweringStatus([&]() -> OSStatus {
        switch (desc->descriptorType) {
        case typeChar:
        case typeStyledText:
        case typeUnicodeText: {
            QUrl url;
            if (FURLCreateFromAEDesc(desc, url) != noErr)
                return errAECoercionFail;
            return FURLCreateDescFromCFURL(url, result);
        }
        case typeAlias:
        case typeFSRef:
            return CoerceFileReferenceToFURL(*desc, result);
        case typeObjectSpecifier:
            return CoerceObjectSpecifierToFURL(*desc, result);
        default:
            return errAECoercionFail;
        }
    }));
}
