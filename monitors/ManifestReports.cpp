// The manifest's two reports, a text report for people and an XML document for programs. Both
// are files that users keep, so their bytes are fixed; both are UTF-8.

#include "monitors/Manifest.h"

#include "dictionary/SDEFEntryBase.h"
#include "languages/ApplicationModel.h"

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/TryOr.h"
#include "Files/FileHelpers.h"

#include <QString>

#include <cstdio>

namespace {

// Expects a code point up to 0x10FFFF that is not a surrogate; it checks neither, and
// ForEachCharacter supplies only such values. The first byte tells the length and each later byte
// carries six bits: U+00E9 becomes C3 A9.
void WriteUTF8(std::ostream& out, char32_t c)
{
    char bytes[4];
    int n = 0;
    if (c < 0x80) {
        bytes[n++] = char(c);
    } else if (c < 0x800) {
        bytes[n++] = char(0xC0 | (c >> 6));
        bytes[n++] = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        bytes[n++] = char(0xE0 | (c >> 12));
        bytes[n++] = char(0x80 | ((c >> 6) & 0x3F));
        bytes[n++] = char(0x80 | (c & 0x3F));
    } else {
        bytes[n++] = char(0xF0 | (c >> 18));
        bytes[n++] = char(0x80 | ((c >> 12) & 0x3F));
        bytes[n++] = char(0x80 | ((c >> 6) & 0x3F));
        bytes[n++] = char(0x80 | (c & 0x3F));
    }
    out.write(bytes, n);
}

constexpr char32_t kReplacement = 0xFFFD;

// Calls `write` with each character of the UTF-16 text; an unpaired surrogate is U+FFFD.
template <class Write>
void ForEachCharacter(const TCLString& text, Write write)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00
            && text[i + 1] <= 0xDFFF) {
            // Each half carries ten bits above an offset of 0x10000. For D83D DE00 that is 0x10000
            // + 0xF400 + 0x200, or U+1F600.
            write(char32_t(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00)));
            // Steps over the low half, which would otherwise come round again as an unpaired
            // surrogate and add a U+FFFD.
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            // Reached by a low half with no high one before it, and by a high half that ends the
            // text or has no low one after it.
            write(kReplacement);
        } else {
            write(char32_t(unit));
        }
    }
}

// A code as the text report shows it: its bytes, most significant first, up to a zero byte.
std::string CodeText(UInt32 code)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((code >> shift) & 0xFF);
        // 0x61620000 gives "ab", and a code of zero gives empty text. The hexadecimal form printed
        // beside it still shows the full value.
        if (c == 0)
            break;
        text += c;
    }
    return text;
}

std::string SuiteIDText(const AppleEventSpec& event)
{
    // The longest result is 56 characters, since each code text has at most four, so the buffer is
    // never cut short.
    char text[128];
    std::snprintf(text, sizeof text, "Suite ID: %s (0x%08x), Event ID: %s (0x%08x)",
                  CodeText(event.mEventClass).c_str(), unsigned(event.mEventClass),
                  CodeText(event.mEventID).c_str(), unsigned(event.mEventID));
    return text;
}

std::string HexCode(UInt32 code)
{
    // The result always has ten characters, padded with zeros: 42 becomes 0x0000002a.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", unsigned(code));
    return text;
}

// The name of the event's command in the dictionary; empty when it has none.
TCLString EventName(SDEFDictionary* dictionary, const AppleEventSpec& event)
{
    // A command the dictionary cannot be searched for goes without a name.
    return TryOr(TCLString(), [&] {
        // The name is copied out, so the caller's text does not depend on the dictionary staying
        // alive.
        const SDEFDictionary::EntryBase* entry = Manifest::FindCommand(dictionary, event);
        return entry ? entry->mName : TCLString();
    });
}

aux::smart_ptr<Dictionary> ApplicationDictionary(const CFileSpec& application)
{
    // Any failure gives a null dictionary, so one application that cannot be read does not stop
    // the report. The result is a counted reference that the caller must hold while it uses the
    // raw pointer.
    try {
        return gApplicationModel.GetDictionary(application, false, false);
    } catch (...) {
        return aux::smart_ptr<Dictionary>();
    }
}

TCLString FileName(const CFileSpec& file)
{
    TCLString name;
    // Only error codes thrown as long are absorbed, leaving a gap in the report instead of ending
    // it; other exceptions go on to the caller.
    try {
        file.GetName(name);
    } catch (long) {
    }
    return name;
}

std::string FilePath(const CFileSpec& file)
{
    // An error code yields an empty path, which the XML report writes as path="".
    try {
        return file.GetPath();
    } catch (long) {
        return std::string();
    }
}

bool IsValid(const CFileSpec& file)
{
    return FSRefValid(&file);
}

// A failed write leaves its mark in the stream's state and later writes do not clear it, so one
// test at the end covers the whole report.
void FailIfBad(const std::ostream& out)
{
    if (!out.good())
        throw long(ioErr);
}

// Only the value is escaped; the name goes out as it is, so it must already be a valid attribute
// name.
void WriteAttribute(std::ostream& out, const char* name, const TCLString& value)
{
    out << name << "=\"";
    WriteXMLEscaped(out, value);
    out << '"';
}

void WriteAttribute(std::ostream& out, const char* name, const std::string& utf8Value)
{
    // Decoded to UTF-16 so that paths pass through the same escaping as names. The text ends at
    // the first zero byte.
    WriteAttribute(out, name, QString::fromUtf8(utf8Value.c_str()).toStdU16String());
}

void WriteXMLEvents(std::ostream& out, SDEFDictionary* dictionary, const AppleEventSpecSet& events)
{
    // The set is sorted by class, then by ID, so the same events come out in the same order each
    // time.
    for (const AppleEventSpec& event : events) {
        out << "\t\t\t<event ";
        const TCLString name = EventName(dictionary, event);
        // An event with no name found gets no name attribute at all; the two codes are written in
        // either case and identify it.
        if (!name.empty()) {
            WriteAttribute(out, "name", name);
            out << ' ';
        }
        out << "suite_id=\"" << HexCode(event.mEventClass) << "\" event_id=\"" << HexCode(event.mEventID)
            << "\"/>\n";
    }
}

void WriteReportEvents(std::ostream& out, SDEFDictionary* dictionary, const AppleEventSpecSet& events)
{
    for (const AppleEventSpec& event : events) {
        out << "    ";
        const TCLString name = EventName(dictionary, event);
        // Here the codes stand in for a missing name and are not shown beside a found one, unlike
        // in the XML.
        if (name.empty())
            out << SuiteIDText(event);
        else
            out << name;
        out << "\n";
    }
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const TCLString& text)
{
    // The bytes go out through write(), so a field width or fill character set on the stream has
    // no effect on them.
    ForEachCharacter(text, [&](char32_t c) { WriteUTF8(out, c); });
    return out;
}

void WriteXMLEscaped(std::ostream& out, const TCLString& text)
{
    ForEachCharacter(text, [&](char32_t c) {
        switch (c) {
        // Each return leaves the lambda for this character only; without it the raw character
        // would follow its entity.
        case '"': out << "&quot;"; return;
        case '&': out << "&amp;"; return;
        case '\'': out << "&apos;"; return;
        case '<': out << "&lt;"; return;
        case '>': out << "&gt;"; return;
        default: break;
        }
        // Characters an XML document may not hold.
        const bool forbidden = (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF;
        // U+0001 becomes U+FFFD while a tab passes unchanged. Unpaired surrogates were already
        // replaced by ForEachCharacter, so they need no test here.
        WriteUTF8(out, forbidden ? kReplacement : c);
    });
}

void Manifest::WriteReport(std::ostream& out) const
{
    out << "Traceleaf Script Manifest\n" << "-------------------------------\n\n";
    // The file is known only after GenerateForFile; a manifest filled by Generate alone gets no
    // script line.
    if (IsValid(mFileSpec))
        out << "Script: " << FileName(mFileSpec) << "\n";

    out << "Applications Used:\n";
    if (mApplications.empty())
        out << "  none\n";
    for (const auto& [application, events] : mApplications) {
        out << "  " << FileName(application) << "\n";
        // An application with no events has nothing to name, so its dictionary is not asked for.
        // The local reference keeps the dictionary alive while the raw pointer is in use below.
        const aux::smart_ptr<Dictionary> dictionary = events.empty() ? aux::smart_ptr<Dictionary>()
                                                                     : ApplicationDictionary(application);
        WriteReportEvents(out, dictionary.get(), events);
    }

    out << "\n" << "Scripting Additions Used:\n";
    if (mScriptingAdditions.empty())
        out << "  none\n";
    for (const auto& [addition, events] : mScriptingAdditions) {
        // An addition's dictionary is the map's key, so it needs no lookup through the application
        // model.
        out << "  " << FileName(addition->GetFileSpec()) << "\n";
        WriteReportEvents(out, addition.get(), events);
    }

    out << "\n" << "Unknown Apple Events:\n";
    if (mUnknownEvents.empty())
        out << "  none\n";
    for (const AppleEventSpec& event : mUnknownEvents)
        out << "  " << SuiteIDText(event) << "\n";
    out << "\n";
    // Flushed before the test, so that a failure while writing buffered bytes shows in the
    // stream's state.
    out.flush();
    FailIfBad(out);
}

void Manifest::WriteXML(std::ostream& out) const
{
    // No encoding is declared, and XML then takes UTF-8 as its default, which matches the bytes
    // written here.
    out << "<?xml version=\"1.0\"?>\n";
    out << "<manifest\n";
    out << "\tcreator=\"Traceleaf\"\n";
    out << "\tversion=\"4.5\"";
    // The root tag is still open at this point, so name and path can be added as attributes or
    // left out before it is closed.
    if (IsValid(mFileSpec)) {
        out << "\n\t";
        WriteAttribute(out, "name", FileName(mFileSpec));
        out << "\n\t";
        WriteAttribute(out, "path", FilePath(mFileSpec));
    }
    out << ">\n";

    // A section with nothing in it is left out entirely, where the text report prints "none".
    if (!mApplications.empty()) {
        out << "\t<applications>\n";
        for (const auto& [application, events] : mApplications) {
            out << "\t\t<application ";
            WriteAttribute(out, "path", FilePath(application));
            out << ">\n\t\t\t";
            TCLString displayName;
            // The display name is preferred, with the file name as the fallback, so an application
            // that has lost its display name can still be recognized.
            try {
                displayName = application.GetDisplayName();
            } catch (long) {
                displayName = FileName(application);
            }
            WriteXMLEscaped(out, displayName);
            out << "\n";
            const aux::smart_ptr<Dictionary> dictionary = events.empty() ? aux::smart_ptr<Dictionary>()
                                                                         : ApplicationDictionary(application);
            WriteXMLEvents(out, dictionary.get(), events);
            out << "\t\t</application>\n";
        }
        out << "\t</applications>\n";
    }

    if (!mScriptingAdditions.empty()) {
        out << "\t<scripting_additions>\n";
        for (const auto& [addition, events] : mScriptingAdditions) {
            const CFileSpec file = addition->GetFileSpec();
            out << "\t\t<addition ";
            WriteAttribute(out, "path", FilePath(file));
            // The name follows the tag on the same line, whereas an application's name starts a
            // new one; programs should expect white space around both.
            out << ">\t\t\t";
            WriteXMLEscaped(out, FileName(file));
            out << "\n";
            WriteXMLEvents(out, addition.get(), events);
            out << "\t\t</addition>\n";
        }
        out << "\t</scripting_additions>\n";
    }

    if (!mUnknownEvents.empty()) {
        out << "\t<unknown_events>\n";
        // These events belong to no dictionary, so they are written with their codes alone and no
        // name is looked up.
        for (const AppleEventSpec& event : mUnknownEvents)
            out << "\t\t<event suite_id=\"" << HexCode(event.mEventClass) << "\" event_id=\""
                << HexCode(event.mEventID) << "\"/>\n";
        out << "\t</unknown_events>\n";
    }
    out << "</manifest>\n";
    out.flush();
    FailIfBad(out);
}
