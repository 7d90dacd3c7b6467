// osascript-host: compiles and runs an AppleScript file or -e text through the AppleScript
// component, prints the result, the pretty-printed source (-s) or stores the compiled
// script (-o).

#include "CarbonCore/TextEncodings.h"
#include "OSA/OSA.h"
#include "ScriptFile.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr OSType kAppleScriptSubtype = FOUR_CHAR_CODE("ascr");

enum ExitCode { kSuccess = 0, kScriptFailed = 1, kUsage = 2 };

const char kUsageText[] =
    "usage: osascript-host [-s] [-o FILE] (-e TEXT ... | SCRIPT-FILE)\n"
    "\n"
    "Compiles and runs an AppleScript and prints its result.\n"
    "  -e TEXT   a line of script; several -e make several lines\n"
    "  -s        print the compiled script's source instead of running it\n"
    "  -o FILE   store the compiled script in FILE instead of running it\n"
    "A SCRIPT-FILE is text (UTF-8, UTF-16 with a byte-order mark or Mac OS Roman) or a\n"
    "compiled script.\n";

struct Options {
    std::vector<std::string> lines;  // -e
    std::string scriptPath;
    std::string outputPath;          // -o
    bool printSource = false;        // -s
};

std::string Utf8(std::u16string_view text)
{
    std::string bytes;
    CarbonCore::EncodeText(text, kTextEncodingUTF8, bytes, CarbonCore::Unmappable::SubstituteLossByte);
    return bytes;
}

// Parses the arguments; false (with a message) when they are not usable.
bool ParseArguments(int argc, char** argv, Options& options, std::string& problem)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "-e" || argument == "-o") {
            if (i + 1 >= argc) {
                problem = "option " + argument + " needs an argument";
                return false;
            }
            (argument == "-e" ? options.lines.emplace_back() : options.outputPath) = argv[++i];
        } else if (argument == "-s") {
            options.printSource = true;
        } else if (argument.size() > 1 && argument[0] == '-') {
            problem = "unknown option " + argument;
            return false;
        } else if (options.scriptPath.empty()) {
            options.scriptPath = argument;
        } else {
            problem = "more than one script file given";
            return false;
        }
    }
    if (options.lines.empty() == options.scriptPath.empty()) {
        problem = options.lines.empty() ? "no script given" : "give either -e or a script file, not both";
        return false;
    }
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    bytes = buffer.str();
    return !in.bad();
}

// Writes beside the target first and renames over it, so a failed write leaves any
// earlier file as it was.
bool WriteWholeFile(const std::string& path, const std::string& bytes)
{
    const std::string temporary = path + ".tmp-" + std::to_string(getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out || !out.write(bytes.data(), std::streamsize(bytes.size())) || !out.flush()) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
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
    Host(ComponentInstance component, std::string name) : component_(component), name_(std::move(name)) {}
    ~Host()
    {
        if (script_)
            OSADispose(component_, script_);
    }

    bool compile(const std::u16string& source)
    {
        // A syntax error's range is in the text as given.
        source_ = source;
        Desc text;
        AECreateDesc(typeUnicodeText, source.data(), Size(source.size() * 2), &text.desc);
        if (!check(OSACompile(component_, &text.desc, kOSAModeNull, &script_), true))
            return false;
        takeComponentSource();
        return true;
    }

    bool load(const std::string& bytes)
    {
        Desc data;
        AECreateDesc(typeOSAGenericStorage, bytes.data(), Size(bytes.size()), &data.desc);
        if (!check(OSALoad(component_, &data.desc, kOSAModeNull, &script_), false))
            return false;
        takeComponentSource();
        return true;
    }

    bool printSource()
    {
        Desc text;
        if (!check(OSAGetSource(component_, script_, typeUnicodeText, &text.desc), false))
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
        if (!check(OSAStore(component_, script_, typeOSAGenericStorage, kOSAModeNull, &data.desc), false))
            return false;
        std::string bytes(std::size_t(AEGetDescDataSize(&data.desc)), '\0');
        AEGetDescData(&data.desc, bytes.data(), Size(bytes.size()));
        if (!WriteWholeFile(path, bytes)) {
            std::cerr << path << ": could not write the compiled script\n";
            return false;
        }
        return true;
    }

    bool run()
    {
        OSAID result = kOSANullScript;
        if (!check(OSAExecute(component_, script_, kOSANullScript, kOSAModeNull, &result), true))
            return false;
        if (result == kOSANullScript)
            return true;
        Desc text;
        const OSAError status = OSADisplay(component_, result, typeUnicodeText, kOSAModeNull, &text.desc);
        OSADispose(component_, result);
        if (!check(status, false))
            return false;
        std::cout << Utf8(TextOf(text.desc)) << '\n';
        return true;
    }

private:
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

    // Reports a failure as "file:line:column: message (number)"; the position when the
    // error has one and the script's text is at hand.
    bool check(OSAError status, bool sourceAtHand)
    {
        sourceAtHand = sourceAtHand && !source_.empty();
        if (status == noErr)
            return true;
        std::u16string message;
        long number = status;
        if (status == errOSAScriptError) {
            Desc errorNumber, errorText, errorRange;
            if (OSAScriptError(component_, kOSAErrorNumber, typeSInt32, &errorNumber.desc) == noErr)
                number = ReadLong(errorNumber.desc);
            if (OSAScriptError(component_, kOSAErrorMessage, typeUnicodeText, &errorText.desc) == noErr)
                message = TextOf(errorText.desc);
            SInt32 start = 0;
            if (sourceAtHand
                && OSAScriptError(component_, kOSAErrorRange, typeOSAErrorRange, &errorRange.desc) == noErr
                && AEGetKeyPtr(&errorRange.desc, keyOSASourceStart, typeSInt32, nullptr, &start, sizeof start, nullptr) == noErr) {
                const auto position = ScriptHost::PositionOfOffset(source_, std::size_t(std::max<SInt32>(start, 0)));
                std::cerr << name_ << ':' << position.line << ':' << position.column << ": " << Utf8(message) << " ("
                          << number << ")\n";
                return false;
            }
        } else {
            message = StatusMessage(status);
        }
        std::cerr << name_ << ": " << Utf8(message) << " (" << number << ")\n";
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
    std::u16string source_;
    OSAID script_ = kOSANullScript;
};

int RunHost(const Options& options)
{
    ScriptHost::ScriptFile file;
    std::string name = "-e";
    if (!options.scriptPath.empty()) {
        name = options.scriptPath;
        std::string bytes;
        if (!ReadWholeFile(options.scriptPath, bytes)) {
            std::cerr << name << ": could not read the file\n";
            return kUsage;
        }
        if (!ScriptHost::ReadScriptBytes(bytes, file)) {
            std::cerr << name << ": the text is not well-formed UTF-16\n";
            return kUsage;
        }
    } else {
        std::string joined;
        for (const auto& line : options.lines)
            joined += (joined.empty() ? "" : "\n") + line;
        file.text = ScriptHost::DecodeScriptText(joined);
    }

    ComponentInstance component = OpenDefaultComponent(kOSAComponentType, kAppleScriptSubtype);
    if (!component) {
        std::cerr << "osascript-host: the AppleScript component could not be opened (" << errOSACantOpenComponent
                  << ")\n";
        return kScriptFailed;
    }
    bool ok;
    {
        Host host(component, name);
        ok = file.compiled ? host.load(file.bytes) : host.compile(file.text);
        if (ok && options.printSource)
            ok = host.printSource();
        if (ok && !options.outputPath.empty())
            ok = host.store(options.outputPath);
        if (ok && !options.printSource && options.outputPath.empty())
            ok = host.run();
    }
    CloseComponent(component);
    return ok ? kSuccess : kScriptFailed;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc <= 1) {
        std::cout << kUsageText;
        return kSuccess;
    }
    Options options;
    std::string problem;
    if (!ParseArguments(argc, argv, options, problem)) {
        std::cerr << "osascript-host: " << problem << "\n" << kUsageText;
        return kUsage;
    }
    return RunHost(options);
}
