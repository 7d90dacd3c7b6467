// Numbers, characters, clocks and the machine: random number, round, offset, ASCII character,
// ASCII number, current date, time to GMT, the clipboard.

#include "additions/AdditionsSupport.h"

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/TextEncodings.h"

#include <chrono>
#include <cmath>
#include <cwctype>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <random>
#include <thread>
#include <unistd.h>

namespace StandardAdditions {

namespace {

// Codes are four characters long, so the two trailing spaces belong to the keyword.
constexpr AEKeyword keyTo = FOUR_CHAR_CODE("to  ");
constexpr AEKeyword keySeed = FOUR_CHAR_CODE("seed");
constexpr AEKeyword keyRounding = FOUR_CHAR_CODE("dire");
constexpr AEKeyword keyOf = FOUR_CHAR_CODE("psof");
constexpr AEKeyword keyIn = FOUR_CHAR_CODE("psin");

std::mutex gRandomMutex;
std::mt19937_64 gRandom{std::random_device{}()};

std::mutex gClipboardMutex;
// typeNull marks an empty clipboard. This variable owns its data, so the old value must be
// disposed of before another is stored.
AEDesc gClipboard{typeNull, nullptr};

// Goes by the type the descriptor arrives with: 10 sent as an integer counts, 10.0 sent as a real
// does not, nor does a missing parameter.
bool IsIntegral(const AppleEvent* event, AEKeyword key)
{
    OwnedDesc desc;
    return AEGetParamDesc(event, key, typeWildCard, &desc.desc) == noErr
        && (desc.desc.descriptorType == typeSInt32 || desc.desc.descriptorType == typeSInt16);
}

OSErr HandleRandomNumber(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    // Held from seeding to drawing, so another thread's draw cannot slip between a seed and the
    // number drawn from it.
    std::lock_guard lock(gRandomMutex);
    double seed = 0;
    // Going through int64_t drops the fraction and lets a negative seed wrap; converting a
    // negative double straight to an unsigned type is undefined.
    if (RealParameter(event, keySeed, seed) == noErr)
        gRandom.seed(uint64_t(int64_t(seed)));
    double low = 0, high = 1;
    bool integers = false;
    if (HasParameter(event, keyDirect)) {
        // random number 10: from 0 to 10; integers when the limit is one
        RealParameter(event, keyDirect, high);
        integers = IsIntegral(event, keyDirect);
    }
    if (HasParameter(event, keyFrom) || HasParameter(event, keyTo)) {
        RealParameter(event, keyFrom, low);
        RealParameter(event, keyTo, high);
        // A limit left out does not count against integers: from 1 to 6 gives whole numbers, from
        // 1 to 6.5 a real.
        integers = (!HasParameter(event, keyFrom) || IsIntegral(event, keyFrom))
            && (!HasParameter(event, keyTo) || IsIntegral(event, keyTo));
    }
    // The distributions need ordered limits, so from 10 to 1 draws as from 1 to 10.
    if (low > high)
        std::swap(low, high);
    if (integers) {
        std::uniform_int_distribution<int64_t> pick{int64_t(low), int64_t(high)};
        return ReplyInteger(reply, SInt32(pick(gRandom)));
    }
    std::uniform_real_distribution<double> pick(low, high);
    return ReplyReal(reply, pick(gRandom));
}

OSErr HandleRound(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    double value = 0;
    if (OSErr status = RealParameter(event, keyDirect, value))
        return status;
    FourCharCode direction = FOUR_CHAR_CODE("rdtn");
    CodeParameter(event, keyRounding, direction);
    double result = 0;
    // For -2.5 the cases give -2, -3, -2 and -3 in this order, and default gives -2. The initial
    // direction has no case and so lands in default.
    switch (direction) {
    case FOUR_CHAR_CODE("rdup"): result = std::ceil(value); break;
    case FOUR_CHAR_CODE("rddn"): result = std::floor(value); break;
    case FOUR_CHAR_CODE("rd2z"): result = std::trunc(value); break;
    case FOUR_CHAR_CODE("rdas"): result = std::round(value); break;  // halves away from zero
    default: result = std::nearbyint(value); break;                  // halves to even
    }
    // Beyond 2^29 - 1 either way the answer stays a real, which also keeps the cast below within
    // SInt32.
    if (std::fabs(result) > 536870911.0)
        return ReplyReal(reply, result);
    return ReplyInteger(reply, SInt32(result));
}

OSErr HandleOffset(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    std::u16string part, whole;
    if (TextParameter(event, keyOf, part) != noErr || TextParameter(event, keyIn, whole) != noErr)
        return Fail(reply, errAEParamMissed, u"Some parameter is missing for offset.");
    // Case counts only when the script considers it, as in the language's own comparisons.
    UInt32 considerations = 0;
    if (AEGetAttributePtr(event, FOUR_CHAR_CODE("csig"), typeUInt32, nullptr, &considerations, sizeof considerations, nullptr)
            != noErr
        || !(considerations & 0x0001)) {
        // Folding unit for unit keeps the length, so a position found in the folded text holds for
        // the original. Units from 0xD800 up, surrogates among them, stay as they are.
        auto fold = [](std::u16string& text) {
            for (auto& c : text)
                if (c < 0xD800)
                    c = char16_t(std::towlower(wint_t(c)));
        };
        fold(part);
        fold(whole);
    }
    const auto at = whole.find(part);
    // Positions count from 1 in UTF-16 units: "c" in "abc" is found at index 2 and answers 3. An
    // empty part answers 1.
    return ReplyInteger(reply, at == std::u16string::npos ? 0 : SInt32(at + 1));
}

OSErr HandleASCIICharacter(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    SInt32 number = 0;
    if (OSErr status = IntegerParameter(event, keyDirect, number))
        return status;
    if (number < 0 || number > 255)
        return Fail(reply, errAECoercionFail, u"The character number must be from 0 to 255.");
    std::u16string text;
    const std::string byte(1, char(number));
    CarbonCore::DecodeText(byte, kTextEncodingMacRoman, text);
    return ReplyText(reply, text);
}

OSErr HandleASCIINumber(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    std::u16string text;
    if (OSErr status = TextParameter(event, keyDirect, text))
        return status;
    if (text.empty())
        return Fail(reply, errAECoercionFail, u"An empty text has no first character.");
    std::string byte;
    if (CarbonCore::EncodeText(text.substr(0, 1), kTextEncodingMacRoman, byte, CarbonCore::Unmappable::SubstituteLossByte)
        != noErr || byte.empty())
        return Fail(reply, errAECoercionFail, u"The character has no number.");
    // Without uint8_t a signed char would turn byte 142 into -114.
    return ReplyInteger(reply, SInt32(uint8_t(byte[0])));
}

// Seconds from 1904 in local time: the zone's present offset, summer time included, is added to
// the Unix time, so one hour east of GMT adds 3600.
int64_t LocalNow()
{
    const time_t now = std::time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    return int64_t(now) + local.tm_gmtoff + kSecondsFrom1904To1970;
}

OSErr HandleCurrentDate(const AppleEvent*, AppleEvent* reply, SRefCon)
{
    const int64_t seconds = LocalNow();
    return AEPutParamPtr(reply, keyDirect, typeLongDateTime, &seconds, sizeof seconds);
}

OSErr HandleTimeToGMT(const AppleEvent*, AppleEvent* reply, SRefCon)
{
    const time_t now = std::time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    // Positive east of GMT, negative west: five hours behind gives -18000.
    return ReplyInteger(reply, SInt32(local.tm_gmtoff));
}

OSErr HandleGetClipboard(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    std::lock_guard lock(gClipboardMutex);
    if (gClipboard.descriptorType == typeNull)
        return ReplyText(reply, u"");
    FourCharCode as = 0;
    if (CodeParameter(event, keyAs, as) == noErr && as != gClipboard.descriptorType) {
        // Coerced into a separate descriptor, so the stored value keeps its own type for later
        // requests.
        OwnedDesc coerced;
        if (OSErr status = AECoerceDesc(&gClipboard, as, &coerced.desc))
            return Fail(reply, status, u"The clipboard holds nothing of that kind.");
        return ReplyDescriptor(reply, coerced.desc);
    }
    return ReplyDescriptor(reply, gClipboard);
}

OSErr HandleSetClipboard(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    OwnedDesc value;
    // Fetched before the old value goes, so a failure here leaves the clipboard as it was.
    if (OSErr status = AEGetParamDesc(event, keyDirect, typeWildCard, &value.desc))
        return Fail(reply, status, u"Nothing was given to put on the clipboard.");
    std::lock_guard lock(gClipboardMutex);
    AEDisposeDesc(&gClipboard);
    gClipboard = value.desc;
    // The global now owns the data; emptying the local descriptor keeps the end of the scope from
    // disposing of it.
    AEInitializeDesc(&value.desc);
    return noErr;
}

OSErr HandleClipboardInfo(const AppleEvent*, AppleEvent* reply, SRefCon)
{
    std::lock_guard lock(gClipboardMutex);
    OwnedDesc list;
    AECreateList(nullptr, 0, false, &list.desc);
    // An empty clipboard answers an empty list, any other a list holding one pair of type and size
    // in bytes. Index 0 appends.
    if (gClipboard.descriptorType != typeNull) {
        OwnedDesc pair;
        AECreateList(nullptr, 0, false, &pair.desc);
        const FourCharCode type = gClipboard.descriptorType;
        AEPutPtr(&pair.desc, 0, typeType, &type, sizeof type);
        const SInt32 size = SInt32(AEGetDescDataSize(&gClipboard));
        AEPutPtr(&pair.desc, 0, typeSInt32, &size, sizeof size);
        AEPutDesc(&list.desc, 0, &pair.desc);
    }
    return ReplyDescriptor(reply, list.desc);
}

}  // namespace

// The names run event class and event ID together, four characters apiece: "sysorand" is 'syso'
// and 'rand'. The space ending "sysoGMT " is part of its ID.
OSErr InstallValueCommands()
{
    return InstallSystemHandlers({
        {"sysorand", HandleRandomNumber},
        {"sysorond", HandleRound},
        {"sysooffs", HandleOffset},
        {"sysontoc", HandleASCIICharacter},
        {"sysocton", HandleASCIINumber},
        {"misccurd", HandleCurrentDate},
        {"sysoGMT ", HandleTimeToGMT},
        {"JonsgClp", HandleGetClipboard},
        {"JonspClp", HandleSetClipboard},
        {"JonsiClp", HandleClipboardInfo},
    });
}

}  // namespace StandardAdditions
