/*
 * Finds a sentence for an error number and puts it into a reply that carries a number but no
 * message. Complete first settles which number the reply holds, then reads it back and asks
 * ForNumber for the words. ForNumber tries its sources in order: the numbers left to clients, the
 * program's own wording, the description table, and last the system's error text. An empty string
 * from it means that no message is written.
 */
#include "Application/RefusalWords.h"

#include "AppleEvents/AEConstants.h"
#include "AppleEvents/AEDataModel.h"
#include "CarbonCore/MacErrors.h"
#include "services/ErrorTables.h"
#include "services/ErrorText.h"

namespace RefusalWords {

namespace {

// Numbers a client words from its own request (see the header), and the user's cancel, which
// every client words the same.
bool WordedByClient(long number)
{
    switch (number) {
    case userCanceledErr:
    case errAENoSuchObject:
    case errAEAccessorNotFound:
    case errAENotAnObjSpec:
    case errAEIllegalIndex:
    case errAENotModifiable:
    case errAEWriteDenied:
    case errAEEventNotHandled:
    case errAEDescNotFound:
    case errAEParamMissed:
        return true;
    default:
        return false;
    }
}

// The program's own wording where the general description reads badly in a script's message.
const char* OwnWords(long number)
{
    switch (number) {
    case paramErr:
        return "A parameter is not valid.";
    default:
        return nullptr;
    }
}

bool HasParameter(const AppleEvent* reply, AEKeyword keyword)
{
    DescType type = 0;
    Size size = 0;
    // Only the size is asked for, so a parameter of any type counts as present and its data is not
    // copied.
    return AESizeOfParam(reply, keyword, &type, &size) == noErr;
}

}  // namespace

QString ForNumber(long number)
{
    if (number == noErr || WordedByClient(number))
        return {};
    if (const char* own = OwnWords(number))
        return QString::fromUtf8(own);
    const auto& descriptions = ErrorTables::Descriptions();
    if (const auto found = descriptions.find(number); found != descriptions.end()) {
        // The descriptions are phrases for an alert's detail: a sentence here.
        QString sentence = QString::fromUtf8(found->second);
        sentence[0] = sentence[0].toUpper();
        if (!sentence.endsWith(QLatin1Char('.')))
            sentence += QLatin1Char('.');
        return sentence;
    }
    return QString::fromStdU16String(GetErrorText(number)) + QLatin1Char('.');
}

OSErr Complete(AppleEvent* reply, OSErr status)
{
    // A sender that wants no reply leaves a null descriptor here, which cannot hold parameters.
    if (!reply || (reply->descriptorType != typeAppleEvent && reply->descriptorType != typeAERecord))
        return status;
    // A number the handler already put in the reply wins over `status`.
    if (status != noErr && status != errAEEventNotHandled && !HasParameter(reply, keyErrorNumber)) {
        const SInt32 number = status;
        AEPutParamPtr(reply, keyErrorNumber, typeSInt32, &number, sizeof number);
    }
    // The words follow the reply's number, not `status`: a handler that stored paramErr and
    // returned noErr still gets "A parameter is not valid."
    SInt32 number = 0;
    DescType actual = 0;
    Size size = 0;
    if (AEGetParamPtr(reply, keyErrorNumber, typeSInt32, &actual, &number, sizeof number, &size) != noErr
        || HasParameter(reply, keyErrorString))
        return status;
    const QByteArray words = ForNumber(number).toUtf8();
    if (!words.isEmpty())
        AEPutParamPtr(reply, keyErrorString, typeUTF8Text, words.constData(), Size(words.size()));
    return status;
}

}  // namespace RefusalWords
