// Strings-table bytes from any bundle, including script bundles the user opens: reading must
// never crash, and a failure always says where.

#include "CarbonCore/MacErrors.h"
#include "Foundation/StringsTable.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    Foundation::StringsTable table;
    Foundation::StringsTableError error;
    if (table.Read(bytes, &error) != noErr && (error.reason.isEmpty() || table.Count() != 0))
        std::abort();
    return 0;
}
