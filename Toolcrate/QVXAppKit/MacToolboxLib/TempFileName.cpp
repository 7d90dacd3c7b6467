// Names for temporary files.

#include "MacToolboxLib/TempFileName.h"

#include "CarbonCore/Timing.h"

#include <atomic>
#include <string>

#include <unistd.h>

// Builds a temporary file's name from three dotted numbers, such as "QVX TempFile 500.42.1"; the
// atomic count keeps simultaneous threads' names apart.
TCLString MakeTempFileName()
{
    static std::atomic<unsigned long> sNamesMade{0};
    const std::string digits = std::to_string(TickCount()) + "." + std::to_string(::getpid()) + "."
        + std::to_string(++sNamesMade);
    return u"QVX TempFile " + TCLString(digits.begin(), digits.end());
}
