/*
 * Serialises sets of terms into one 'aete' descriptor. MakeAeteDescriptor writes the header and
 * the number of suites, WriteSuite appends a suite per non-null set, and both go through one
 * Writer that grows a byte string. The format has no field names or offsets, so order, counts and
 * padding are all a reader has to go by: a count must match the records after it, and a change of
 * layout here needs the same change in AeteReader.
 */
#include "component/AeteWriter.h"

#include "component/AeteCodes.h"

#include "CarbonCore/TextEncodings.h"

#include <cstring>
#include <string>

namespace AppleScript {

namespace {

using namespace AeteCodes;

constexpr DescType typeTerminology = FOUR_CHAR_CODE("aete");
constexpr FourCharCode kItemClass = FOUR_CHAR_CODE("cobj");
constexpr FourCharCode kAnyType = FOUR_CHAR_CODE("****");
constexpr UInt16 kFlagPlural = 0x0001;

class Writer {
public:
    void byte(uint8_t value) { bytes_.push_back(char(value)); }
    void word(UInt16 value) { raw(&value, sizeof value); }
    void count(size_t value) { word(UInt16(std::min<size_t>(value, 0x7FFF))); }
    void code(FourCharCode value) { raw(&value, sizeof value); }
    void text(const std::u16string& value)
    {
        std::string roman;
        CarbonCore::EncodeText(value, kTextEncodingMacRoman, roman, CarbonCore::Unmappable::SubstituteLossByte);
        // The length must fit the one byte before the text, so a 300-character name keeps its
        // first 255.
        if (roman.size() > 255)
            roman.resize(255);
        byte(uint8_t(roman.size()));
        bytes_ += roman;
    }
    void pad()
    {
        if (bytes_.size() & 1)
            byte(0);
    }
    const std::string& bytes() const { return bytes_; }

private:
    void raw(const void* data, size_t size) { bytes_.append(static_cast<const char*>(data), size); }
    std::string bytes_;
};

// The value class of the language's own properties that have one; anything else is any type.
FourCharCode PropertyType(FourCharCode property)
{
    switch (property) {
    case FOUR_CHAR_CODE("pnam"):
    case FOUR_CHAR_CODE("vers"):
        return FOUR_CHAR_CODE("TEXT");
    case FOUR_CHAR_CODE("pcls"):
        return FOUR_CHAR_CODE("type");
    case FOUR_CHAR_CODE("pALL"):
        return FOUR_CHAR_CODE("reco");
    case FOUR_CHAR_CODE("pisf"):
        return FOUR_CHAR_CODE("bool");
    case FOUR_CHAR_CODE("pidx"):
        return FOUR_CHAR_CODE("long");
    default:
        return kAnyType;
    }
}

void WriteSuite(Writer& out, const Terminology& terms)
{
    out.text(terms.title());
    out.text({});
    out.pad();
    out.code(FOUR_CHAR_CODE("ascr"));  // the language's own suite: its terms are for users to see
    out.word(1);  // level
    out.word(1);  // version

    out.count(terms.commands().size());
    for (const auto& command : terms.commands()) {
        out.text(command->name);
        // An empty text is still one zero length byte, and padding comes after both texts: "quit"
        // takes 5 bytes and the empty description 1, so no pad is added.
        out.text({});
        out.pad();
        out.code(command->eventClass);
        out.code(command->eventID);
        out.code(kAnyType);  // reply
        out.text({});
        out.pad();
        out.word(kFlagOptional);
        // 'null' here is what makes the reader take the command as having no direct parameter.
        out.code(command->hasDirect ? kAnyType : kNoType);
        out.text({});
        out.pad();
        out.word(command->directOptional ? kFlagOptional : 0);
        out.count(command->parameters.size());
        for (const auto& parameter : command->parameters) {
            out.text(parameter.name);
            out.pad();
            out.code(parameter.code);
            // A zero type is written as any type.
            out.code(parameter.type ? parameter.type : kAnyType);
            out.text({});
            out.pad();
            out.word(parameter.optional ? kFlagOptional : 0);
        }
    }

    // The classes, each with its plural; the properties all under the item class.
    const auto& classes = terms.classes();
    // One more for the item class, which is written first and carries the properties.
    out.count(classes.size() + 1);
    auto writeClass = [&](const std::u16string& name, FourCharCode code, const std::u16string& plural,
                          const std::vector<std::pair<std::u16string, FourCharCode>>& properties) {
        out.text(name);
        out.pad();
        out.code(code);
        out.text({});
        out.pad();
        // The plural goes out as one more property, so it must be counted: two properties and a
        // plural make 3.
        out.count(properties.size() + (plural.empty() ? 0 : 1));
        for (const auto& [propertyName, propertyCode] : properties) {
            out.text(propertyName);
            out.pad();
            out.code(propertyCode);
            out.code(PropertyType(propertyCode));
            out.text({});
            out.pad();
            out.word(0);
        }
        if (!plural.empty()) {
            out.text(plural);
            out.pad();
            out.code(kPluralProperty);
            // The type field of the plural holds the code of its class.
            out.code(code);
            out.text({});
            out.pad();
            out.word(kFlagPlural);
        }
        out.count(0);  // elements
    };
    // The properties go out once, here; the classes after it get an empty list and at most a
    // plural.
    writeClass(u"item", kItemClass, {}, terms.properties());
    for (const auto& term : classes)
        writeClass(term.name, term.code, term.plural, {});

    out.count(0);  // comparison operators

    const auto& enumerators = terms.enumerators();
    // Without enumerators the count is 0 and nothing may follow, not even the enumeration's code.
    out.count(enumerators.empty() ? 0 : 1);
    if (!enumerators.empty()) {
        out.code(FOUR_CHAR_CODE("tpen"));
        out.count(enumerators.size());
        for (const auto& [name, code] : enumerators) {
            out.text(name);
            out.pad();
            out.code(code);
            out.text({});
            out.pad();
        }
    }
}

}  // namespace

OSErr MakeAeteDescriptor(const std::vector<TerminologyPtr>& suites, AEDesc* result)
{
    Writer out;
    out.byte(1);   // major version
    out.byte(0);   // minor version
    out.word(0);   // language: English
    out.word(0);   // script: Roman
    size_t count = 0;
    // Null sets are skipped below, so they are left out of the count too, which has to be known
    // before the first suite is written.
    for (const auto& terms : suites)
        count += terms ? 1 : 0;
    out.count(count);
    for (const auto& terms : suites)
        if (terms)
            WriteSuite(out, *terms);
    // AECreateDesc copies the bytes, so the buffer may go when this returns.
    return AECreateDesc(typeTerminology, out.bytes().data(), Size(out.bytes().size()), result);
}

}  // namespace AppleScript
