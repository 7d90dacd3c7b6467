/*
 * Finds a text by key, first in the localized string table and then in a built-in English array
 * that is searched from the top. Placeholders such as ^0 stay in the returned text, and the caller
 * fills them in.
 */
#include "languages/DictionaryLoaderTexts.h"

#include "MacToolboxLib/LocalizedString.h"

#include <cstring>

namespace {

// Keys are compared byte for byte, so the full stop that ends one of them is part of the key and
// callers must pass it too.
struct BuiltInText {
    const char* key;
    const char16_t* text;
};

// "^0" is the file's display name; the other placeholders are listed beside each message.
constexpr BuiltInText kBuiltInTexts[] = {
    {"LoadDictionary", u"Loading Dictionary"},
    {"LoadingAppDictionary", u"Loading the dictionary of \u201C^0\u201D\u2026"},
    {"ReadingAETEResource", u"Reading the terminology resource\u2026"},
    {"GettingTerminology", u"Getting the terminology\u2026"},
    {"ConvertingToSDEF", u"Converting the terminology\u2026"},
    {"ProcessingXInclude", u"Expanding the included files\u2026"},
    {"PreparingToDisplayDictionary", u"Preparing the dictionary\u2026"},
    {"CannotReadDictionaryError", u"Cannot Read Dictionary"},
    {"CannotReadDictionaryMessage",
     u"The dictionary of \u201C^0\u201D cannot be read: it holds no terminology."},
    {"CannotFindScriptingDefinitionError", u"Cannot Find Scripting Definition"},
    {"CannotFindScriptingDefinitionMessage.",
     u"The scripting definition file of \u201C^0\u201D cannot be opened."},
    {"ErrorReadingAETEError", u"Cannot Read Terminology"},
    // ^1: the error text of the code.
    {"ErrorReadingAETEMessage1", u"The terminology of \u201C^0\u201D cannot be read: ^1"},
    {"ErrorReadingAETEMessage2",
     u"The terminology of \u201C^0\u201D cannot be read because of an unexpected error."},
    {"ScriptingDescriptionDamagedError", u"Damaged Scripting Definition"},
    // ^1: the XML reader's message, ^2 its line, ^3 its column.
    {"ScriptingDescriptionDamagedXMLMessage",
     u"The scripting definition of \u201C^0\u201D is damaged: ^1 (line ^2, column ^3)."},
    {"ScriptingDescriptionDamagedUnknownMessage",
     u"The scripting definition of \u201C^0\u201D is damaged and cannot be read."},
    {"ScriptingDescriptionTooLargeMessage",
     u"The scripting definition of \u201C^0\u201D cannot be read: the files it includes add up to too much."},
    {"OK", u"OK"},
};

}  // namespace

TCLString DictionaryLoaderText(const char* key)
{
    const QString keyText = QString::fromLatin1(key);
    TCLString text = TCLLocalizedString(keyText, QStringLiteral("PellamKit"));
    // A text equal to its key counts as missing from the table. For "OK" a table entry "OK" is
    // therefore passed over too, but the built-in entry gives the same result.
    if (text != keyText.toStdU16String())
        return text;
    for (const BuiltInText& entry : kBuiltInTexts) {
        if (std::strcmp(entry.key, key) == 0)
            return entry.text;
    }
    // A key found in neither place comes back as the lookup left it, which here is the key itself,
    // so a mistyped key shows up on screen.
    return text;
}
