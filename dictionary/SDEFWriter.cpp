// The sdef writer: every entry writes itself back as sdef XML, for the dictionary pages and
// for export. The flags (XMLOutputFlags) choose the optional items; the pages use
// kXMLPageOutput.
//
// Documentation is written as the markup the reader copied from the dictionary's own
// documentation elements, unescaped. It comes from the application, so whatever shows the
// pages must treat it as untrusted markup and never run scripts from it.
//
// Sets the model keeps by object identity (referrers, elements, responders) are written in
// the order the entries were made, so the same dictionary always gives the same text.

#include "dictionary/SDEFWriter.h"

#include "dictionary/SDEFEntries.h"
#include "dictionary/MacRomanEncoding.h"

#include "CarbonCore/TextEncodings.h"
#include "MacToolboxLib/LineSplitting.h"

#include <algorithm>
#include <sstream>

namespace sdefwriter {

// Nothing is escaped here, so pass only markup that is complete as it stands. The text must end in
// a zero character. The cast to unsigned char keeps a byte above 0x7F from being sign-extended
// into a unit such as 0xFFE9.
void Put(XMLStream& out, const char* ascii)
{
    for (; *ascii != 0; ++ascii)
        out.put(char16_t(static_cast<unsigned char>(*ascii)));
}

// Writes the units unchanged, which suits element names and documentation markup. Any other text
// from the model has to go through WriteEscaped, or a "<" in it would open a tag.
void Put(XMLStream& out, const TCLString& text)
{
    out.write(text.data(), std::streamsize(text.size()));
}

// Works in runs: units that need no change are only counted, and written in one go when an entity,
// a dropped unit or the end is reached. For a<b the unit at index 1 flushes "a", "&lt;" follows,
// clean becomes 2, and the last flush writes "b".
void WriteEscaped(const TCLString& text, XMLStream& out)
{
    const std::size_t size = text.size();
    std::size_t clean = 0;   // start of the run not yet written
    auto flush = [&](std::size_t end) {
        // The run is empty when two special units stand side by side or the text begins or ends
        // with one.
        if (end > clean)
            out.write(text.data() + clean, std::streamsize(end - clean));
    };
    for (std::size_t i = 0; i < size; ++i) {
        const char16_t c = text[i];
        const char* entity = nullptr;
        bool drop = false;
        switch (c) {
        case u'"': entity = "&quot;"; break;
        case u'&': entity = "&amp;"; break;
        case u'\'': entity = "&apos;"; break;
        case u'<': entity = "&lt;"; break;
        case u'>': entity = "&gt;"; break;
        default:
            if (c < 0x20)
                drop = c != u'\t' && c != u'\n' && c != u'\r';
            else if (c == 0xFFFE || c == 0xFFFF)
                drop = true;
            else if (c >= 0xD800 && c < 0xDC00) {
                // Stepping over the low half here keeps the next round from taking it for an
                // unpaired one. clean is not moved, so both halves stay in the current run. The
                // test of i + 1 covers a high half at the very end of the text.
                if (i + 1 < size && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
                    ++i;   // a whole pair passes
                else
                    drop = true;
            } else if (c >= 0xDC00 && c < 0xE000) {
                // A low half that follows a high one was already skipped with it, so one that gets
                // here stands alone.
                drop = true;
            }
        }
        // The unit stays in the run and is written by a later flush.
        if (entity == nullptr && !drop)
            continue;
        // The run must go out before the entity, or the entity would land ahead of the text it
        // follows. A dropped unit flushes too, because the run cannot reach across it.
        flush(i);
        if (entity != nullptr)
            Put(out, entity);
        // The next run starts after the replaced or dropped unit, so the unit itself is never
        // copied.
        clean = i + 1;
    }
    // Writes what follows the last special unit, which is the whole text when there was none.
    flush(size);
}

void FormatCode(const TCLString& code, XMLStream& out)
{
    if (code.empty())
        return;
    // The table the reader turns code texts into codes with.
    const std::string bytes = QVX::XML::EncodeMacRoman(code);
    // Only bytes below 0x20 force the hexadecimal form, and 0x7F and above still count as text.
    // The test runs on the encoded bytes, not on the Unicode units, because those bytes are what
    // the digits must show.
    const bool printable = std::none_of(bytes.begin(), bytes.end(), [](char b) {
        return static_cast<unsigned char>(b) < 0x20;
    });
    // One low byte turns the whole code into digits, not just that byte: the bytes 01 41 give
    // 0x0141.
    if (printable) {
        WriteEscaped(code, out);
        return;
    }
    static const char kDigits[] = "0123456789abcdef";
    Put(out, "0x");
    for (char b : bytes) {
        // Where char is signed, a byte such as 0xE9 would be negative, and shifting it would give
        // an index outside kDigits.
        const auto byte = static_cast<unsigned char>(b);
        out.put(char16_t(kDigits[byte >> 4]));
        out.put(char16_t(kDigits[byte & 0xF]));
    }
}

void FormatCodeNumber(FourCharCode code, XMLStream& out)
{
    // Shifting puts the high byte first whatever the byte order of the machine, so 0x636F7265
    // gives "core". The length of 4 is passed explicitly because a code may hold zero bytes: the
    // number 1 becomes 00 00 00 01 and is written as 0x00000001.
    const char bytes[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    FormatCode(QVX::XML::DecodeMacRoman(std::string_view(bytes, 4)), out);
}

// Joins the words of the name without blanks, each word after the first with a capital. "container
// window id" splits into three words and gives "containerWindowID".
TCLString MakeIntercapsName(const SDEFDictionary::EntryBase& entry)
{
    std::vector<TCLString> words;
    SplitString(entry.mName, u" \t", words);
    if (words.size() < 2)
        return entry.mName;
    // The first word keeps its case and is not tested for "id", so "id file" gives "idFile".
    TCLString result = words[0];
    for (std::size_t i = 1; i < words.size(); ++i) {
        TCLString word = words[i];
        // Only the exact lower-case word matches. "Id" or "ID" falls through and is appended as it
        // is, since its first letter is already a capital.
        if (word == u"id") {
            result += u"ID";
            continue;
        }
        // Only the letters a to z are raised, so a word that begins with a digit or an accented
        // letter stays unchanged. The empty test guards the access to word[0].
        if (!word.empty() && word[0] >= u'a' && word[0] <= u'z')
            word[0] = char16_t(word[0] - u'a' + u'A');
        result += word;
    }
    return result;
}

}  // namespace sdefwriter

using namespace sdefwriter;

namespace {

using Dict = SDEFDictionary;

// A blank, the name, ="value" with the value escaped.
void Attribute(XMLStream& out, const char* name, const TCLString& value)
{
    // The name goes out unescaped and must be a valid attribute name. An empty value still writes
    // the attribute as name="", so callers that want it left out test for that first.
    out.put(u' ');
    Put(out, name);
    Put(out, "=\"");
    WriteEscaped(value, out);
    out.put(u'"');
}

// Gives "r", "w" or "rw", and an empty text when neither is set.
TCLString Access(bool readable, bool writable)
{
    TCLString access;
    if (readable)
        access += u'r';
    if (writable)
        access += u'w';
    return access;
}

// Entries of a set kept by identity, in the order they were made.
template <class Entry>
std::vector<Entry*> InCreationOrder(const std::set<Entry*>& entries)
{
    std::vector<Entry*> ordered(entries.begin(), entries.end());
    // The set is ordered by pointer, which can differ from run to run. Sorting by mID is what
    // makes the output repeatable.
    std::sort(ordered.begin(), ordered.end(),
              [](const Entry* a, const Entry* b) { return a->mID < b->mID; });
    return ordered;
}

// The "type" elements of a type list: single use first, then list use.
void WriteTypeReferences(
    Dict* dictionary, const std::vector<TCLString>& names,
    const std::map<TCLString, Dict::TypeRefOptions, Dict::CaseBlindLess>& types, XMLStream& out,
    UInt32 flags)
{
    // The vector gives the order and the map gives the use of each name. A name without an entry
    // in the map is skipped.
    for (const TCLString& name : names) {
        const auto options = types.find(name);
        if (options == types.end())
            continue;
        Dict::DataTypeEntry* type = dictionary->FindTypeByName(name);
        auto* asClass = dynamic_cast<Dict::ClassEntry*>(type);
        // A name that resolves is written in the spelling of the type's own entry, and an unknown
        // name is kept as it was given.
        const TCLString written = type != nullptr ? type->mName : name;
        auto write = [&](bool list) {
            Put(out, "<type");
            Attribute(out, "type", written);
            // asClass is null both for a type that is not a class and for a name that was not
            // found, so neither gets the class attributes.
            if ((flags & Dict::kXMLCrossReferences) && asClass != nullptr) {
                Attribute(out, "isClass", u"yes");
                const TCLString& plural = asClass->GetPluralOrDefault();
                if (!plural.empty())
                    Attribute(out, "plural", plural);
            }
            if (list)
                Attribute(out, "list", u"yes");
            Put(out, "/>");
        };
        // A type used both ways gives two elements, the second with list="yes". A type with
        // neither flag set writes nothing.
        if (options->second.mSingle)
            write(false);
        if (options->second.mList)
            write(true);
    }
}

// The index of a name is its bit number in mAccessorStyles, so the order must not change, and the
// loop that reads the table must keep the same count.
const char* const kAccessorStyleNames[] = {"name", "index", "id", "range", "relative", "test"};

}  // namespace

// --- Whole document and one element ----------------------------------------------------------

const TCLString& SDEFDictionary::EntryBase::GetXML() const
{
    // The text is built once and kept, so a change to the entry does not show in it while mXML is
    // filled. The wrapper element is written even around no entries, so a built text is never
    // empty and the test is reliable.
    if (!mXML.empty())
        return mXML;
    std::basic_ostringstream<char16_t> stream;
    Put(stream, "<?xml version=\"1.0\"?>\n<dictionary>\n");
    GenerateXML(stream, kXMLPageOutput);
    Put(stream, "</dictionary>\n");
    mXML = stream.str();
    return mXML;
}

// The order is fixed: WriteAttributes runs while the start tag is open and may write only
// attributes, and WriteContents runs after it is closed. The element name is fetched once so that
// both tags agree.
void SDEFDictionary::EntryBase::GenerateXML(XMLStream& out, UInt32 flags) const
{
    const TCLString element = GetXMLElement(flags);
    out.put(u'<');
    Put(out, element);
    WriteAttributes(out, flags);
    out.put(u'>');
    WriteContents(out, flags);
    Put(out, "</");
    Put(out, element);
    out.put(u'>');
}

// --- Attributes ------------------------------------------------------------------------------

void SDEFDictionary::EntryBase::WriteAttributes(XMLStream& out, UInt32 flags) const
{
    if (!mName.empty()) {
        Attribute(out, "name", mName);
        // The derived name is added beside the real one and does not replace it.
        if (flags & kXMLIntercapsName)
            Attribute(out, "intercapsName", MakeIntercapsName(*this));
    }
    if (!mDescription.empty() && !(flags & kXMLNoDescription))
        Attribute(out, "description", mDescription);
    // FormatCode escapes its own output. Passing its result through Attribute would escape it
    // twice and turn "&amp;" into "&amp;amp;".
    if (!mCode.empty()) {
        Put(out, " code=\"");
        FormatCode(mCode, out);
        out.put(u'"');
    }
    // kXMLAllHidden marks the entry as hidden; it does not leave anything out.
    if (mHidden || (flags & kXMLAllHidden))
        Attribute(out, "hidden", u"yes");
    if (mDictionary->IsScriptingAddition())
        Attribute(out, "osax", mDictionary->GetFileSpec().GetDisplayName());
}

void SDEFDictionary::ClassEntry::WriteAttributes(XMLStream& out, UInt32 flags) const
{
    EntryBase::WriteAttributes(out, flags);
    if (!mInherits.empty())
        Attribute(out, "inherits", mInherits);
    // Only the class's own plural is written here. References to the class and its elements use
    // GetPluralOrDefault, so a plural can appear there and be missing here.
    if (!mPlural.empty())
        Attribute(out, "plural", mPlural);
}

void SDEFDictionary::ValueTypeEntry::WriteAttributes(XMLStream& out, UInt32 flags) const
{
    EntryBase::WriteAttributes(out, flags);
    if (!mPlural.empty())
        Attribute(out, "plural", mPlural);
}

void SDEFDictionary::EnumerationEntry::WriteAttributes(XMLStream& out, UInt32 flags) const
{
    EntryBase::WriteAttributes(out, flags);
    // A negative count means that no inline value is written, while zero is a real value and gives
    // inline="0".
    if (mInlineCount >= 0 && !(flags & kXMLCompact))
        Attribute(out, "inline", ToTCLString(long(mInlineCount)));
}

void SDEFDictionary::CommandEntry::WriteAttributes(XMLStream& out, UInt32 flags) const
{
    EntryBase::WriteAttributes(out, flags);
    const SuiteEntry* suite = GetSuiteEntry();
    // The attribute is written even without a suite, and is then empty.
    Attribute(out, "suite", suite != nullptr ? suite->mName : TCLString());
}

void SDEFDictionary::EventEntry::WriteAttributes(XMLStream& out, UInt32 flags) const
{
    CommandEntry::WriteAttributes(out, flags);
    // Needs both the extension flag and the absence of the compact flag, so setting kXMLCompact
    // suppresses it even when extensions are asked for.
    if (GetTLWasCommand() && (flags & kXMLExtensions) && !(flags & kXMLCompact))
        Attribute(out, "tl-event", u"yes");
}

void SDEFDictionary::PropertyEntry::WriteAttributes(XMLStream& out, UInt32 flags) const
{
    EntryBase::WriteAttributes(out, flags);
    Attribute(out, "access", Access(mReadable, mWritable));
    // The owner may also be a record, and then no class is written. The cast gives null for a null
    // owner too, so the next line can use mOwner without a further test.
    if ((flags & kXMLCrossReferences) && dynamic_cast<const ClassEntry*>(mOwner) != nullptr)
        Attribute(out, "class", mOwner->mName);
}

void SDEFDictionary::ParameterEntry::WriteAttributes(XMLStream& out, UInt32 flags) const
{
    EntryBase::WriteAttributes(out, flags);
    if (mOptional)
        Attribute(out, "optional", u"yes");
}

// --- Contents --------------------------------------------------------------------------------

void SDEFDictionary::EntryBase::WriteContents(XMLStream& out, UInt32 flags) const
{
    for (const Synonym& synonym : GetSynonyms()) {
        Put(out, "<synonym");
        if (!synonym.mName.empty())
            Attribute(out, "name", synonym.mName);
        // A synonym may have only a name or only a code. Zero and 'null' both count as no code.
        if (synonym.mCode != 0 && synonym.mCode != FOUR_CHAR_CODE("null")) {
            Put(out, " code=\"");
            FormatCodeNumber(synonym.mCode, out);
            out.put(u'"');
        }
        Put(out, "/>");
    }
    if (flags & kXMLExtensions) {
        for (const TCLString& seeAlso : GetSeeAlsos()) {
            Put(out, "<tl-see-also");
            Attribute(out, "name", seeAlso);
            Put(out, "/>");
        }
    }
    if (!mDocumentation.empty() && !(flags & kXMLNoDocumentation))
        Put(out, mDocumentation);
}

void SDEFDictionary::TypedEntryBase::WriteContents(XMLStream& out, UInt32 flags) const
{
    // The type elements come ahead of the synonyms and documentation that the base writes.
    WriteTypeReferences(mDictionary, mTypeNames, mTypes, out, flags);
    EntryBase::WriteContents(out, flags);
}

void SDEFDictionary::DataTypeEntry::WriteContents(XMLStream& out, UInt32 flags) const
{
    EntryBase::WriteContents(out, flags);
    if (!(flags & kXMLCrossReferences))
        return;
    auto* self = const_cast<DataTypeEntry*>(this);
    for (const EntryBase* user : InCreationOrder(self->GetReferrers())) {
        Put(out, "<where-used");
        // The first matching kind decides the usage. The event test has to stay ahead of the
        // command test, because an event is also a command and would otherwise be labelled as one.
        // Parameters and properties are reported through their owner's name; the other kinds are
        // users under their own name.
        if (auto* direct = dynamic_cast<const DirectParameterEntry*>(user)) {
            Attribute(out, "usage", u"direct-parameter");
            Attribute(out, "user", direct->mOwner != nullptr ? direct->mOwner->mName : TCLString());
        } else if (auto* parameter = dynamic_cast<const ParameterEntry*>(user)) {
            Attribute(out, "name", parameter->mName);
            Attribute(out, "usage", u"parameter");
            Attribute(out, "user",
                      parameter->mOwner != nullptr ? parameter->mOwner->mName : TCLString());
        } else if (auto* property = dynamic_cast<const PropertyEntry*>(user)) {
            Attribute(out, "name", property->mName);
            Attribute(out, "usage", u"property");
            Attribute(out, "user",
                      property->mOwner != nullptr ? property->mOwner->mName : TCLString());
        } else if (dynamic_cast<const EventEntry*>(user) != nullptr) {
            Attribute(out, "usage", u"event");
            Attribute(out, "user", user->mName);
        } else if (dynamic_cast<const CommandEntry*>(user) != nullptr) {
            Attribute(out, "usage", u"command");
            Attribute(out, "user", user->mName);
        } else if (dynamic_cast<const ClassEntry*>(user) != nullptr) {
            Attribute(out, "usage", u"element");
            Attribute(out, "user", user->mName);
        }
        Put(out, "/>");
    }
}

void SDEFDictionary::RecordEntry::WriteContents(XMLStream& out, UInt32 flags) const
{
    DataTypeEntry::WriteContents(out, flags);
    // Properties keep the order of the list here, while a class sorts its properties by code.
    for (const PropertyEntry* property : mProperties)
        property->GenerateXML(out, flags);
}

void SDEFDictionary::EnumerationEntry::WriteContents(XMLStream& out, UInt32 flags) const
{
    DataTypeEntry::WriteContents(out, flags);
    for (const EnumeratorEntry* enumerator : mEnumerators)
        enumerator->GenerateXML(out, flags);
}

void SDEFDictionary::SuiteEntry::WriteContents(XMLStream& out, UInt32 flags) const
{
    EntryBase::WriteContents(out, flags);
    // No entry is left out for being hidden in any of these loops; the aggregates at the end do
    // filter. Hidden entries carry the hidden attribute instead.
    for (const auto& [name, command] : mCommands)
        command->GenerateXML(out, flags);
    for (const auto& [name, event] : mEvents)
        event->GenerateXML(out, flags);
    // A class another suite made first is written by that suite only.
    for (const auto& [name, entry] : mClasses) {
        if (entry->GetSuiteEntry() == this)
            entry->GenerateXML(out, flags);
    }
    for (const auto& [name, enumeration] : mEnumerations)
        enumeration->GenerateXML(out, flags);
    for (const auto& [name, record] : mRecords)
        record->GenerateXML(out, flags);
    for (const auto& [name, type] : mTypes)
        type->GenerateXML(out, flags);
}

void SDEFDictionary::CommandEntry::WriteContents(XMLStream& out, UInt32 flags) const
{
    EntryBase::WriteContents(out, flags);
    if (flags & kXMLCrossReferences) {
        // The other definitions of this name, up to the first hidden one.
        const auto& commands = mDictionary->GetCommands();
        // Entries of the same name are neighbours in this map, so the walk starts at the first of
        // them and ends at the first other name.
        for (auto it = commands.lower_bound(mName); it != commands.end(); ++it) {
            // This test comes before the one for hidden entries, so a hidden command steps over
            // itself and does not end its own list.
            if (it->second == this)
                continue;
            if (it->first != mName || it->second->mHidden)
                break;
            const SuiteEntry* suite = it->second->GetSuiteEntry();
            Put(out, "<other-definition");
            Attribute(out, "suite", suite != nullptr ? suite->mName : TCLString());
            Put(out, "/>");
        }
    }
    // Either part alone is enough for a result element. With only a description and
    // kXMLNoDescription set, the element is written empty.
    if (!mResultTypes.empty() || !mResultDescription.empty()) {
        Put(out, "<result");
        if (!mResultDescription.empty() && !(flags & kXMLNoDescription))
            Attribute(out, "description", mResultDescription);
        out.put(u'>');
        WriteTypeReferences(mDictionary, mResultTypeNames, mResultTypes, out, flags);
        Put(out, "</result>");
    }
    if (mDirectParameter != nullptr)
        mDirectParameter->GenerateXML(out, flags);
    for (const ParameterEntry* parameter : mParameters)
        parameter->GenerateXML(out, flags);
    if (flags & kXMLCrossReferences) {
        auto* self = const_cast<CommandEntry*>(this);
        for (const EntryBase* responder : InCreationOrder(self->GetRespondingClasses())) {
            Put(out, "<responder");
            Attribute(out, "name", responder->mName);
            Put(out, "/>");
        }
    }
}

void SDEFDictionary::ClassEntry::WriteContents(XMLStream& out, UInt32 flags) const
{
    auto* self = const_cast<ClassEntry*>(this);
    DataTypeEntry::WriteContents(out, flags);

    // Properties one per code, in ascending order of their codes (the own ones, or every
    // inherited one too).
    std::map<FourCharCode, PropertyEntry*> properties;
    if (flags & kXMLInherited) {
        properties = self->GetAllProperties();
    } else {
        // When two own properties share a code, the later one in the list replaces the earlier and
        // only that one is written.
        for (PropertyEntry* property : mProperties)
            properties[property->mAECode] = property;
    }
    for (const auto& [code, property] : properties)
        property->GenerateXML(out, flags);

    // Elements: the own ones (after the contents take-over), or every inherited one too.
    std::vector<ClassElement*> elements;
    if (flags & kXMLInherited) {
        const std::set<ClassElement*>& all = self->GetAllElements();
        elements.assign(all.begin(), all.end());
        // The place of an element in the list of its own class. The sort needs it because the set
        // holds pointers and has lost the order of declaration.
        auto position = [](const ClassElement* element) {
            const auto& list = element->mClass->mElements;
            return std::size_t(std::find(list.begin(), list.end(), element) - list.begin());
        };
        // Groups the elements by class, the class made first leading, and keeps the list order
        // within each. With classes of mID 3 and 7, all elements of 3 come before those of 7.
        std::sort(elements.begin(), elements.end(),
                  [&](const ClassElement* a, const ClassElement* b) {
                      if (a->mClass != b->mClass)
                          return a->mClass->mID < b->mClass->mID;
                      return position(a) < position(b);
                  });
    } else {
        elements = self->ExpandContents();
    }
    for (ClassElement* element : elements) {
        ClassEntry* type = element->GetClassEntry();
        // The extension tag is used only for an extension element, and kXMLPlainElements turns it
        // back into "element".
        const char* tag = !(flags & kXMLPlainElements) && element->mIsExtension ? "tl-element"
                                                                                : "element";
        out.put(u'<');
        Put(out, tag);
        // An element whose class cannot be found is still written, with the type text it was
        // declared with.
        Attribute(out, "type", type != nullptr ? type->mName : element->mType);
        if (!element->mDescription.empty() && !(flags & kXMLNoDescription))
            Attribute(out, "description", element->mDescription);
        if (type != nullptr && !type->GetPluralOrDefault().empty())
            Attribute(out, "plural", type->GetPluralOrDefault());
        // Any of the three is enough: the element's own flag, a hidden class behind it, or the
        // flag that marks everything.
        if (element->mHidden || (type != nullptr && type->mHidden) || (flags & kXMLAllHidden))
            Attribute(out, "hidden", u"yes");
        Attribute(out, "access", Access(element->mReadable, element->mWritable));
        if (flags & kXMLCrossReferences) {
            // The class highest up the chain that declares an element of the same type.
            ClassEntry* declaring = element->mClass;
            std::set<ClassEntry*> visited{declaring};
            // The walk starts at the class that holds the element, which need not be the one being
            // written. A match does not end it, so the last match, the highest, wins: if C
            // inherits B, B inherits A, and only A and C declare the type, the result is A. An
            // unknown parent ends the walk, and so does a class already visited, which stops a
            // circular chain.
            for (ClassEntry* current = element->mClass; !current->mInherits.empty();) {
                ClassEntry* next = mDictionary->FindClassByName(current->mInherits);
                if (next == nullptr || !visited.insert(next).second)
                    break;
                for (const ClassElement* own : next->mElements) {
                    if (own->mType == element->mType) {
                        declaring = next;
                        // Leaves only the search of this class; the walk up the chain goes on.
                        break;
                    }
                }
                current = next;
            }
            Attribute(out, "class", declaring->mName);
        }
        out.put(u'>');
        if (!(flags & kXMLCompact)) {
            // Zero stands for no stated styles and is read as all of them.
            const UInt32 styles = element->mAccessorStyles != 0 ? element->mAccessorStyles
                                                                : UInt32(ClassElement::kAllAccessors);
            TCLString style;
            // Names are joined in bit order. A value of 5 has bits 0 and 2 set and gives "name |
            // id".
            for (int bit = 0; bit < 6; ++bit) {
                if (!(styles & (1u << bit)))
                    continue;
                if (!style.empty())
                    style += u" | ";
                for (const char* c = kAccessorStyleNames[bit]; *c != 0; ++c)
                    style += char16_t(*c);
            }
            Put(out, "<accessor");
            Attribute(out, "style", style);
            Put(out, "/>");
        }
        Put(out, "</");
        Put(out, tag);
        out.put(u'>');
    }

    // Responds-to declarations, with the command's own XML inside under cross references.
    const std::vector<ClassRespondsTo*>& respondsTo =
        (flags & kXMLInherited) ? self->GetAllRespondsTo() : mRespondsToItems;
    for (ClassRespondsTo* item : respondsTo) {
        // Under cross references both kinds share the plain tag; the extension tag needs an
        // extension item and no cross references.
        const char* tag = (flags & kXMLCrossReferences) || !item->mIsExtension ? "responds-to"
                                                                               : "tl-responds-to";
        out.put(u'<');
        Put(out, tag);
        Attribute(out, "name", item->mName);
        if (item->mHidden)
            Attribute(out, "hidden", u"yes");
        EntryBase* command = item->GetCommand();
        if (flags & kXMLCrossReferences) {
            Attribute(out, "class", item->mClass->mName);
            // Only an event gives "no". A name that resolves to nothing also gives "yes", because
            // the cast of a null pointer is null.
            Attribute(out, "command",
                      dynamic_cast<EventEntry*>(command) != nullptr ? u"no" : u"yes");
        }
        // The tag has to be closed here, before the code below uses the command.
        if (command == nullptr) {
            Put(out, "/>");
            continue;
        }
        out.put(u'>');
        // The recursion ends here: a command lists its responding classes by name only and does
        // not write their contents.
        if (flags & kXMLCrossReferences)
            command->GenerateXML(out, flags);
        Put(out, "</");
        Put(out, tag);
        out.put(u'>');
    }

    if (flags & kXMLCrossReferences) {
        for (const TCLString& subclass : self->GetSubclassNames()) {
            Put(out, "<subclass");
            Attribute(out, "name", subclass);
            Put(out, "/>");
        }
    }
}

// --- Aggregates ------------------------------------------------------------------------------

template <class Map>
const TCLString& SDEFDictionary::AggrregateEntry<Map>::GetXML() const
{
    // The base adds the document wrapper and keeps the text, while GenerateXML below supplies the
    // entries.
    return EntryBase::GetXML();
}

template <class Map>
void SDEFDictionary::AggrregateEntry<Map>::GenerateXML(XMLStream& out, UInt32 flags) const
{
    // The setting is read when the text is made, so a text that GetXML already keeps still follows
    // the earlier setting. An aggregate has no element of its own; its entries follow one another
    // directly.
    const bool showHidden = mDictionary->ShowHiddenInBrowser();
    for (const auto& [name, entry] : *mEntries) {
        if (showHidden || !entry->mHidden)
            entry->GenerateXML(out, flags);
    }
}

// The template bodies above are visible only in this source file, so each map type in use needs
// its own line here. An aggregate over a new kind of map would not link without one.
template class SDEFDictionary::AggrregateEntry<SDEFDictionary::NameMultimap<SDEFDictionary::CommandEntry>>;
template class SDEFDictionary::AggrregateEntry<SDEFDictionary::NameMultimap<SDEFDictionary::EventEntry>>;
template class SDEFDictionary::AggrregateEntry<SDEFDictionary::NameMap<SDEFDictionary::ClassEntry>>;
template class SDEFDictionary::AggrregateEntry<SDEFDictionary::NameMap<SDEFDictionary::RecordEntry>>;
template class SDEFDictionary::AggrregateEntry<SDEFDictionary::NameMap<SDEFDictionary::ValueTypeEntry>>;
template class SDEFDictionary::AggrregateEntry<
    SDEFDictionary::NameMap<SDEFDictionary::EnumerationEntry>>;
