// Terminology bytes converted to sdef: the conversion must never crash, loop or grow without
// bound, and whatever it writes must be a document the sdef reader accepts.

#include "dictionary/ConvertAeteToSdef.h"
#include "dictionary/SDEFEntries.h"

#include "MacToolboxLib/CAEDesc.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CAEDesc terminology;
    try {
        terminology.Set(FOUR_CHAR_CODE("aete"), data, Size(size));
    } catch (long) {
        return 0;
    }
    std::ostringstream out;
    try {
        ConvertAeteToSdef("fuzz", terminology, CAEDesc::sEmpty, out);
    } catch (long) {
        return 0;   // terminology that cannot be read
    }
    SDEFDictionary dictionary;
    std::istringstream sdef(out.str());
    try {
        dictionary.ParseStream(sdef);
    } catch (const QVX::XML::Exception&) {
        std::abort();   // the conversion wrote a malformed document
    } catch (const QVX::XML::AbortedException&) {
        std::abort();
    }
    dictionary.Validate();
    return 0;
}
