#include "Files/TerminologyByteOrder.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace Files {

namespace {

// Swaps the numbers of terminology data in place. A count is read in the machine's order:
// after its bytes are turned when the data goes to the machine's order, before when it leaves.
class Swapper {
public:
    Swapper(std::string& data, bool toHost) : mData(data), mToHost(toHost) {}

    void Walk()
    {
        try {
            Skip(2);  // major and minor version
            Word();   // language code
            Word();   // script code
            for (int suites = Count(), i = 0; i < suites; ++i)
                Suite();
        } catch (const Truncated&) {
        }
    }

private:
    struct Truncated {};

    void Need(std::size_t bytes) const
    {
        if (mData.size() - std::min(mPosition, mData.size()) < bytes)
            throw Truncated{};
    }
    void Skip(std::size_t bytes)
    {
        Need(bytes);
        mPosition += bytes;
    }
    void Turn(std::size_t bytes)
    {
        Need(bytes);
        std::reverse(mData.begin() + std::ptrdiff_t(mPosition), mData.begin() + std::ptrdiff_t(mPosition + bytes));
        mPosition += bytes;
    }
    void Word() { Turn(2); }
    void Code() { Turn(4); }
    int Count()
    {
        Need(2);
        const std::size_t at = mPosition;
        auto read = [&] {
            std::int16_t value;
            std::copy_n(mData.data() + at, 2, reinterpret_cast<char*>(&value));
            return int(value);
        };
        if (mToHost) {
            Turn(2);
            return read();
        }
        const int value = read();
        Turn(2);
        return value;
    }
    void Text()
    {
        Need(1);
        Skip(1 + std::size_t(static_cast<unsigned char>(mData[mPosition])));
    }
    void Pad()
    {
        if (mPosition % 2 != 0)
            Skip(1);
    }

    void Suite()
    {
        Text();  // name
        Text();  // description
        Pad();
        Code();  // suite code
        Word();  // level
        Word();  // version
        for (int events = Count(), i = 0; i < events; ++i)
            Event();
        for (int classes = Count(), i = 0; i < classes; ++i)
            Class();
        for (int operators = Count(), i = 0; i < operators; ++i) {
            Text();
            Pad();
            Code();
            Text();
            Pad();
        }
        for (int enumerations = Count(), i = 0; i < enumerations; ++i)
            Enumeration();
    }
    void Event()
    {
        Text();  // name
        Text();  // description
        Pad();
        Code();  // event class
        Code();  // event ID
        Code();  // reply type
        Text();  // reply description
        Pad();
        Word();  // reply flags
        Code();  // direct parameter type
        Text();  // direct parameter description
        Pad();
        Word();  // direct parameter flags
        for (int parameters = Count(), i = 0; i < parameters; ++i) {
            Text();  // name
            Pad();
            Code();  // keyword
            Code();  // type
            Text();  // description
            Pad();
            Word();  // flags
        }
    }
    void Class()
    {
        Text();  // name
        Pad();
        Code();  // class ID
        Text();  // description
        Pad();
        for (int properties = Count(), i = 0; i < properties; ++i) {
            Text();  // name
            Pad();
            Code();  // property code
            Code();  // type
            Text();  // description
            Pad();
            Word();  // flags
        }
        for (int elements = Count(), i = 0; i < elements; ++i) {
            Code();  // element class
            for (int keyForms = Count(), k = 0; k < keyForms; ++k)
                Code();
        }
    }
    void Enumeration()
    {
        Code();  // enumeration ID
        for (int enumerators = Count(), i = 0; i < enumerators; ++i) {
            Text();  // name
            Pad();
            Code();  // enumerator code
            Text();  // description
            Pad();
        }
    }

    std::string& mData;
    const bool mToHost;
    std::size_t mPosition = 0;
};

}  // namespace

void TerminologyToHostOrder(std::string& data)
{
    if constexpr (std::endian::native == std::endian::little)
        Swapper(data, true).Walk();
}

void TerminologyToStoredOrder(std::string& data)
{
    if constexpr (std::endian::native == std::endian::little)
        Swapper(data, false).Walk();
}

}  // namespace Files
