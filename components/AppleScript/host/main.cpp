// osascript-host: compiles and runs an AppleScript (a file, -e lines or standard input)
// through the AppleScript component with the arguments that follow the script, and prints
// the result; or prints the pretty-printed source (--print-source) or stores the compiled
// script (-o) without running it. What the script logs is written to standard error, one
// value a line, in the form the result is printed in.

#include "CarbonCore/TextEncodings.h"
#include "OSA/OSA.h"
#include "Files/AtomicWrite.h"
#include "Foundation/MainThread.h"
#include "ScriptFile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace {

constexpr OSType kAppleScriptSubtype = FOUR_CHAR_CODE("ascr");
// The AppleScript component's mode that lets a compile start an application whose terms only
// its running program can tell. Given only for a script that is to run, which starts its
// applications anyway; a script only printed or stored starts none.
constexpr SInt32 kStartApplicationsForTerms = 0x00000200;

enum ExitCode { kSuccess = 0, kScriptFailed = 1, kUsage = 2 };

const char kUsageText[] =
    "usage: osascript-host [-l LANGUAGE] [-s FLAGS] [--print-source] [-o FILE]\n"
    "                      [-e TEXT ... | SCRIPT-FILE | -] [ARGUMENT ...]\n"
    "\n"
    "Compiles and runs an AppleScript and prints its result. The arguments after the script\n"
    "reach its run handler (on run argv) as a list of text.\n"
    "  -e TEXT          a line of script; several -e make a script of several lines\n"
    "  -                read the script from standard input (also when no script is given)\n"
    "  -l LANGUAGE      the script's language: AppleScript\n"
    "  -s FLAGS         h: the result in human-readable form (the default)\n"
    "                   s: the result in source form, as a literal the compiler reads back\n"
    "                   e: script errors to standard error (the default)\n"
    "                   o: script errors to standard output\n"
    "  (values the script logs go to standard error, in the form -s gives the result)\n"
    "  --print-source   print the compiled script's source instead of running it\n"
    "  -o FILE          store the compiled script in FILE instead of running it\n"
    "A script only printed or stored starts no application: one whose terms only its running\n"
    "program can tell makes it fail with error -1744.\n"
    "A SCRIPT-FILE is any script Traceleaf saves: text, a compiled script (in its data or\n"
    "resource fork), a script bundle or an applet; a script on standard input is text (UTF-8,\n"
    "UTF-16 with a byte-order mark or Mac OS Roman) or a compiled script. The exit status is 0\n"
    "on success, 1 when the script fails and 2 when the arguments or the file cannot be used\n"
    "(a file that holds no script among them).\n";

struct Options {
    std::vector<std::string> lines;      // -e
    std::string scriptPath;              // "-" or none: standard input
    std::vector<std::string> arguments;  // after the script, for the run handler
    std::string outputPath;              // -o
    bool printSource = false;            // --print-source
    bool sourceForm = false;             // -s s
    bool errorsToOutput = false;         // -s o
};

std::string Utf8(std::u16string_view text)
{
    std::string bytes;
    CarbonCore::EncodeText(text, kTextEncodingUTF8, bytes, CarbonCore::Unmappable::SubstituteLossByte);
    return bytes;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// Parses the arguments; false (with a message) when they are not usable. Options come
// first; the first other argument is the script file (unless -e gave the script) and all
// after it are the script's arguments, whatever they look like.
bool ParseArguments(int argc, char** argv, Options& options, std::string& problem)
{
    int i = 1;
    for (; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--") {
            ++i;
            break;
        }
        if (argument == "--print-source") {
            options.printSource = true;
            continue;
        }
        if (argument.size() < 2 || argument[0] != '-')
            break;  // the script file, "-" or the first argument
        const char letter = argument[1];
        if (letter != 'e' && letter != 'o' && letter != 's' && letter != 'l') {
            problem = "unknown option " + argument;
            return false;
        }
        // The value follows the letter or is the next argument (-e TEXT, -eTEXT).
        std::string value;
        if (argument.size() > 2) {
            value = argument.substr(2);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            problem = "option " + argument + " needs an argument";
            return false;
        }
        switch (letter) {
        case 'e': options.lines.push_back(value); break;
        case 'o': options.outputPath = value; break;
        case 'l':
            if (!EqualIgnoringCase(value, "AppleScript")) {
                problem = "no scripting language called \"" + value + "\" (the language is AppleScript)";
                return false;
            }
            break;
        case 's':
            for (char flag : value) {
                switch (flag) {
                case 'h': options.sourceForm = false; break;
                case 's': options.sourceForm = true; break;
                case 'e': options.errorsToOutput = false; break;
                case 'o': options.errorsToOutput = true; break;
                default:
                    problem = std::string("unknown -s flag '") + flag + "' (use h, s, e or o)";
                    return false;
                }
            }
            break;
        }
    }
    if (options.lines.empty() && i < argc)
        options.scriptPath = argv[i++];
    for (; i < argc; ++i)
        options.arguments.emplace_back(argv[i]);
    return true;
}

bool ReadWholeStream(std::istream& in, std::string& bytes)
{
    std::ostringstream buffer;
    buffer << in.rdbuf();
    bytes = buffer.str();
    return !in.bad();
}

// Owns a descriptor for the length of a scope.
struct Desc {
    AEDesc desc;
    Desc() { AEInitializeDesc(&desc); }
    ~Desc() { AEDisposeDesc(&desc); }
    Desc(const Desc&) = delete;
    Desc& operator=(const Desc&) = delete;
};

std::u16string TextOf(const AEDesc& desc)
{
    std::u16string text(std::size_t(AEGetDescDataSize(&desc)) / 2, u'\0');
    if (!text.empty())
        AEGetDescData(&desc, text.data(), Size(text.size() * 2));
    return text;
}

// What a failure of the component that is no script error means to the user.
std::u16string StatusMessage(OSAError status)
{
    switch (status) {
    case errOSACorruptData: return u"The compiled script is damaged.";
    case errOSADataFormatObsolete: return u"The compiled script was stored in a format that is no longer read.";
    case errOSADataFormatTooNew: return u"The compiled script was stored by a newer version.";
    case errOSABadStorageType: return u"The data is no compiled script of this component.";
    case errOSASourceNotAvailable: return u"The script is run-only: its source is not available.";
    case errAECoercionFail: return u"The script text could not be read.";
    default: return u"The script component failed.";
    }
}

// One run of the host: the component instance and the script in it.
class Host {
public:
    Host(ComponentInstance component, std::string name, std::ostream& errors, bool sourceForm)
        : component_(component), name_(std::move(name)), errors_(errors), sourceForm_(sourceForm)
    {
        OSAGetSendProc(component_, &nextSendProc_, &nextSendRefCon_);
        OSASetSendProc(component_, &SendProc, this);
    }
    ~Host()
    {
        OSASetSendProc(component_, nextSendProc_, nextSendRefCon_);
        if (script_)
            OSADispose(component_, script_);
    }

    bool compile(const std::u16string& source, bool toRun)
    {
        // A syntax error's range is in the text as given.
        source_ = source;
        Desc text;
        AECreateDesc(typeUnicodeText, source.data(), Size(source.size() * 2), &text.desc);
        const SInt32 mode = toRun ? kStartApplicationsForTerms : kOSAModeNull;
        if (!check(OSACompile(component_, &text.desc, mode, &script_), true, "syntax error"))
            return false;
        takeComponentSource();
        return true;
    }

    bool load(const std::string& bytes)
    {
        Desc data;
        AECreateDesc(typeOSAGenericStorage, bytes.data(), Size(bytes.size()), &data.desc);
        if (!check(OSALoad(component_, &data.desc, kOSAModeNull, &script_), false, "execution error"))
            return false;
        takeComponentSource();
        return true;
    }

    bool printSource()
    {
        Desc text;
        if (!check(OSAGetSource(component_, script_, typeUnicodeText, &text.desc), false, "execution error"))
            return false;
        std::string out = Utf8(TextOf(text.desc));
        std::cout << out;
        if (out.empty() || out.back() != '\n')
            std::cout << '\n';
        return true;
    }

    bool store(const std::string& path)
    {
        Desc data;
        if (!check(OSAStore(component_, script_, typeOSAGenericStorage, kOSAModeNull, &data.desc), false, "execution error"))
            return false;
        std::string bytes(std::size_t(AEGetDescDataSize(&data.desc)), '\0');
        AEGetDescData(&data.desc, bytes.data(), Size(bytes.size()));
        if (Files::WriteFileAtomically(path, bytes) != noErr) {
            std::cerr << path << ": could not write the compiled script\n";
            return false;
        }
        return true;
    }

    // Runs the script: a plain run without arguments, otherwise a run event whose direct
    // parameter is the list of arguments (as text) for "on run argv".
    bool run(const std::vector<std::string>& arguments, bool sourceForm)
    {
        OSAID result = kOSANullScript;
        OSAError status;
        if (arguments.empty()) {
            status = OSAExecute(component_, script_, kOSANullScript, kOSAModeNull, &result);
        } else {
            Desc event, list;
            status = AECreateList(nullptr, 0, false, &list.desc);
            for (std::size_t i = 0; status == noErr && i < arguments.size(); ++i) {
                const std::u16string text = ScriptHost::DecodeScriptText(arguments[i]);
                status = AEPutPtr(&list.desc, 0, typeUnicodeText, text.data(), Size(text.size() * 2));
            }
            if (status == noErr)
                status = AECreateAppleEvent(kCoreEventClass, kAEOpenApplication, nullptr, kAutoGenerateReturnID,
                                            kAnyTransactionID, &event.desc);
            if (status == noErr)
                status = AEPutParamDesc(&event.desc, keyDirectObject, &list.desc);
            if (status == noErr)
                status = OSAExecuteEvent(component_, &event.desc, script_, kOSAModeNull, &result);
        }
        if (!check(status, true, "execution error"))
            return false;
        if (result == kOSANullScript)
            return true;
        Desc text;
        status = OSADisplay(component_, result, typeUnicodeText, sourceForm ? kOSAModeNull : kOSAModeDisplayForHumans,
                            &text.desc);
        OSADispose(component_, result);
        if (!check(status, false, "execution error"))
            return false;
        std::cout << Utf8(TextOf(text.desc)) << '\n';
        return true;
    }

private:
    // Events the script sends its own host: a log comment is written to standard error, the
    // start-log and stop-log commands change nothing here (comments are written either way);
    // every other event goes on as it would without this host.
    static OSErr SendProc(const AppleEvent* event, AppleEvent* reply, AESendMode mode, AESendPriority priority,
        SInt32 timeout, AEIdleUPP idle, AEFilterUPP filter, SRefCon refCon)
    {
        auto* host = static_cast<Host*>(refCon);
        const OSType eventClass = CodeAttribute(*event, keyEventClassAttr);
        const OSType eventID = CodeAttribute(*event, keyEventIDAttr);
        if (eventClass == FOUR_CHAR_CODE("ascr") && eventID == FOUR_CHAR_CODE("cmnt")) {
            host->writeLogged(*event);
            return noErr;
        }
        if (eventClass == FOUR_CHAR_CODE("ToyS") && (eventID == FOUR_CHAR_CODE("log1") || eventID == FOUR_CHAR_CODE("log0")))
            return noErr;
        if (host->nextSendProc_)
            return host->nextSendProc_(event, reply, mode, priority, timeout, idle, filter, host->nextSendRefCon_);
        return AESend(event, reply, mode, priority, timeout, idle, filter);
    }

    static OSType CodeAttribute(const AppleEvent& event, AEKeyword key)
    {
        OSType code = 0;
        AEGetAttributePtr(&event, key, typeType, nullptr, &code, sizeof code, nullptr);
        return code;
    }

    void writeLogged(const AppleEvent& event)
    {
        Desc value, text;
        OSAID id = kOSANullScript;
        std::u16string line;
        if (AEGetParamDesc(&event, keyDirectObject, typeWildCard, &value.desc) == noErr
            && OSACoerceFromDesc(component_, &value.desc, kOSAModeNull, &id) == noErr) {
            if (OSADisplay(component_, id, typeUnicodeText, sourceForm_ ? kOSAModeNull : kOSAModeDisplayForHumans,
                    &text.desc) == noErr)
                line = TextOf(text.desc);
            OSADispose(component_, id);
        }
        std::cerr << Utf8(line) << '\n' << std::flush;
    }

    // The ranges of a compiled script's run-time errors are in the source the component
    // shows for it (what -s prints): the same lines as the file, and the same columns
    // unless the file was typed otherwise. A run-only script has none.
    void takeComponentSource()
    {
        Desc text;
        source_.clear();
        if (OSAGetSource(component_, script_, typeUnicodeText, &text.desc) == noErr)
            source_ = TextOf(text.desc);
    }

    // Reports a failure as "file:line:column: KIND: message (number)" (KIND "syntax error"
    // or "execution error"), with the position when the error has one and the script's text
    // is at hand; a failure of the component itself as "file: message (number)".
    bool check(OSAError status, bool sourceAtHand, const char* kind)
    {
        sourceAtHand = sourceAtHand && !source_.empty();
        if (status == noErr)
            return true;
        if (status != errOSAScriptError) {
            errors_ << name_ << ": " << Utf8(StatusMessage(status)) << " (" << status << ")\n";
            return false;
        }
        std::u16string message;
        long number = status;
        Desc errorNumber, errorText, errorRange;
        if (OSAScriptError(component_, kOSAErrorNumber, typeSInt32, &errorNumber.desc) == noErr)
            number = ReadLong(errorNumber.desc);
        if (OSAScriptError(component_, kOSAErrorMessage, typeUnicodeText, &errorText.desc) == noErr)
            message = TextOf(errorText.desc);
        errors_ << name_ << ':';
        SInt32 start = 0;
        if (sourceAtHand
            && OSAScriptError(component_, kOSAErrorRange, typeOSAErrorRange, &errorRange.desc) == noErr
            && AEGetKeyPtr(&errorRange.desc, keyOSASourceStart, typeSInt32, nullptr, &start, sizeof start, nullptr) == noErr) {
            const auto position = ScriptHost::PositionOfOffset(source_, std::size_t(std::max<SInt32>(start, 0)));
            errors_ << position.line << ':' << position.column << ':';
        }
        errors_ << ' ' << kind << ": " << Utf8(message) << " (" << number << ")\n";
        return false;
    }

    static long ReadLong(const AEDesc& desc)
    {
        SInt32 value = 0;
        AEGetDescData(&desc, &value, sizeof value);
        return value;
    }

    ComponentInstance component_;
    std::string name_;
    std::ostream& errors_;
    std::u16string source_;
    OSAID script_ = kOSANullScript;
    bool sourceForm_ = false;
    OSASendUPP nextSendProc_ = nullptr;
    SRefCon nextSendRefCon_ = nullptr;
};

int RunHost(const Options& options)
{
    ScriptHost::ScriptFile file;
    std::string name = "-e";
    if (options.lines.empty()) {
        const bool fromInput = options.scriptPath.empty() || options.scriptPath == "-";
        name = fromInput ? "-" : options.scriptPath;
        if (fromInput) {
            std::string bytes;
            if (!ReadWholeStream(std::cin, bytes)) {
                std::cerr << name << ": could not read the standard input\n";
                return kUsage;
            }
            if (!ScriptHost::ReadScriptBytes(bytes, file)) {
                std::cerr << name << ": the text is not well-formed UTF-16\n";
                return kUsage;
            }
        } else {
            std::string problem;
            if (!ScriptHost::ReadScriptFile(options.scriptPath, file, problem)) {
                std::cerr << name << ": " << problem << "\n";
                return kUsage;
            }
        }
    } else {
        std::string joined;
        for (const auto& line : options.lines)
            joined += (joined.empty() ? "" : "\n") + line;
        file.text = ScriptHost::DecodeScriptText(joined);
    }

    std::ostream& errors = options.errorsToOutput ? std::cout : std::cerr;
    ComponentInstance component = OpenDefaultComponent(kOSAComponentType, kAppleScriptSubtype);
    if (!component) {
        errors << "osascript-host: the AppleScript component could not be opened (" << errOSACantOpenComponent
               << ")\n";
        return kScriptFailed;
    }
    bool ok;
    {
        Host host(component, name, errors, options.sourceForm);
        const bool toRun = !options.printSource && options.outputPath.empty();
        ok = file.compiled ? host.load(file.bytes) : host.compile(file.text, toRun);
        if (ok && options.printSource)
            ok = host.printSource();
        if (ok && !options.outputPath.empty())
            ok = host.store(options.outputPath);
        if (ok && toRun)
            ok = host.run(options.arguments, options.sourceForm);
    }
    CloseComponent(component);
    return ok ? kSuccess : kScriptFailed;
}

}  // namespace

int main(int argc, char** argv)
{
    // The script runs on this thread: let it recurse as deep as a script the program runs.
    Foundation::LetMainThreadStackGrowTo(32 * 1024 * 1024);
    Options options;
    std::string problem;
    if (!ParseArguments(argc, argv, options, problem)) {
        std::cerr << "osascript-host: " << problem << "\n" << kUsageText;
        return kUsage;
    }
    return RunHost(options);
}
