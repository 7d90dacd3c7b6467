// system info, system attribute, scripting components, localized string: facts about this
// machine, its user and its environment.

#include "additions/AdditionsPaths.h"
#include "additions/AdditionsSupport.h"

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/Gestalt.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacMemory.h"
#include "CarbonCore/TextEncodings.h"
#include "Components/Components.h"
#include "Files/BundleFiles.h"
#include "Files/HFSPaths.h"
#include "OSA/OSA.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

extern char** environ;

namespace StandardAdditions {

namespace {

constexpr AEKeyword keyHas = FOUR_CHAR_CODE("has ");
constexpr AEKeyword keyFromTable = FOUR_CHAR_CODE("froT");

// Scans for the first line that starts with key and has a colon or equals sign after it, and
// answers what follows with outer blanks and quotes stripped: for key "cpu MHz", the line "cpu MHz
// : 3400.000" gives "3400.000". A missing file, like a missing key, gives an empty string, which
// callers take as their cue to fall back.
std::string FirstLineValue(const std::string& file, const std::string& key)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) != 0)
            continue;
        const auto colon = line.find_first_of(":=", key.size());
        if (colon == std::string::npos)
            continue;
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t\""));
        while (!value.empty() && (value.back() == ' ' || value.back() == '"' || value.back() == '\t'))
            value.pop_back();
        return value;
    }
    return {};
}

// The first running interface's IPv4 address that is not the loopback one.
std::string IPv4Address()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return "127.0.0.1";
    std::string found;
    for (const ifaddrs* entry = list; entry && found.empty(); entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || (entry->ifa_flags & IFF_LOOPBACK)
            || !(entry->ifa_flags & IFF_UP))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text))
            found = text;
    }
    ::freeifaddrs(list);
    return found.empty() ? std::string("127.0.0.1") : found;
}

// The hardware address of the first network interface that has one.
std::string EthernetAddress()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return {};
    std::vector<std::string> names;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next)
        if (entry->ifa_name && !(entry->ifa_flags & IFF_LOOPBACK))
            names.push_back(entry->ifa_name);
    ::freeifaddrs(list);
    // An interface appears once for each of its addresses, in the system's order; sorting by name
    // makes the choice independent of that order.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        if (name.find('/') != std::string::npos || name.find("..") != std::string::npos)
            continue;
        std::ifstream in("/sys/class/net/" + name + "/address");
        std::string address;
        // Six hex pairs and five colons make 17 characters. Interfaces with an address of another
        // length or all zeros are passed over.
        if (std::getline(in, address) && address.size() == 17 && address != "00:00:00:00:00:00")
            return address;
    }
    return {};
}

SInt32 CPUSpeed()
{
    std::ifstream in("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
    long khz = 0;
    // The kernel gives kilohertz and the answer is in megahertz: 3600000 becomes 3600. Where the
    // cpufreq file is absent, the speed comes from /proc/cpuinfo, and 0 means neither source had
    // one.
    if (in >> khz && khz > 0)
        return SInt32(khz / 1000);
    const std::string mhz = FirstLineValue("/proc/cpuinfo", "cpu MHz");
    return mhz.empty() ? 0 : SInt32(std::atof(mhz.c_str()));
}

// Follows the usual precedence: LC_ALL over LC_MESSAGES over LANG, with an empty variable treated
// as unset. The encoding and modifier are cut off, so de_DE.UTF-8 gives de_DE, and C.UTF-8 gives
// C, which is answered as en_US.
std::string UserLocale()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            std::string locale = value;
            locale = locale.substr(0, locale.find_first_of(".@"));
            if (locale == "C" || locale == "POSIX")
                return "en_US";
            return locale;
        }
    }
    return "en_US";
}

std::string SystemVersion()
{
    SInt32 major = 0, minor = 0, bugFix = 0;
    Gestalt(gestaltSystemVersionMajor, &major);
    Gestalt(gestaltSystemVersionMinor, &minor);
    Gestalt(gestaltSystemVersionBugFix, &bugFix);
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(bugFix);
}

// Collects everything into one record first and replies once at the end. A fact that cannot be
// found gets a substitute, such as an empty text, 0 or the short name, so scripts find the same
// keys on each machine.
OSErr HandleSystemInfo(const AppleEvent*, AppleEvent* reply, SRefCon)
{
    OwnedDesc record;
    AECreateList(nullptr, 0, true, &record.desc);
    auto text = [&](const char (&code)[5], const std::string& value) {
        const std::u16string v = FromUtf8(value);
        AEPutKeyPtr(&record.desc, FOUR_CHAR_CODE(code), typeUnicodeText, v.data(), Size(v.size() * 2));
    };
    auto integer = [&](const char (&code)[5], SInt32 value) {
        AEPutKeyPtr(&record.desc, FOUR_CHAR_CODE(code), typeSInt32, &value, sizeof value);
    };
    const uid_t uid = ::getuid();
    std::string shortName, longName, home;
    if (const passwd* user = ::getpwuid(uid)) {
        shortName = user->pw_name ? user->pw_name : "";
        const std::string gecos = user->pw_gecos ? user->pw_gecos : "";
        // The first comma-separated field of gecos is the full name; without a comma find answers
        // npos and substr keeps the whole field.
        longName = gecos.substr(0, gecos.find(','));
        home = user->pw_dir ? user->pw_dir : "";
    }
    if (const char* env = std::getenv("HOME"); env && *env == '/')
        home = env;
    // One byte is held back from gethostname so that the zeroed buffer still ends in a terminator
    // when the name is cut.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    // A pretty name the machine was given, else its host name.
    std::string computer = FirstLineValue("/etc/machine-info", "PRETTY_HOSTNAME");
    if (computer.empty())
        computer = host;
    std::string boot;
    // The root converts to a volume name with a trailing colon, which is removed to leave the name
    // alone.
    if (Files::PosixPathToHFSPath("/", boot) == noErr && !boot.empty() && boot.back() == ':')
        boot.pop_back();
    utsname machine {};
    ::uname(&machine);
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    text("siav", "2.8");
    text("sisv", "1.5.3");
    text("sysv", SystemVersion());
    text("sisn", shortName);
    text("siln", longName.empty() ? shortName : longName);
    integer("siid", SInt32(uid));
    text("siul", UserLocale());
    OwnedDesc homeAlias;
    // If no alias can be made, for instance because the folder is missing, home is given as plain
    // text.
    if (!home.empty() && AliasOf(home, homeAlias) == noErr)
        AEPutKeyDesc(&record.desc, FOUR_CHAR_CODE("home"), &homeAlias.desc);
    else
        text("home", home);
    text("sibv", boot);
    text("sicn", computer);
    text("ldsa", host);
    text("siip", IPv4Address());
    const std::string ethernet = EthernetAddress();
    if (ethernet.empty()) {
        // The type code 'msng' is AppleScript's missing value, so a script can tell that no
        // address was found.
        const FourCharCode msng = FOUR_CHAR_CODE("msng");
        AEPutKeyPtr(&record.desc, FOUR_CHAR_CODE("siea"), typeType, &msng, sizeof msng);
    } else {
        text("siea", ethernet);
    }
    text("sict", machine.machine);
    integer("sics", CPUSpeed());
    // Multiplied in 64 bits, since the byte count passes the 32-bit range at 4 GB: 4194304 pages
    // of 4096 bytes give 16384 megabytes. sysconf answers -1 for a value it does not know, and
    // then 0 is reported.
    integer("sipm", pages > 0 && pageSize > 0 ? SInt32(int64_t(pages) * pageSize / (1024 * 1024)) : 0);
    return ReplyDescriptor(reply, record.desc);
}

// A Gestalt selector is four characters; an environment variable's name never has "=".
OSErr HandleSystemAttribute(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    if (!HasParameter(event, keyDirect)) {
        // No name: the names of the environment's variables.
        OwnedDesc list;
        AECreateList(nullptr, 0, false, &list.desc);
        // Each entry has the form NAME=value; the part before the first equals sign is kept. Index
        // 0 in AEPutPtr appends to the list.
        for (char** entry = environ; entry && *entry; ++entry) {
            const std::string line = *entry;
            const std::u16string name = FromUtf8(line.substr(0, line.find('=')));
            AEPutPtr(&list.desc, 0, typeUnicodeText, name.data(), Size(name.size() * 2));
        }
        return ReplyDescriptor(reply, list.desc);
    }
    std::u16string name;
    OSType selector = 0;
    bool bySelector = false;
    {
        OwnedDesc direct;
        AEGetParamDesc(event, keyDirect, typeWildCard, &direct.desc);
        if (direct.desc.descriptorType == typeSInt32) {
            SInt32 n = 0;
            AEGetDescData(&direct.desc, &n, sizeof n);
            selector = OSType(n);
            bySelector = true;
        } else if (direct.desc.descriptorType == typeType || direct.desc.descriptorType == typeEnumerated) {
            AEGetDescData(&direct.desc, &selector, sizeof selector);
            bySelector = true;
        } else if (TextOf(direct.desc, name) != noErr) {
            return Fail(reply, errAEWrongDataType, u"The attribute’s name must be text.");
        }
    }
    if (!bySelector) {
        const std::string variable = ToUtf8(name);
        if (!variable.empty() && variable.find('=') == std::string::npos) {
            if (const char* value = std::getenv(variable.c_str()))
                return ReplyText(reply, FromUtf8(value));
        }
        // Only a four-character name can be a selector. Mac Roman gives one byte for each
        // character, and the loop packs them with the first one highest: "sysv" becomes
        // 0x73797376.
        std::string bytes;
        if (name.size() != 4 || CarbonCore::EncodeText(name, kTextEncodingMacRoman, bytes) != noErr || bytes.size() != 4)
            return ReplyText(reply, u"");  // an environment variable that is not set
        for (char byte : bytes)
            selector = (selector << 8) | uint8_t(byte);
    }
    SInt32 response = 0;
    // A failed lookup by name is answered with empty text, just as for an unset variable, because
    // the name may have been meant as one; a selector given as a code is reported as an error.
    if (Gestalt(selector, &response) != noErr) {
        if (!bySelector)
            return ReplyText(reply, u"");
        return Fail(reply, gestaltUndefSelectorErr, u"There is no such system attribute.");
    }
    SInt32 mask = 0;
    // With keyHas the answer is whether response shares at least one bit with the mask: response 6
    // with mask 2 gives true, with mask 1 false.
    if (IntegerParameter(event, keyHas, mask) == noErr)
        return ReplyBoolean(reply, (response & mask) != 0);
    return ReplyInteger(reply, response);
}

OSErr HandleScriptingComponents(const AppleEvent*, AppleEvent* reply, SRefCon)
{
    ComponentDescription looking {};
    // Fields left at zero match any component, so this finds each OSA component whatever its
    // subtype or manufacturer.
    looking.componentType = kOSAComponentType;
    OwnedDesc list;
    AECreateList(nullptr, 0, false, &list.desc);
    std::vector<std::u16string> names;
    for (Component c = FindNextComponent(nullptr, &looking); c; c = FindNextComponent(c, &looking)) {
        ComponentDescription description {};
        Handle nameHandle = NewHandle(0);
        // The generic scripting component is left out because it is a front for the others rather
        // than a language of its own.
        if (nameHandle && GetComponentInfo(c, &description, nameHandle, nullptr, nullptr) == noErr
            && GetHandleSize(nameHandle) > 0 && description.componentSubType != kOSAGenericScriptingComponentSubtype) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(*nameHandle);
            // The name is a Pascal string, its length in the first byte. The length is capped by
            // the bytes that follow it in the handle, so a length of 40 in a 12-byte handle reads
            // 11.
            const std::string pascal(reinterpret_cast<const char*>(bytes + 1), std::min<std::size_t>(bytes[0], GetHandleSize(nameHandle) - 1));
            std::u16string name;
            CarbonCore::DecodeText(pascal, kTextEncodingMacRoman, name);
            if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
        }
        if (nameHandle)
            DisposeHandle(nameHandle);
    }
    if (names.empty())
        names.push_back(u"AppleScript");
    for (const auto& name : names)
        AEPutPtr(&list.desc, 0, typeUnicodeText, name.data(), Size(name.size() * 2));
    return ReplyDescriptor(reply, list.desc);
}

// ---- localized string

// The entries of a .strings file: "key" = "value"; with /* */ and // comments. Text in
// UTF-16 (with its byte-order mark) or UTF-8. Nothing for text that is not of that form.
bool FindString(const std::u16string& text, const std::u16string& wanted, std::u16string& found)
{
    std::size_t i = 0;
    auto skipSpace = [&] {
        while (i < text.size()) {
            if (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r' || text[i] == 0xFEFF) {
                ++i;
            } else if (text.compare(i, 2, u"/*") == 0) {
                const auto end = text.find(u"*/", i + 2);
                i = end == std::u16string::npos ? text.size() : end + 2;
            } else if (text.compare(i, 2, u"//") == 0) {
                const auto end = text.find(u'\n', i);
                i = end == std::u16string::npos ? text.size() : end + 1;
            } else {
                break;
            }
        }
    };
    auto quoted = [&](std::u16string& out) -> bool {
        if (i >= text.size() || text[i] != u'"')
            return false;
        ++i;
        out.clear();
        while (i < text.size() && text[i] != u'"') {
            char16_t c = text[i++];
            if (c == u'\\' && i < text.size()) {
                c = text[i++];
                switch (c) {
                case u'n': c = u'\n'; break;
                case u't': c = u'\t'; break;
                case u'r': c = u'\r'; break;
                // Up to four hex digits make one UTF-16 unit: for \U00e9 code runs 0, 0, 14, 233.
                // A character outside the basic plane takes two such escapes, a surrogate pair.
                case u'U':
                case u'u': {
                    char16_t code = 0;
                    int digits = 0;
                    while (digits < 4 && i < text.size() && std::isxdigit(int(text[i] < 128 ? text[i] : 0))) {
                        const char16_t d = text[i++];
                        code = char16_t(code * 16 + (d <= u'9' ? d - u'0' : (d | 0x20) - u'a' + 10));
                        ++digits;
                    }
                    c = code;
                    break;
                }
                // Other escaped characters stand for themselves, which covers the quote and the
                // backslash.
                default: break;
                }
            }
            out.push_back(c);
        }
        if (i >= text.size())
            return false;
        ++i;
        return true;
    };
    // Each turn reads one entry, with a key alone counting as its own translation. The search is
    // strict: text out of form ends it with false, though a match before that point has already
    // been answered.
    while (true) {
        skipSpace();
        if (i >= text.size())
            return false;
        std::u16string key, value;
        if (!quoted(key))
            return false;
        skipSpace();
        if (i < text.size() && text[i] == u'=') {
            ++i;
            skipSpace();
            if (!quoted(value))
                return false;
            skipSpace();
        } else {
            value = key;
        }
        if (i >= text.size() || text[i] != u';')
            return false;
        ++i;
        if (key == wanted) {
            found = value;
            return true;
        }
    }
}

// The byte-order mark picks the byte order: after FF FE the pair 41 00 is 0x0041, after FE FF it
// would be 0x4100. The loop starts past the mark and ignores an odd last byte. Without a mark the
// bytes are read as UTF-8.
std::u16string DecodeStrings(const std::string& bytes)
{
    std::u16string text;
    const bool little = bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE;
    const bool big = bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFE && uint8_t(bytes[1]) == 0xFF;
    if (little || big) {
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            text.push_back(little ? char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8)
                                  : char16_t(uint8_t(bytes[i]) << 8 | uint8_t(bytes[i + 1])));
        return text;
    }
    CarbonCore::DecodeText(bytes, kTextEncodingUTF8, text);
    return text;
}

OSErr HandleLocalizedString(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    std::u16string key;
    if (TextParameter(event, keyDirect, key) != noErr)
        return Fail(reply, errAEParamMissed, u"No text to look up was given.");
    std::u16string table = u"Localizable";
    // TextParameter writes to table only on success, so a missing parameter leaves the default
    // name.
    TextParameter(event, keyFromTable, table);
    const std::string tableName = ToUtf8(table);
    // The name is put into a path below, so a separator or a parent reference is refused.
    if (tableName.empty() || tableName.find('/') != std::string::npos || tableName.find("..") != std::string::npos)
        return Fail(reply, paramErr, u"“" + table + u"” is not a strings table’s name.");
    std::string bundle;
    if (HasParameter(event, keyInBundle)) {
        if (PathParameter(event, keyInBundle, bundle) != noErr)
            return Fail(reply, errAEWrongDataType, u"The bundle given is not a file.");
    } else {
        bundle = CurrentApplicationPath();
    }
    const std::string resources = ResourcesFolderOf(bundle);
    // Languages are tried in the order given, and the first table that holds the key wins; one
    // that cannot be read or lacks the key passes the search to the next language.
    for (const auto& language : PreferredLanguages()) {
        std::string bytes;
        if (Files::ReadBundleFile(bundle, resources + "/" + language + ".lproj/" + tableName + ".strings",
                                  Files::BundleFileLimits::kPropertyList, bytes)
            != noErr)
            continue;
        std::u16string found;
        if (FindString(DecodeStrings(bytes), key, found))
            return ReplyText(reply, found);
    }
    // Untranslated: the key itself.
    return ReplyText(reply, key);
}

}  // namespace

// Each code is eight characters, event class then event ID. InstallSystemHandlers stops at the
// first failure, so handlers listed before the failing one stay installed.
OSErr InstallSystemCommands()
{
    return InstallSystemHandlers({
        {"sysosigt", HandleSystemInfo},
        {"fndrgstl", HandleSystemAttribute},
        {"sysocpnt", HandleScriptingComponents},
        {"sysolocS", HandleLocalizedString},
    });
}

}  // namespace StandardAdditions
