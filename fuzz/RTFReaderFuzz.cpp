// RTF from script bundles and resource forks: the reader must take any bytes without reading
// past them or nesting without bound.

#include "Foundation/RTFReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString text;
    Foundation::ReadRTFText(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), text);
    return 0;
}
