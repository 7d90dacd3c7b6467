/*
 * Parses classic terminology bytes into a Terminology in a single forward pass.
 * ReadAeteTerminology reads the header and hands the suites to ReadSuite, which calls ReadCommand
 * and ReadClass; they share one AeteBytes, whose offset is the sole record of the position. Fields
 * that are not kept must therefore still be read, in their exact order, or what follows would be
 * misread. A read past the end throws Truncated, which drops the terms gathered so far.
 */
#include "component/AeteReader.h"

#include "component/AeteCodes.h"

#include "CarbonCore/TextEncodings.h"

#include <cstring>

namespace AppleScript {

namespace {

using namespace AeteCodes;

// Past the end of the data.
struct Truncated {};

class AeteBytes {
public:
    explicit AeteBytes(std::string_view data) : data_(data) {}

    uint8_t byte()
    {
        need(1);
        return uint8_t(data_[offset_++]);
    }
    UInt16 word() { return raw<UInt16>(); }
    FourCharCode code() { return raw<FourCharCode>(); }
    // A count of items: zero or less is none.
    int count()
    {
        // Read as signed, so 0xFFFF is -1 and gives no items instead of 65535.
        const auto value = SInt16(word());
        return value > 0 ? value : 0;
    }
    std::u16string text()
    {
        const size_t length = byte();
        need(length);
        std::u16string decoded;
        CarbonCore::DecodeText(data_.substr(offset_, length), kTextEncodingMacRoman, decoded);
        offset_ += length;
        return decoded;
    }
    void pad()
    {
        // Evenness is counted from the start of the data: a 3-letter text at offset 0 ends at
        // offset 4 and needs no pad byte.
        if (offset_ & 1)
            byte();
    }

private:
    void need(size_t bytes) const
    {
        // Compared by subtraction, which cannot wrap because the offset never passes the size.
        if (bytes > data_.size() - offset_)
            throw Truncated();
    }
    template <typename T>
    T raw()
    {
        need(sizeof(T));
        T value;
        // Copied, since records are aligned to 2 bytes and a 4-byte code may lie at an address
        // unfit for a direct load.
        std::memcpy(&value, data_.data() + offset_, sizeof value);
        offset_ += sizeof value;
        return value;
    }

    std::string_view data_;
    size_t offset_ = 0;
};

void ReadCommand(AeteBytes& in, Terminology& terms)
{
    TermCommand command;
    command.name = in.text();
    in.text();  // description
    in.pad();
    command.eventClass = in.code();
    command.eventID = in.code();
    in.code();  // reply type
    in.text();
    in.pad();
    in.word();
    const FourCharCode directType = in.code();
    in.text();
    in.pad();
    const UInt16 directFlags = in.word();
    // A direct type of 'null' means the command takes no direct parameter.
    command.hasDirect = directType != kNoType;
    command.directOptional = (directFlags & kFlagOptional) != 0;
    for (int parameters = in.count(); parameters > 0; --parameters) {
        TermParameter parameter;
        parameter.name = in.text();
        in.pad();
        parameter.code = in.code();
        parameter.type = in.code();
        in.text();
        in.pad();
        parameter.optional = (in.word() & kFlagOptional) != 0;
        // A parameter without a name is dropped only after its fields are read, which keeps the
        // position right.
        if (!parameter.name.empty())
            command.parameters.push_back(std::move(parameter));
    }
    if (!command.name.empty())
        terms.addCommand(std::move(command));
}

void ReadClass(AeteBytes& in, Terminology& terms)
{
    const std::u16string name = in.text();
    in.pad();
    const FourCharCode code = in.code();
    in.text();
    in.pad();
    std::u16string plural;
    for (int properties = in.count(); properties > 0; --properties) {
        const std::u16string property = in.text();
        in.pad();
        const FourCharCode propertyCode = in.code();
        in.code();  // type
        in.text();
        in.pad();
        in.word();
        // The plural arrives among the properties and is held back for addClass, while the others
        // join the terms without a tie to this class.
        if (propertyCode == kPluralProperty)
            plural = property;
        else
            terms.addProperty(property, propertyCode);
    }
    // Each element is a class code followed by its own counted list of forms.
    for (int elements = in.count(); elements > 0; --elements) {
        in.code();
        for (int forms = in.count(); forms > 0; --forms)
            in.code();
    }
    terms.addClass(name, plural, code);
}

void ReadSuite(AeteBytes& in, Terminology& terms)
{
    in.text();  // name
    in.text();  // description
    in.pad();
    in.code();  // suite code
    in.word();  // level
    in.word();  // version
    for (int commands = in.count(); commands > 0; --commands)
        ReadCommand(in, terms);
    for (int classes = in.count(); classes > 0; --classes)
        ReadClass(in, terms);
    for (int comparisons = in.count(); comparisons > 0; --comparisons) {
        in.text();
        in.pad();
        in.code();
        in.text();
        in.pad();
    }
    for (int enumerations = in.count(); enumerations > 0; --enumerations) {
        in.code();
        for (int enumerators = in.count(); enumerators > 0; --enumerators) {
            const std::u16string name = in.text();
            in.pad();
            const FourCharCode code = in.code();
            in.text();
            in.pad();
            terms.addEnumerator(name, code);
        }
    }
}

}  // namespace

TerminologyPtr ReadAeteTerminology(std::string_view data, const std::u16string& title)
{
    auto terms = std::make_shared<Terminology>(title);
    try {
        AeteBytes in(data);
        in.byte();  // major version
        in.byte();  // minor version
        in.word();  // language
        in.word();  // script
        for (int suites = in.count(); suites > 0; --suites)
            ReadSuite(in, *terms);
    } catch (const Truncated&) {
        // There is no partial result: terms read before the break go with the shared pointer.
        return nullptr;
    }
    return terms;
}

}  // namespace AppleScript
