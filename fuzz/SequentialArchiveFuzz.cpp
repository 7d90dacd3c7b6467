// Archived window states from any script file: the sequential unarchiver must refuse or read
// them within their bytes and its limits; what it reads must archive again.

#include "Foundation/SequentialArchive.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QVariant value;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (Foundation::UnarchiveSequentially(bytes, value) == noErr) {
        QByteArray again;
        Foundation::ArchiveSequentially(value, again);
    }
    return 0;
}
