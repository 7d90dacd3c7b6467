#pragma once
// Writes classic terminology ('aete') bytes field by field, as the format lays them out: in
// the machine's byte order (the order the parser reads), or big-endian, as files made on the
// terminology's home platform store it.

#include "CarbonCore/MacMemory.h"
#include "CarbonCore/MacTypes.h"

#include <cstring>
#include <memory>
#include <string>

namespace aetetest {

enum class ByteOrder { Host, Stored };

class AeteBuilder {
public:
    explicit AeteBuilder(ByteOrder order = ByteOrder::Host) : mOrder(order) {}

    AeteBuilder& Byte(UInt8 value) { return Raw(&value, 1); }
    AeteBuilder& Word(UInt16 value) { return Number(value, 2); }
    AeteBuilder& Count(SInt16 value) { return Number(UInt16(value), 2); }
    AeteBuilder& Code(const char (&code)[5])
    {
        return Code((FourCharCode(UInt8(code[0])) << 24) | (FourCharCode(UInt8(code[1])) << 16)
                    | (FourCharCode(UInt8(code[2])) << 8) | FourCharCode(UInt8(code[3])));
    }
    AeteBuilder& Code(FourCharCode value) { return Number(value, 4); }
    AeteBuilder& Text(const std::string& text)
    {
        Byte(UInt8(text.size()));
        mBytes += text;
        return *this;
    }
    AeteBuilder& Pad()
    {
        if (mBytes.size() % 2 != 0)
            mBytes += '\0';
        return *this;
    }

    // The records the format is made of, each written whole apart from its item lists.
    AeteBuilder& Header(SInt16 suites)
    {
        return Byte(1).Byte(0).Word(0).Word(0).Count(suites);
    }
    AeteBuilder& Suite(const std::string& name, const std::string& description,
                       FourCharCode code)
    {
        return Text(name).Text(description).Pad().Code(code).Word(1).Word(1);
    }
    AeteBuilder& Event(const std::string& name, const std::string& description,
                       FourCharCode eventClass, FourCharCode eventID, FourCharCode reply,
                       const std::string& replyDescription, UInt16 replyFlags,
                       FourCharCode direct, const std::string& directDescription,
                       UInt16 directFlags, SInt16 parameters)
    {
        return Text(name).Text(description).Pad().Code(eventClass).Code(eventID).Code(reply)
            .Text(replyDescription).Pad().Word(replyFlags).Code(direct).Text(directDescription)
            .Pad().Word(directFlags).Count(parameters);
    }
    AeteBuilder& Parameter(const std::string& name, FourCharCode keyword, FourCharCode type,
                           const std::string& description, UInt16 flags)
    {
        return Text(name).Pad().Code(keyword).Code(type).Text(description).Pad().Word(flags);
    }
    AeteBuilder& Class(const std::string& name, FourCharCode id, const std::string& description)
    {
        return Text(name).Pad().Code(id).Text(description).Pad();
    }
    AeteBuilder& Property(const std::string& name, FourCharCode code, FourCharCode type,
                          const std::string& description, UInt16 flags)
    {
        return Text(name).Pad().Code(code).Code(type).Text(description).Pad().Word(flags);
    }
    AeteBuilder& Element(FourCharCode elementClass, std::initializer_list<FourCharCode> keyForms)
    {
        Code(elementClass).Count(SInt16(keyForms.size()));
        for (FourCharCode keyForm : keyForms)
            Code(keyForm);
        return *this;
    }
    AeteBuilder& Operator(const std::string& name, FourCharCode code, const std::string& description)
    {
        return Text(name).Pad().Code(code).Text(description).Pad();
    }
    AeteBuilder& Enumeration(FourCharCode id, SInt16 enumerators)
    {
        return Code(id).Count(enumerators);
    }
    AeteBuilder& Enumerator(const std::string& name, FourCharCode code,
                            const std::string& description)
    {
        return Text(name).Pad().Code(code).Text(description).Pad();
    }

    const std::string& Bytes() const { return mBytes; }
    long Size() const { return long(mBytes.size()); }

    // A handle holding the first `size` bytes (all of them by default), disposed of with it.
    struct HandleDeleter {
        void operator()(char** handle) const { DisposeHandle(handle); }
    };
    using OwnedHandle = std::unique_ptr<char*, HandleDeleter>;
    OwnedHandle MakeHandle(long size = -1) const
    {
        const long count = size < 0 ? Size() : size;
        Handle handle = NewHandle(count);
        if (count > 0)
            std::memcpy(*handle, mBytes.data(), std::size_t(count));
        return OwnedHandle(handle);
    }

private:
    AeteBuilder& Raw(const void* bytes, std::size_t length)
    {
        mBytes.append(static_cast<const char*>(bytes), length);
        return *this;
    }
    AeteBuilder& Number(UInt32 value, std::size_t length)
    {
        if (mOrder == ByteOrder::Host) {
            if (length == 2) {
                const UInt16 narrow = UInt16(value);
                return Raw(&narrow, 2);
            }
            return Raw(&value, 4);
        }
        for (std::size_t i = length; i-- > 0;)
            mBytes += char((value >> (8 * i)) & 0xFF);
        return *this;
    }

    ByteOrder mOrder;
    std::string mBytes;
};

constexpr FourCharCode C(const char (&code)[5])
{
    return (FourCharCode(UInt8(code[0])) << 24) | (FourCharCode(UInt8(code[1])) << 16)
        | (FourCharCode(UInt8(code[2])) << 8) | FourCharCode(UInt8(code[3]));
}

}  // namespace aetetest
