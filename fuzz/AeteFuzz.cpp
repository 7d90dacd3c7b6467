// Terminology bytes from anywhere (application resources, scripting components): the record
// walk must never read past the data or crash, however the counts and lengths lie, whether
// it starts at the header or at a suite somewhere inside.

#include "dictionary/AETEParser.h"

#include "CarbonCore/MacMemory.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Touches every text it is given, so a bad length shows as a stray read.
class Reader : public AETEParser::AETEHandlerBase {
public:
    bool SuiteProc(AETEParser&, const AETEParser::SuiteRec& r, bool) override
    {
        return Touch(r.name) && Touch(r.description);
    }
    bool EventProc(AETEParser&, const AETEParser::EventRec& r, bool) override
    {
        return Touch(r.name) && Touch(r.replyDescription) && Touch(r.directParameterDescription);
    }
    bool ClassProc(AETEParser&, const AETEParser::ClassRec& r, bool) override { return Touch(r.name); }
    bool PropProc(AETEParser&, const AETEParser::PropRec& r) override { return Touch(r.description); }
    bool EnumrProc(AETEParser&, const AETEParser::EnumrRec& r) override { return Touch(r.name); }

    unsigned long mSum = 0;

private:
    bool Touch(const unsigned char* text)
    {
        for (int i = 0; i <= text[0]; ++i)
            mSum += text[i];
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Handle handle = NewHandle(Size(size));
    if (handle == nullptr)
        return 0;
    if (size > 0)
        std::memcpy(*handle, data, size);
    Reader reader;
    try {
        long offset = 0;
        AETEParser(&reader).Parse(handle, offset);
    } catch (long) {
    }
    // A remembered suite position may point anywhere.
    if (size >= 2) {
        try {
            long offset = long(data[0] | (data[1] << 8)) % long(size);
            AETEParser(&reader).ParseSuite(handle, offset);
        } catch (long) {
        }
    }
    DisposeHandle(handle);
    return 0;
}
