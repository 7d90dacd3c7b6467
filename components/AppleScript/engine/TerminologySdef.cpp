/*
 * Reads scripting definition XML with expat and adds its classes, properties, enumerators and
 * commands to a Terminology. The file entry point loads the bytes and hands them to the string
 * one, which checks the size and runs one SdefReader. Expat calls start and end as elements open
 * and close; context_ remembers what kind of element a synonym belongs to, and a command is
 * gathered in command_ until flushCommand hands it over with its synonyms. Terms go in as they are
 * met, so a failed parse can leave some of them behind.
 */
#include "engine/TerminologySdef.h"

#include "engine/UnicodeText.h"

#include "CarbonCore/MacErrors.h"
#include "Files/BundleFiles.h"

#include <expat.h>

#include <cstring>

namespace AppleScript {

namespace {

// sdef files are small; anything much larger is not one.
constexpr size_t kMaxSdefBytes = Files::BundleFileLimits::kScriptingDefinition;

// Serves one parse: refused_ is not reset, and the Terminology is held by reference and must
// outlive the reader.
class SdefReader {
public:
    explicit SdefReader(Terminology& terms) : terms_(terms) {}

    bool parse(std::string_view xml, std::string* error)
    {
        XML_Parser parser = XML_ParserCreate("UTF-8");
        if (!parser) {
            if (error)
                *error = "out of memory";
            return false;
        }
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &SdefReader::Start, &SdefReader::End);
        XML_SetDoctypeDeclHandler(parser, &SdefReader::Doctype, nullptr);
        parser_ = parser;
        bool ok = true;
        size_t offset = 0;
        // Fed in pieces: XML_Parse takes an int length.
        do {
            // Pieces are at most 1 MiB, so 2.5 MiB takes three calls, the third flagged as last.
            // Empty input still gets one call of length 0 with the flag set, which lets expat
            // report the missing root element.
            const size_t piece = std::min<size_t>(xml.size() - offset, 1 << 20);
            const bool last = offset + piece == xml.size();
            if (XML_Parse(parser, xml.data() + offset, int(piece), last) == XML_STATUS_ERROR) {
                ok = false;
                break;
            }
            offset += piece;
        } while (offset < xml.size());
        // The message and line number come from the parser, so they are taken before it is freed.
        // A refused document type is told apart by refused_, because expat itself would just
        // report an aborted parse.
        if (!ok && error) {
            *error = refused_ ? std::string("document type declarations are not accepted")
                              : std::string(XML_ErrorString(XML_GetErrorCode(parser)));
            *error += " (line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ")";
        }
        XML_ParserFree(parser);
        if (ok)
            flushCommand();
        return ok;
    }

private:
    static std::u16string Attribute(const XML_Char** attributes, const char* name)
    {
        // Expat passes names and values alternately, ended by a null. A missing attribute and an
        // empty one both come back as an empty string.
        for (int i = 0; attributes[i]; i += 2)
            if (std::strcmp(attributes[i], name) == 0)
                return FromUtf8(attributes[i + 1]);
        return {};
    }

    static bool IsYes(const std::u16string& value) { return FoldCase(value) == u"yes"; }

    static FourCharCode TypeCode(const std::u16string& type)
    {
        auto folded = FoldCase(type);
        if (folded == u"boolean")
            return FOUR_CHAR_CODE("bool");
        return 0;
    }

    void flushCommand()
    {
        if (inCommand_)
            terms_.addCommand(std::move(command_));
        // Synonyms wait until here so that each copy carries the complete parameter list,
        // including parameters declared after the synonym. They copy lastCommand_ because command_
        // has been moved from. Calling this again adds nothing, as the flag and the queue are
        // cleared.
        for (const auto& synonym : commandSynonyms_) {
            TermCommand copy = lastCommand_;
            copy.name = synonym;
            terms_.addCommand(std::move(copy));
        }
        commandSynonyms_.clear();
        inCommand_ = false;
        command_ = {};
    }

    void start(const char* element, const XML_Char** attributes)
    {
        const std::string name = element;
        const auto code = CodeFromText(Attribute(attributes, "code"));
        if (name == "command" || name == "event") {
            flushCommand();
            auto text = Attribute(attributes, "code");
            TermCommand command;
            command.name = Attribute(attributes, "name");
            auto eventClass = CodeFromText(text.substr(0, 4));
            // Eight characters split into class and ID: "aevtodoc" gives 'aevt' and 'odoc'. The
            // size test comes first because substr throws when the start lies beyond the end of
            // the text.
            auto eventID = text.size() == 8 ? CodeFromText(text.substr(4, 4)) : std::nullopt;
            // If a code or the name is missing, inCommand_ stays false and the parameters and
            // synonyms inside are skipped.
            if (eventClass && eventID && !command.name.empty()) {
                command.eventClass = *eventClass;
                command.eventID = *eventID;
                command.isEvent = name == "event";
                command_ = std::move(command);
                inCommand_ = true;
                lastCommand_ = command_;
            }
            context_ = Context::Command;
        } else if (name == "direct-parameter" && inCommand_) {
            command_.hasDirect = true;
            // An absent attribute means required, which overrides the struct's default of true.
            command_.directOptional = IsYes(Attribute(attributes, "optional"));
            lastCommand_ = command_;
        } else if (name == "parameter" && inCommand_) {
            TermParameter parameter;
            parameter.name = Attribute(attributes, "name");
            parameter.type = TypeCode(Attribute(attributes, "type"));
            parameter.optional = IsYes(Attribute(attributes, "optional"));
            // context_ changes only for a parameter that is kept, so a type nested in a dropped
            // one cannot alter the parameter before it.
            if (code && !parameter.name.empty()) {
                parameter.code = *code;
                command_.parameters.push_back(std::move(parameter));
                context_ = Context::Parameter;
            }
            lastCommand_ = command_;
        } else if (name == "type" && inCommand_ && context_ == Context::Parameter && !command_.parameters.empty()) {
            // One boolean among several nested types makes the parameter 'bool'; the other types
            // give 0 and leave the type alone.
            if (auto type = TypeCode(Attribute(attributes, "type")))
                command_.parameters.back().type = type;
            lastCommand_ = command_;
        } else if (name == "class" || name == "record-type" || name == "value-type") {
            flushCommand();
            context_ = Context::Class;
            if (code) {
                classCode_ = *code;
                terms_.addClass(Attribute(attributes, "name"), Attribute(attributes, "plural"), *code);
            } else {
                // Zero keeps a synonym without a code of its own from being added under the
                // previous class's code.
                classCode_ = 0;
            }
        } else if (name == "class-extension") {
            flushCommand();
            context_ = Context::Class;
            classCode_ = 0;
        } else if (name == "property") {
            if (code) {
                terms_.addProperty(Attribute(attributes, "name"), *code);
                propertyCode_ = *code;
                context_ = Context::Property;
            }
        } else if (name == "enumeration") {
            flushCommand();
            context_ = Context::Enumeration;
        } else if (name == "enumerator") {
            if (code) {
                terms_.addEnumerator(Attribute(attributes, "name"), *code);
                enumeratorCode_ = *code;
                context_ = Context::Enumerator;
            }
        } else if (name == "synonym") {
            synonym(attributes);
        } else if (name == "suite") {
            flushCommand();
            context_ = Context::None;
        }
    }

    // A synonym names its parent again; one with a code of its own names that code.
    void synonym(const XML_Char** attributes)
    {
        auto name = Attribute(attributes, "name");
        auto code = CodeFromText(Attribute(attributes, "code"));
        switch (context_) {
        case Context::Class:
            if ((code || classCode_) && !name.empty())
                terms_.addClass(name, Attribute(attributes, "plural"), code ? *code : classCode_);
            break;
        case Context::Property:
            if (!name.empty())
                terms_.addProperty(name, code ? *code : propertyCode_);
            break;
        case Context::Enumerator:
            if (!name.empty())
                terms_.addEnumerator(name, code ? *code : enumeratorCode_);
            break;
        case Context::Command:
            if (!name.empty() && inCommand_)
                commandSynonyms_.push_back(name);
            break;
        default:
            break;
        }
    }

    void end(const char* element)
    {
        // There is no stack of contexts: closing a nested element restores its parent's, so a
        // synonym after a property goes to the class. After a command context_ stays Command, but
        // inCommand_ is false and stray synonyms are dropped.
        const std::string name = element;
        if (name == "command" || name == "event")
            flushCommand();
        else if (name == "property")
            context_ = Context::Class;
        else if (name == "enumerator")
            context_ = Context::Enumeration;
        else if (name == "parameter")
            context_ = Context::Command;
        else if (name == "class" || name == "record-type" || name == "value-type" || name == "class-extension"
            || name == "enumeration")
            context_ = Context::None;
    }

    static void XMLCALL Start(void* data, const XML_Char* element, const XML_Char** attributes)
    {
        static_cast<SdefReader*>(data)->start(element, attributes);
    }
    static void XMLCALL End(void* data, const XML_Char* element) { static_cast<SdefReader*>(data)->end(element); }
    static void XMLCALL Doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int hasInternalSubset)
    {
        // An internal subset may declare entities; the usual external reference declares none
        // that this reader would load, so only the subset is refused.
        auto* reader = static_cast<SdefReader*>(data);
        if (hasInternalSubset) {
            reader->refused_ = true;
            // False makes the stop final: the running XML_Parse returns an error, and parse turns
            // refused_ into the message.
            XML_StopParser(reader->parser_, false);
        }
    }

    enum class Context { None, Command, Parameter, Class, Property, Enumeration, Enumerator };

    Terminology& terms_;
    // Set for Doctype's use and valid only while parse runs.
    XML_Parser parser_ = nullptr;
    bool refused_ = false;
    Context context_ = Context::None;
    bool inCommand_ = false;
    TermCommand command_;
    // Brought level with command_ after each change, for the synonyms in flushCommand.
    TermCommand lastCommand_;
    std::vector<std::u16string> commandSynonyms_;
    FourCharCode classCode_ = 0;
    FourCharCode propertyCode_ = 0;
    FourCharCode enumeratorCode_ = 0;
};

}  // namespace

bool ReadSdefTerminology(std::string_view xml, Terminology& terms, std::string* error)
{
    // Checked before parsing, so an oversized text adds no terms. The error pointer may be null.
    if (xml.size() > kMaxSdefBytes) {
        if (error)
            *error = "the file is too large to be a scripting definition";
        return false;
    }
    SdefReader reader(terms);
    return reader.parse(xml, error);
}

bool ReadSdefTerminologyFile(const std::string& path, Terminology& terms, std::string* error)
{
    // Never more than a scripting definition can be, and never from a FIFO or device.
    std::string contents;
    // A nonzero status is a failure. The too-large case gets the same wording as the check on the
    // text.
    if (const OSErr status = Files::ReadRegularFile(path, Files::BundleFileLimits::kScriptingDefinition, contents)) {
        if (error)
            *error = status == fsDataTooBigErr ? "the file is too large to be a scripting definition"
                                               : "cannot read " + path + " (error " + std::to_string(status) + ")";
        return false;
    }
    return ReadSdefTerminology(contents, terms, error);
}

}  // namespace AppleScript
