// Classic terminology to sdef in three walks over the data with AETEParser:
//   pass 1 collects the suites, classes and enumerations;
//   pass 2 names the enumerations (classic terminology gives them no names) and settles which
//          classes are mere value types;
//   pass 3 writes the document suite by suite, re-reading the remembered records.
// Texts are the terminology's own bytes (Mac OS Roman), compared byte by byte.

#include "dictionary/ConvertAeteToSdef.h"

#include "dictionary/AETEParser.h"
#include "dictionary/SDEFDictionary.h"

#include "MacToolboxLib/CAEDesc.h"

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacMemory.h"

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace {

// A property with this code is a marker: its type is the code of the class inherited from. It is
// not written out as a property.
constexpr FourCharCode kSuperclassProperty = 0x6340235E;   // 'c@#^'
// Another marker: with kFlagPlural set, it says that the class record holding it gives the plural
// name of its class.
constexpr FourCharCode kPluralProperty = 0x63402321;       // 'c@#!'
constexpr FourCharCode kKeyForms = FOUR_CHAR_CODE("kfrm");
constexpr FourCharCode kHiddenSuite = FOUR_CHAR_CODE("tpnm");
// Stands for "none" as superclass, reply type and direct parameter type.
constexpr FourCharCode kNull = FOUR_CHAR_CODE("null");

// Looked at only on the plural marker property; the other flags are tested on the records that
// pass 3 writes.
constexpr UInt16 kFlagPlural = 0x0001;
// Says that the type is the ID of an enumeration whose enumerators are themselves type codes.
constexpr UInt16 kFlagEnumeratedTypes = 0x0800;
constexpr UInt16 kFlagReadWrite = 0x1000;
constexpr UInt16 kFlagList = 0x4000;
constexpr UInt16 kFlagOptional = 0x8000;

// The length comes from the first byte and not from a terminator, so zero bytes inside the text
// are kept.
std::string Text(const unsigned char* pascal)
{
    return std::string(reinterpret_cast<const char*>(pascal + 1), pascal[0]);
}

// The handles of one conversion, released however it ends.
class HandleList {
public:
    HandleList() = default;
    // A copy would dispose of the same handles a second time.
    HandleList(const HandleList&) = delete;
    HandleList& operator=(const HandleList&) = delete;
    ~HandleList()
    {
        for (Handle handle : mHandles)
            DisposeHandle(handle);
    }

    // Every resource of the descriptor, lists walked item by item.
    void Collect(const AEDesc& descriptor)
    {
        const CAEDescReader reader(descriptor);
        if (reader.GetType() == typeAEList) {
            const long count = reader.CountItems();
            // Items of an Apple event list are numbered from 1, so the last index is the count
            // itself.
            for (long index = 1; index <= count; ++index) {
                CAEDesc item;
                // The wild card asks for the item in whatever type it has, without coercion.
                reader.GetItem(index, item, typeWildCard);
                // An item may be a list again. The recursion flattens nested lists and keeps their
                // order, which becomes the order of the suites in the document.
                Collect(item);
            }
            return;
        }
        if (!reader.HasData() || reader.GetType() == typeNull)
            return;
        // Room is made before the handle exists, so push_back cannot fail for lack of memory and
        // leak the fresh copy.
        mHandles.reserve(mHandles.size() + 1);
        Handle copy = reader.CopyHandle();
        if (copy != nullptr)
            mHandles.push_back(copy);
    }

    const std::vector<Handle>& Handles() const { return mHandles; }

private:
    std::vector<Handle> mHandles;
};

// Where a record starts. The handle is only borrowed from the HandleList, which must live longer
// than the location.
struct Location {
    Handle handle;
    long position;
};

// One suite as pass 1 met it. A code can have several locations, since a class may appear once
// under its singular and once under its plural name. The maps are ordered by code, so pass 3
// writes enumerations and classes in code order, not in the order of the terminology.
struct SuiteRecord {
    Handle handle;
    long position;
    std::map<FourCharCode, std::vector<Location>> classes;
    std::map<FourCharCode, std::vector<Location>> enumerations;
};

// What is known of one class code, merged from its records in all suites and resources. It counts
// as a value type until a property, an element, a plural name or an inheriting class shows
// otherwise.
struct ClassInfo {
    bool valueType = true;
    std::string name;
    std::string description;
    std::set<std::string> plurals;
    FourCharCode superclass = kNull;
};

// What the passes share for one conversion.
struct Tables {
    // In the order met, which is also the order written. Pass 3 keeps references into this vector,
    // so nothing may be added once writing has begun.
    std::vector<SuiteRecord> suites;
    std::map<FourCharCode, ClassInfo> classes;
    // Enumeration ID to its names, each with its description.
    std::map<FourCharCode, std::map<std::string, std::string>> enumerationNames;
};

// --- Pass 1 -----------------------------------------------------------------------------------

class Pass1Handler : public AETEParser::AETEHandlerBase {
public:
    // One handler serves one resource; the handle is stored with every location so that pass 3
    // knows which data to read again.
    Pass1Handler(Tables& tables, Handle handle) : mTables(tables), mHandle(handle) {}

    bool SuiteProc(AETEParser&, const AETEParser::SuiteRec& record, bool begin) override
    {
        if (begin) {
            mTables.suites.push_back(SuiteRecord{mHandle, record.position, {}, {}});
            // An index, unlike a pointer or reference, stays right when the vector grows and moves
            // its elements.
            mSuite = mTables.suites.size() - 1;
        } else {
            mSuite.reset();
        }
        return true;
    }

    bool ClassProc(AETEParser&, const AETEParser::ClassRec& record, bool begin) override
    {
        if (begin) {
            mPluralMark = false;
            // Keeps an entry made by an earlier record of the same class, so that the records add
            // to each other.
            mTables.classes.try_emplace(record.classID);
            mClass = record.classID;
            if (mSuite)
                mTables.suites[*mSuite].classes[record.classID].push_back({mHandle, record.position});
            return true;
        }
        // The name is settled at the end call because the plural mark sits among the properties,
        // which come after begin. For the records "document" and "documents", the second one
        // marked plural, the name becomes "document" and the plurals hold "documents".
        ClassInfo& info = mTables.classes[record.classID];
        const std::string name = Text(record.name);
        if (mPluralMark) {
            info.plurals.insert(name);
            info.valueType = false;
        } else {
            // The last record without the mark gives the name, also replacing a plural taken as a
            // stopgap below.
            info.name = name;
        }
        // Reached with an empty name when only plural records have been seen so far: the plural
        // form then serves as the name until a singular record comes.
        if (info.name.empty())
            info.name = name;
        // For descriptions the first one that is not empty wins.
        if (record.description[0] != 0 && info.description.empty())
            info.description = Text(record.description);
        mClass.reset();
        return true;
    }

    bool PropProc(AETEParser&, const AETEParser::PropRec& record) override
    {
        if (!mClass)
            return true;
        ClassInfo& info = mTables.classes[*mClass];
        // Any property counts here, the two markers included.
        info.valueType = false;
        // The first superclass stays, except that 'cobj' gives way to a later one: 'cobj' followed
        // by 'docu' leaves 'docu', and a third is then ignored. A class naming itself as its
        // superclass is passed over.
        if (record.propertyCode == kSuperclassProperty && record.type != *mClass
            && (info.superclass == kNull || info.superclass == FOUR_CHAR_CODE("cobj")))
            info.superclass = record.type;
        if (record.propertyCode == kPluralProperty && (record.flags & kFlagPlural))
            mPluralMark = true;
        return true;
    }

    bool ElemProc(AETEParser&, const AETEParser::ElementRec&, bool begin) override
    {
        if (begin && mClass)
            mTables.classes[*mClass].valueType = false;
        return true;
    }

    bool EnumProc(AETEParser&, const AETEParser::EnumRec& record, bool begin) override
    {
        // The enumeration of key forms is left out of the tables, so it gets neither a name nor an
        // entry in the document.
        if (!begin || record.enumerationID == kKeyForms)
            return true;
        if (mSuite) {
            mTables.suites[*mSuite].enumerations[record.enumerationID].push_back(
                {mHandle, record.position});
        }
        // The entry starts without names, but its presence is what tells pass 2 that this code is
        // an enumeration. Names from earlier resources are kept.
        mTables.enumerationNames.try_emplace(record.enumerationID);
        return true;
    }

private:
    Tables& mTables;
    Handle mHandle;
    std::optional<std::size_t> mSuite;
    std::optional<FourCharCode> mClass;
    bool mPluralMark = false;
};

// --- Pass 2 -----------------------------------------------------------------------------------

class Pass2Handler : public AETEParser::AETEHandlerBase {
public:
    // Needs the tables that pass 1 filled from the same resource. Each resource gets a new handler
    // and so an empty register, while the tables go on growing.
    explicit Pass2Handler(Tables& tables) : mTables(tables) {}

    bool ClassProc(AETEParser&, const AETEParser::ClassRec& record, bool begin) override
    {
        if (begin) {
            mContext = Text(record.name);
            return true;
        }
        // A class another class inherits from is a class, not a value type.
        for (const auto& [code, info] : mTables.classes) {
            // The scan covers the classes of this resource and of those before it. Pass 1 has
            // already entered this class, so the lookup by its ID adds nothing to the map being
            // walked.
            if (info.superclass == record.classID) {
                mTables.classes[record.classID].valueType = false;
                break;
            }
        }
        return true;
    }

    bool EventProc(AETEParser&, const AETEParser::EventRec& record, bool begin) override
    {
        const std::string name = Text(record.name);
        if (begin) {
            mContext = name;
            return true;
        }
        // If the reply of an event "open" is of an enumerated type, that enumeration gets the name
        // "open result"; for the direct parameter it would be "open options". These names carry
        // the event's name and bypass the register.
        auto reply = mTables.enumerationNames.find(record.replyType);
        if (reply != mTables.enumerationNames.end())
            reply->second[name + " result"] = Text(record.replyDescription);
        auto direct = mTables.enumerationNames.find(record.directParameterType);
        if (direct != mTables.enumerationNames.end())
            direct->second[name + " options"] = Text(record.directParameterDescription);
        return true;
    }

    bool PropProc(AETEParser&, const AETEParser::PropRec& record) override
    {
        NameEnumeration(record.type, Text(record.name), Text(record.description));
        return true;
    }

    bool ParamProc(AETEParser&, const AETEParser::ParamRec& record) override
    {
        NameEnumeration(record.type, Text(record.name), Text(record.description));
        return true;
    }

private:
    // A property or parameter of an enumerated type lends the enumeration its name.
    void NameEnumeration(FourCharCode type, std::string name, const std::string& description)
    {
        // Most types are not enumerations; only codes entered by pass 1 can take a name.
        auto names = mTables.enumerationNames.find(type);
        if (names == mTables.enumerationNames.end())
            return;
        for (const auto& [code, info] : mTables.classes) {
            // A type is written by name, so an enumeration called like a class could not be told
            // from it. With a class "color" present, a property "color" names its enumeration
            // "color enumeration".
            if (info.name == name)
                name += " enumeration";
        }
        auto registered = mRegister.find(name);
        // The same name for the same enumeration is no clash; only a different type forces a new
        // one.
        if (registered != mRegister.end() && registered->second != type) {
            // The class or event being read is put in front. If "mode" is taken and the context is
            // "window", "window mode" is tried first, then "window mode 2", "window mode 3" and so
            // on.
            const std::string base = mContext + " " + name;
            std::string candidate = base;
            for (unsigned long number = 2;; ++number) {
                auto taken = mRegister.find(candidate);
                // A candidate that this same enumeration already holds is used again, so repeated
                // clashes do not pile up numbered names.
                if (taken == mRegister.end() || taken->second == type)
                    break;
                candidate = base + " " + std::to_string(number);
            }
            name = candidate;
        }
        mRegister[name] = type;
        // A name met again keeps its place but takes the newest description.
        names->second[name] = description;
    }

    Tables& mTables;
    std::map<std::string, FourCharCode> mRegister;   // names given in this resource
    std::string mContext;                            // the class or event being read
};

// --- Pass 3 -----------------------------------------------------------------------------------

// Writes into the document: indentation, tags and attributes, codes and escaped texts.
class OutputHandler : public AETEParser::AETEHandlerBase {
public:
    explicit OutputHandler(std::ostream& out) : mOut(out) {}

protected:
    void Tabs(int count)
    {
        for (int i = 0; i < count; ++i)
            mOut.put('\t');
    }
    // Texts straight from the records keep their bytes from 0x80 up; texts from the tables
    // lose them. Both lose the bytes below 0x20.
    void Escaped(const std::string& text, bool fromTable)
    {
        for (char c : text) {
            // Plain char may be signed, which would make bytes from 0x80 up negative and fail the
            // range test below.
            const auto byte = static_cast<unsigned char>(c);
            switch (c) {
            case '"': mOut << "&quot;"; break;
            case '&': mOut << "&amp;"; break;
            case '\'': mOut << "&apos;"; break;
            case '<': mOut << "&lt;"; break;
            case '>': mOut << "&gt;"; break;
            default:
                if (byte >= 0x20 && (byte < 0x80 || !fromTable))
                    mOut.put(c);
            }
        }
    }
    void Code(FourCharCode code)
    {
        // Taken from the highest byte down, so the characters come out in reading order whatever
        // the machine's byte order.
        const unsigned char bytes[4] = {static_cast<unsigned char>(code >> 24),
                                        static_cast<unsigned char>(code >> 16),
                                        static_cast<unsigned char>(code >> 8),
                                        static_cast<unsigned char>(code)};
        // One byte below 0x20 is enough to turn the whole code into a number, since such bytes
        // would be dropped as text: the value 1 becomes 0x1, while 'TEXT' stays TEXT.
        if (bytes[0] < 0x20 || bytes[1] < 0x20 || bytes[2] < 0x20 || bytes[3] < 0x20) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%x", unsigned(code));
            mOut << hex;
            return;
        }
        // Passed as text from a record, so bytes from 0x80 up stay in the code.
        Escaped(std::string(reinterpret_cast<const char*>(bytes), 4), false);
    }
    void Attribute(const char* name, const std::string& value, bool fromTable)
    {
        mOut << ' ' << name << "=\"";
        Escaped(value, fromTable);
        mOut << '"';
    }
    void CodeAttribute(const char* name, FourCharCode code)
    {
        mOut << ' ' << name << "=\"";
        Code(code);
        mOut << '"';
    }

    std::ostream& mOut;
};

class Pass3Handler : public OutputHandler {
public:
    // Serves one suite. The suite is an element of the tables, so both must stay in place while
    // the handler is in use.
    Pass3Handler(std::ostream& out, Tables& tables, const SuiteRecord& suite)
        : OutputHandler(out), mTables(tables), mSuite(suite)
    {
    }

    bool SuiteProc(AETEParser&, const AETEParser::SuiteRec& record, bool begin) override
    {
        if (!begin) {
            Tabs(1);
            mOut << "</suite>\n";
            return true;
        }
        // Must be set before the first call of Hidden, because everything written for this suite
        // depends on it.
        mHidden = record.suiteCode == kHiddenSuite;
        Tabs(1);
        mOut << "<suite";
        Attribute("name", Text(record.name), false);
        CodeAttribute("code", record.suiteCode);
        if (record.description[0] != 0)
            Attribute("description", Text(record.description), false);
        Hidden();
        mOut << ">\n";
        // Enumerations and classes are written in full from inside the begin call, by separate
        // walks to their remembered positions. The suite's own walk then goes on and adds the
        // events after them.
        WriteEnumerations(record.suiteCode);
        WriteClasses(record.suiteCode);
        return true;
    }

    bool PropProc(AETEParser&, const AETEParser::PropRec& record) override
    {
        // The suite's own walk also reports every property, but only those met under WriteClasses
        // are written. The two marker properties have done their work in pass 1.
        if (!mWritingClass || record.propertyCode == kPluralProperty
            || record.propertyCode == kSuperclassProperty)
            return true;
        Tabs(3);
        mOut << "<property";
        Attribute("name", Text(record.name), false);
        CodeAttribute("code", record.propertyCode);
        Hidden();
        if (record.description[0] != 0)
            Attribute("description", Text(record.description), false);
        mOut << " access=\"" << ((record.flags & kFlagReadWrite) ? "rw" : "r") << "\">\n";
        TypeLinesOf(record.type, record.flags, 4);
        Tabs(3);
        mOut << "</property>\n";
        return true;
    }

    bool ElemProc(AETEParser&, const AETEParser::ElementRec& record, bool begin) override
    {
        if (!mWritingClass)
            return true;
        if (begin) {
            // The codes of the previous element must go, or they would show up in this one's
            // accessor.
            mKeyForms.clear();
            Tabs(3);
            mOut << "<element";
            TypeAttribute("type", record.elementClass);
            Hidden();
            mOut << ">\n";
            return true;
        }
        // The accessor waits for the end call because the key forms are reported after begin. They
        // come from a set, so each appears once and in code order: 'name' and 'indx' give "index |
        // name".
        Tabs(4);
        mOut << "<accessor style=\"";
        bool first = true;
        for (FourCharCode keyForm : mKeyForms) {
            if (!first)
                mOut << " | ";
            first = false;
            mOut << KeyFormStyle(keyForm);
        }
        mOut << "\"/>\n";
        Tabs(3);
        mOut << "</element>\n";
        return true;
    }

    bool KeyFormProc(AETEParser&, const AETEParser::KeyFormRec& record) override
    {
        if (mWritingClass)
            mKeyForms.insert(record.keyForm);
        return true;
    }

    bool EventProc(AETEParser&, const AETEParser::EventRec& record, bool begin) override
    {
        // Worked out afresh for begin and end. Both calls get the same record, so the closing tag
        // matches the opening one.
        const char* tag = SDEFDictionary::IsHandlerEvent(record.eventClass, record.eventID) ? "event" : "command";
        Tabs(2);
        if (!begin) {
            mOut << "</" << tag << ">\n";
            return true;
        }
        mOut << '<' << tag;
        Attribute("name", Text(record.name), false);
        // Class and ID are joined in one attribute, which CodeAttribute cannot do: 'aevt' and
        // 'odoc' give "aevtodoc".
        mOut << " code=\"";
        Code(record.eventClass);
        Code(record.eventID);
        mOut << '"';
        if (record.description[0] != 0)
            Attribute("description", Text(record.description), false);
        Hidden();
        mOut << ">\n";
        // Both 'null' and zero mean that there is no reply, and then no result is written. The
        // direct parameter below follows the same rule.
        if (record.replyType != kNull && record.replyType != 0) {
            Tabs(3);
            mOut << "<result";
            if (record.replyDescription[0] != 0)
                Attribute("description", Text(record.replyDescription), false);
            mOut << ">\n";
            TypeLinesOf(record.replyType, record.replyFlags, 4);
            Tabs(3);
            mOut << "</result>\n";
        }
        if (record.directParameterType != kNull && record.directParameterType != 0) {
            Tabs(3);
            mOut << "<direct-parameter";
            if (record.directParameterDescription[0] != 0)
                Attribute("description", Text(record.directParameterDescription), false);
            if (record.directParameterFlags & kFlagOptional)
                mOut << " optional=\"yes\"";
            mOut << ">\n";
            TypeLinesOf(record.directParameterType, record.directParameterFlags, 4);
            Tabs(3);
            mOut << "</direct-parameter>\n";
        }
        return true;
    }

    bool ParamProc(AETEParser&, const AETEParser::ParamRec& record) override
    {
        // Needs no test of mWritingClass: parameters occur only inside events, and the walks for
        // classes never meet an event.
        Tabs(3);
        mOut << "<parameter";
        Attribute("name", Text(record.name), false);
        CodeAttribute("code", record.keyword);
        if (record.description[0] != 0)
            Attribute("description", Text(record.description), false);
        if (record.flags & kFlagOptional)
            mOut << " optional=\"yes\"";
        mOut << ">\n";
        TypeLinesOf(record.type, record.flags, 4);
        Tabs(3);
        mOut << "</parameter>\n";
        return true;
    }

private:
    // Writes the enumerators of one enumeration record.
    class EnumHandler : public OutputHandler {
    public:
        using OutputHandler::OutputHandler;
        bool EnumrProc(AETEParser&, const AETEParser::EnumrRec& record) override
        {
            Tabs(3);
            mOut << "<enumerator";
            Attribute("name", Text(record.name), false);
            CodeAttribute("code", record.enumeratorCode);
            if (record.description[0] != 0)
                Attribute("description", Text(record.description), false);
            mOut << "/>\n";
            return true;
        }
    };

    // Collects the enumerator codes of an enumeration whose enumerators are type codes.
    class TypeEnumHandler : public AETEParser::AETEHandlerBase {
    public:
        // Goes on adding over several walks, so one collector can merge records from many suites.
        // The set drops duplicates and orders the codes.
        bool EnumrProc(AETEParser&, const AETEParser::EnumrRec& record) override
        {
            mCodes.insert(record.enumeratorCode);
            return true;
        }
        std::set<FourCharCode> mCodes;
    };

    static const char* KeyFormStyle(FourCharCode keyForm)
    {
        switch (keyForm) {
        case FOUR_CHAR_CODE("ID  "): return "id";
        case FOUR_CHAR_CODE("indx"): return "index";
        case FOUR_CHAR_CODE("name"): return "name";
        case FOUR_CHAR_CODE("rang"): return "range";
        case FOUR_CHAR_CODE("rele"): return "relative";
        case FOUR_CHAR_CODE("test"): return "test";
        default: return "";
        }
    }

    void Hidden()
    {
        if (mHidden)
            mOut << " hidden=\"yes\"";
    }

    // A class's name when the terminology defines it, else the code.
    void TypeAttribute(const char* name, FourCharCode code)
    {
        auto found = mTables.classes.find(code);
        if (found != mTables.classes.end())
            Attribute(name, found->second.name, true);
        else
            CodeAttribute(name, code);
    }

    void WriteEnumerations(FourCharCode suiteCode)
    {
        for (const auto& [id, locations] : mSuite.enumerations) {
            if (id == kKeyForms)
                continue;
            // Pass 1 made an entry for every enumeration it stored in a suite, so this finds one,
            // though perhaps without names.
            const std::map<std::string, std::string>& names = mTables.enumerationNames[id];
            Tabs(2);
            mOut << "<enumeration";
            // No property, parameter, reply or direct parameter used this enumeration. Its code
            // then stands in for the name, and it is hidden whatever its suite says.
            if (names.empty()) {
                CodeAttribute("name", id);
                CodeAttribute("code", id);
                mOut << " hidden=\"yes\"";
            } else {
                // The map is ordered by bytes, so the first name in that order is the main one: of
                // "saving" and "open result" it is "open result". TypeLines picks the same one,
                // which keeps references and definition in step.
                Attribute("name", names.begin()->first, true);
                CodeAttribute("code", id);
                Attribute("description", names.begin()->second, true);
                Hidden();
            }
            mOut << ">\n";
            // All names after the first become synonyms.
            for (auto name = names.begin(); name != names.end(); ++name) {
                if (name == names.begin())
                    continue;
                Tabs(3);
                mOut << "<synonym";
                Attribute("name", name->first, true);
                // A description that only repeats the main one is left out.
                if (!name->second.empty() && name->second != names.begin()->second)
                    Attribute("description", name->second, true);
                mOut << "/>\n";
            }
            // All records of this ID in the suite put their enumerators into the one element.
            for (const Location& location : locations) {
                EnumHandler enumerators(mOut);
                AETEParser parser(&enumerators);
                // The parser moves the offset it is given, so it gets a copy and the remembered
                // position stays as it was.
                long offset = location.position;
                parser.ParseEnumeration(location.handle, offset, suiteCode);
            }
            Tabs(2);
            mOut << "</enumeration>\n";
        }
    }

    void WriteClasses(FourCharCode suiteCode)
    {
        for (const auto& [id, locations] : mSuite.classes) {
            const ClassInfo& info = mTables.classes[id];
            Tabs(2);
            // No property or element was seen for such a class, so there is nothing to nest and
            // the tag is closed at once.
            if (info.valueType) {
                mOut << "<value-type";
                Attribute("name", info.name, true);
                CodeAttribute("code", id);
                if (!info.description.empty())
                    Attribute("description", info.description, true);
                Hidden();
                mOut << "/>\n";
                continue;
            }
            mOut << "<class";
            Attribute("name", info.name, true);
            CodeAttribute("code", id);
            // Several plural names are joined in byte order into one attribute, with " | " between
            // them.
            if (!info.plurals.empty()) {
                std::string plural;
                for (const std::string& name : info.plurals)
                    plural += (plural.empty() ? "" : " | ") + name;
                Attribute("plural", plural, true);
            }
            if (info.superclass != kNull)
                TypeAttribute("inherits", info.superclass);
            if (!info.description.empty())
                Attribute("description", info.description, true);
            Hidden();
            mOut << ">\n";
            // Lets the property, element and key form calls write. It is on only during these
            // inner walks.
            mWritingClass = true;
            for (const Location& location : locations) {
                // The handler itself is used again for the inner walk. It does not override
                // ClassProc, so the begin and end calls for the class write nothing and the tags
                // come from here.
                AETEParser parser(this);
                long offset = location.position;
                parser.ParseClass(location.handle, offset, suiteCode);
            }
            // Must be off before the suite's own walk resumes: that walk meets the same classes
            // again and would write their properties a second time, outside any class.
            mWritingClass = false;
            Tabs(2);
            mOut << "</class>\n";
        }
    }

    // The type lines of one property, parameter, result or direct parameter.
    void TypeLinesOf(FourCharCode type, UInt16 flags, int indent)
    {
        // Emptied only here, at the start of a list. TypeLines and WriteEnumeratedTypes call each
        // other and must keep what is already marked.
        mExpanded.clear();
        TypeLines(type, flags, indent);
    }

    void TypeLine(int indent, const char* type, bool list)
    {
        Tabs(indent);
        // Written without escaping, so only fixed names free of markup characters may be passed.
        mOut << "<type type=\"" << type << '"';
        if (list)
            mOut << " list=\"yes\"";
        mOut << "/>\n";
    }

    void TypeLines(FourCharCode type, UInt16 flags, int indent)
    {
        const bool list = flags & kFlagList;
        auto lines = [&](std::initializer_list<const char*> types) {
            for (const char* name : types)
                TypeLine(indent, name, list);
        };
        // The fixed codes come first and win over everything below: a terminology that defines its
        // own class 'TEXT' still gets "string" here, even with kFlagEnumeratedTypes set.
        switch (type) {
        case 0:
        case FOUR_CHAR_CODE("****"):
        case FOUR_CHAR_CODE("????"): lines({"anything"}); return;
        case FOUR_CHAR_CODE("TEXT"): lines({"string"}); return;
        // Codes that stand for a choice of types give one line for each type.
        case FOUR_CHAR_CODE("ns  "): lines({"number", "string"}); return;
        case FOUR_CHAR_CODE("nd  "): lines({"number", "date"}); return;
        case FOUR_CHAR_CODE("nds "): lines({"number", "date", "string"}); return;
        case FOUR_CHAR_CODE("sf  "): lines({"alias", "string"}); return;
        case FOUR_CHAR_CODE("file"):
        case FOUR_CHAR_CODE("fsrf"):
        case FOUR_CHAR_CODE("fss "):
        case FOUR_CHAR_CODE("furl"):
        case FOUR_CHAR_CODE("aprl"):
        case FOUR_CHAR_CODE("sign"): lines({"file"}); return;
        case FOUR_CHAR_CODE("list"): lines({list ? "list of any" : "list"}); return;
        case FOUR_CHAR_CODE("ls  "):
        case FOUR_CHAR_CODE("lr  "):
        // These offer a list or a single item, and the first line is always marked as a list.
        // Without the list flag, 'ls  ' gives list and string, 'lr  ' list and record, 'lrs ' all
        // three.
        case FOUR_CHAR_CODE("lrs "): {
            if (list)
                TypeLine(indent, "list of any", true);
            else
                TypeLine(indent, "list", true);
            if (type != FOUR_CHAR_CODE("ls  "))
                TypeLine(indent, "record", list);
            if (type != FOUR_CHAR_CODE("lr  "))
                TypeLine(indent, "string", list);
            return;
        }
        default:
            break;
        }
        // Has to come before the lookup of names, which would otherwise write the enumeration
        // itself instead of the types it stands for.
        if (flags & kFlagEnumeratedTypes) {
            WriteEnumeratedTypes(type, flags, indent);
            return;
        }
        Tabs(indent);
        mOut << "<type";
        auto cls = mTables.classes.find(type);
        auto names = mTables.enumerationNames.find(type);
        // A class goes before an enumeration of the same code; a code that is neither, or an
        // enumeration without names, is written as it is.
        if (cls != mTables.classes.end())
            Attribute("type", cls->second.name, true);
        else if (names != mTables.enumerationNames.end() && !names->second.empty())
            Attribute("type", names->second.begin()->first, true);
        else
            CodeAttribute("type", type);
        if (list)
            mOut << " list=\"yes\"";
        mOut << "/>\n";
    }

    // An enumeration whose enumerators are type codes stands for those types. Within one
    // type list each such enumeration is expanded once: met again (in a cycle, or through
    // two enumerations that share it) it is written as its code, so the output stays as
    // large as the terminology at most.
    void WriteEnumeratedTypes(FourCharCode type, UInt16 flags, int indent)
    {
        TypeEnumHandler collector;
        bool found = false;
        // The enumeration may be defined in another suite than the one being written, so all are
        // searched and their records merged.
        for (const SuiteRecord& suite : mTables.suites) {
            auto locations = suite.enumerations.find(type);
            if (locations == suite.enumerations.end())
                continue;
            found = true;
            for (const Location& location : locations->second) {
                AETEParser parser(&collector);
                long offset = location.position;
                // The collector looks only at enumerator codes, so the suite code does not matter
                // and zero will do.
                parser.ParseEnumeration(location.handle, offset, 0);
            }
        }
        // The order of the tests matters: only an enumeration that was found is marked as
        // expanded. If A lists B and B lists A, A is expanded, then B inside it, and the second A
        // ends the recursion as a plain code.
        if (!found || !mExpanded.insert(type).second) {
            Tabs(indent);
            mOut << "<type";
            CodeAttribute("type", type);
            if (flags & kFlagList)
                mOut << " list=\"yes\"";
            mOut << "/>\n";
            return;
        }
        // The flags are passed on unchanged, so each code with no fixed meaning comes back to this
        // method. It is expanded if it is an enumeration too, and otherwise written as its code,
        // even when a class has it.
        for (FourCharCode code : collector.mCodes)
            TypeLines(code, flags, indent);
        mOut << '\n';
    }

    Tables& mTables;
    const SuiteRecord& mSuite;
    bool mHidden = false;
    bool mWritingClass = false;
    std::set<FourCharCode> mKeyForms;
    std::set<FourCharCode> mExpanded;   // enumerations of types written out in this list
};

// Follows the same rules as Escaped for texts from the tables, for the one text written without a
// handler. A change to either has to be made in both.
void WriteTableText(std::ostream& out, const std::string& text)
{
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out << "&quot;"; break;
        case '&': out << "&amp;"; break;
        case '\'': out << "&apos;"; break;
        case '<': out << "&lt;"; break;
        case '>': out << "&gt;"; break;
        default:
            if (byte >= 0x20 && byte < 0x80)
                out.put(c);
        }
    }
}

}  // namespace

void ConvertAeteToSdef(const std::string& dictionaryName, const AEDesc& terminology,
                       const AEDesc& systemTerminology, std::ostream& out)
{
    // Declared before the tables, and so destroyed after them: the tables hold bare handles that
    // must stay valid to the end. If a walk throws, the lists still dispose of their handles on
    // the way out.
    HandleList resources;
    resources.Collect(terminology);
    HandleList systemResources;   // taken as the loader passes it, and released unread
    systemResources.Collect(systemTerminology);

    Tables tables;
    for (Handle handle : resources.Handles()) {
        // Both passes finish with one resource before the next begins, so the names given in pass
        // 2 depend on the order of the resources.
        Pass1Handler pass1(tables, handle);
        long offset = 0;
        // The answer can be ignored, since none of these handlers ever returns false. Damaged data
        // throws instead, and as these walks cover every resource in full, that happens before
        // anything is written.
        AETEParser(&pass1).Parse(handle, offset);
        Pass2Handler pass2(tables);
        // Pass 1 left the offset at the end of the data, so it has to go back to the start.
        offset = 0;
        AETEParser(&pass2).Parse(handle, offset);
    }

    // Texts from the records go out with their bytes unchanged, so the declared encoding has to be
    // that of the terminology.
    out << "<?xml version=\"1.0\" encoding=\"MacRoman\"?>\n<dictionary name=\"";
    WriteTableText(out, dictionaryName);
    out << "\">\n";
    // Starts only after all resources have been through both passes, so a suite can refer by name
    // to classes and enumerations that a later resource defines.
    for (const SuiteRecord& suite : tables.suites) {
        Pass3Handler pass3(out, tables, suite);
        // A copy again, because the walk moves it and the suite record is read-only here.
        long offset = suite.position;
        AETEParser(&pass3).ParseSuite(suite.handle, offset);
    }
    out << "</dictionary>\n";
}
