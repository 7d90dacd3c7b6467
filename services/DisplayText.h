#pragma once
// Small helpers that turn values into the texts the user interface shows, or take texts
// apart: text ranges, elapsed times, coloured, truncated and result texts, bundle display
// names, URL parameters and descriptor type names.

#include "services/AttributedString.h"

#include "MacToolboxLib/TCLString.h"

#include <QColor>

#include <functional>
#include <map>
#include <string>

class CFileSpec;
class COSAComponent;

// A range of characters.
struct NSRange {
    long location;
    long length;
    bool operator==(const NSRange&) const = default;
};

// The range clamped to a text of textLength characters: a negative length counts as 0, a
// negative location is cut off (the length shrinking with it, never below 0), a location
// beyond the end gives the empty range at the end, and a range running past the end is cut
// at it. No combination of values overflows.
NSRange ClampRange(NSRange range, long textLength);

// "5.25s", "1:05.50", "1:02:05.500000".
QString FormatElapsedTime(float seconds);

AttributedString MakeColoredString(const QString& text, const QColor& colour);
// The text with a paragraph style that truncates it at the end of the line.
AttributedString MakeTruncatedString(const QString& text);
AttributedString MakeColoredTruncatedString(const QString& text, const QColor& colour);
// The text in the result font ("PrefBrowserFont", else the 11-point system font) and colour
// ("PrefEditorResultColor", else black), truncated at the end when asked.
AttributedString MakeResultString(const QString& text, bool truncate);

// Appends the bytes up to the terminating zero to `out`, each byte below "!" or above "z",
// and "%" and "&", as "%" and two lower-case hexadecimal digits.
void PercentEscape(const char* text, std::string& out);

// "CFBundleDisplayName" from the bundle's Info.plist, else the file's display name. Never
// throws.
TCLString GetBundleDisplayName(const CFileSpec& file);

// The parameters of a URL query ("name=value&...", cut at every "&"), names lower-cased,
// values decoded; a character reference to no Unicode character stays as text.
std::map<TCLString, TCLString> ParseURLParameters(const TCLString& query);

// The user-visible name of a descriptor type, as the scripting component words it; with
// withCode, followed by the code: "integer ('long')". Eight types have fixed names. Never
// throws: a name that cannot be had is empty.
TCLString GetDescTypeDisplayName(const COSAComponent* component, DescType type, bool withCode);

// How the scripting layer words a type (a type value displayed by the component). The OSA
// layer installs it; until then every name but the eight fixed ones is empty. Names found
// are cached for the rest of the process, empty ones included.
using DescTypeNameProvider = std::function<TCLString(const COSAComponent* component, DescType type)>;
void SetDescTypeNameProvider(DescTypeNameProvider provider);
