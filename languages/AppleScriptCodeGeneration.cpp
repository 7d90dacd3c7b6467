/*
 * Turns one dictionary command into AppleScript text, written straight to the output stream.
 * GenerateCode picks a call or a handler, and both build their variable names the same way:
 * TypeSuffix reduces a value's type map to a word and CamelCaseName makes a term fit to stand next
 * to it. An empty suffix means there is no value to name, so the writers leave out the variable
 * but keep the term. No state outlives a call; the type table and the empty map are constants.
 */
#include "languages/AppleScriptCodeGeneration.h"

#include "CarbonCore/FourCharCode.h"

#include <initializer_list>

namespace AppleScriptSource {

namespace {

// An initializer_list does not own its codes. They last as long as the table because the rows are
// initialised in place with static storage.
struct SuffixRow {
    std::initializer_list<FourCharCode> codes;
    const char16_t* single;
    const char16_t* list;
};

const SuffixRow kSuffixes[] = {
    {{FOUR_CHAR_CODE("furl"), FOUR_CHAR_CODE("alis"), FOUR_CHAR_CODE("file"), FOUR_CHAR_CODE("fsrf"),
      FOUR_CHAR_CODE("fss ")},
     u"File", u"FilesList"},
    {{FOUR_CHAR_CODE("doub"), FOUR_CHAR_CODE("fixd"), FOUR_CHAR_CODE("magn"), FOUR_CHAR_CODE("nmbr"),
      FOUR_CHAR_CODE("long"), FOUR_CHAR_CODE("sing"), FOUR_CHAR_CODE("shor")},
     u"Number", u"NumberList"},
    {{FOUR_CHAR_CODE("TEXT"), FOUR_CHAR_CODE("STXT"), FOUR_CHAR_CODE("itxt"), FOUR_CHAR_CODE("utf8"),
      FOUR_CHAR_CODE("utxt")},
     u"Text", u"TextList"},
    {{FOUR_CHAR_CODE("bool"), FOUR_CHAR_CODE("fals"), FOUR_CHAR_CODE("true")}, u"Boolean", u"BooleanList"},
    {{FOUR_CHAR_CODE("enum")}, u"Enum", u"EnumList"},
    {{FOUR_CHAR_CODE("ldt ")}, u"Date", u"DateList"},
    {{FOUR_CHAR_CODE("insl")}, u"InsertionLoc", u"insertionLocList"},
    {{FOUR_CHAR_CODE("obj ")}, u"Object", u"specifierList"},
};

// Static so that TypesOf can hand out a reference for a missing entry; a local map would be gone
// on return.
const TypeMap& NoTypes()
{
    static const TypeMap none;
    return none;
}

void WriteIndent(const char* indent, UTF16OutputStream& out)
{
    // A null indent writes nothing. The cast to unsigned char keeps a byte above 0x7F from being
    // sign-extended into a different unit where char is signed.
    for (const char* c = indent; c && *c; ++c)
        out.put(char16_t(static_cast<unsigned char>(*c)));
}

SDEFDictionary* DictionaryOf(const SDEFDictionary::CommandEntry* command)
{
    return command->mDictionary;
}

const TypeMap& TypesOf(const SDEFDictionary::TypedEntryBase* entry)
{
    return entry ? entry->GetTypes() : NoTypes();
}

}  // namespace

TCLString CamelCaseName(const TCLString& name, bool capitalizeFirst)
{
    TCLString result;
    bool capitalizeNext = capitalizeFirst;
    // A run of separators counts as one, and any other character uses up the pending capital even
    // if it has no upper case here: "add_ 2nd item" gives "add2ndItem".
    for (const char16_t c : name) {
        if (c == u' ' || c == u'\t' || c == u'_') {
            capitalizeNext = true;
            continue;
        }
        result += (capitalizeNext && c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
        capitalizeNext = false;
    }
    return result;
}

TCLString TypeSuffix(SDEFDictionary* dictionary, const TypeMap& types)
{
    if (types.empty())
        return {};
    // Several types give "Value" even when they are marked as lists; the list option counts only
    // for a single type.
    if (types.size() > 1)
        return u"Value";
    const auto& [name, options] = *types.begin();
    const SDEFDictionary::DataTypeEntry* type = dictionary ? dictionary->FindTypeByName(name) : nullptr;
    if (!type)
        return options.mList ? u"ValueList" : u"Value";
    const FourCharCode code = type->mAECode;
    if (code == 0 || code == FOUR_CHAR_CODE("null"))
        return {};
    for (const SuffixRow& row : kSuffixes) {
        for (const FourCharCode rowCode : row.codes) {
            if (rowCode == code)
                return options.mList ? row.list : row.single;
        }
    }
    // Codes outside the table fall back on the type's own term, so a list of "color table" gives
    // "ColorTableList".
    TCLString suffix = CamelCaseName(type->mName, true);
    if (options.mList)
        suffix += u"List";
    return suffix;
}

void GenerateCommandCall(const SDEFDictionary::CommandEntry* command, const char* indent,
                         UTF16OutputStream& out)
{
    SDEFDictionary* dictionary = DictionaryOf(command);
    bool placeholderWritten = false;   // only the first placeholder is selected on insertion
    // Writes the separating space itself, so callers must not add one. Only the first word gets
    // the select marks; later ones are written bare.
    auto writePlaceholder = [&](const TCLString& word) {
        out << u' ';
        if (!placeholderWritten)
            out << u"[[select:";
        out << word;
        if (!placeholderWritten)
            out << u"]]";
        placeholderWritten = true;
    };

    WriteIndent(indent, out);
    const TCLString result = TypeSuffix(dictionary, command->GetResultTypes());
    if (!result.empty()) {
        out << u"set [[select:result" << result << u"]] to ";
        // The result variable takes the selection, so every parameter placeholder after it is
        // plain.
        placeholderWritten = true;
    }
    out << command->mName;
    const SDEFDictionary::DirectParameterEntry* direct = command->mDirectParameter;
    if (direct) {
        const TCLString suffix = TypeSuffix(dictionary, TypesOf(direct));
        if (!suffix.empty())
            writePlaceholder(u"directParam" + suffix);
    }
    bool first = true;
    for (const SDEFDictionary::ParameterEntry* parameter : command->mParameters) {
        // Only a first parameter with no direct parameter before it stays on the command's line;
        // the rest follow a continuation sign. For "move" with a file, a "to" file and no result,
        // the output is "move [[select:directParamFile]] ¬", then a tabbed "to toFile".
        if (first && !direct) {
            out << u' ';
        } else {
            out << u" \u00AC\n";
            WriteIndent(indent, out);
            out << u'\t';
        }
        first = false;
        out << parameter->mName;
        const TCLString suffix = TypeSuffix(dictionary, TypesOf(parameter));
        if (!suffix.empty())
            writePlaceholder(CamelCaseName(parameter->mName, false) + suffix);
    }
    out << u'\n';
}

// Variables here start with "the" and carry no select marks, since the selection belongs to the
// body line. A text parameter "with data" becomes "with data theWithDataText".
void GenerateEventHandler(const SDEFDictionary::CommandEntry* command, const char* indent,
                          UTF16OutputStream& out)
{
    SDEFDictionary* dictionary = DictionaryOf(command);
    WriteIndent(indent, out);
    out << u"on " << command->mName;
    if (const SDEFDictionary::DirectParameterEntry* direct = command->mDirectParameter) {
        const TCLString suffix = TypeSuffix(dictionary, TypesOf(direct));
        if (!suffix.empty())
            out << u" the" << suffix;
    }
    for (const SDEFDictionary::ParameterEntry* parameter : command->mParameters) {
        out << u" \u00AC\n";
        WriteIndent(indent, out);
        out << u'\t' << parameter->mName;
        const TCLString suffix = TypeSuffix(dictionary, TypesOf(parameter));
        if (!suffix.empty())
            out << u" the" << CamelCaseName(parameter->mName, true) << suffix;
    }
    out << u'\n';
    if (!command->mParameters.empty())
        out << u'\n';

    auto bodyLine = [&](const char16_t* text) {
        WriteIndent(indent, out);
        out << u'\t' << text << u'\n';
    };
    if (command->HasResult()) {
        // The extra line feed leaves a blank line after the declaration, as bodyLine adds its own.
        bodyLine(u"local eventResult\n");
        bodyLine(u"[[selection:-- respond to event and set eventResult]]");
        bodyLine(u"return eventResult");
    } else {
        bodyLine(u"[[selection:-- respond to the event]]");
    }
    WriteIndent(indent, out);
    out << u"end " << command->mName << u'\n';
}

// The null check is made only here; both generators read the command at once and need a valid one.
void GenerateCode(const SDEFDictionary::CommandEntry* command, long flags, const char* indent,
                  UTF16OutputStream& out)
{
    if (!command)
        return;
    // Bit 0x10 is passed on by callers and changes nothing here.
    if (flags & kGenerateCommandCall)
        GenerateCommandCall(command, indent, out);
    else
        GenerateEventHandler(command, indent, out);
}

}  // namespace AppleScriptSource
