// Descriptor throughput beside memcpy of the same bytes: building a 10,000-item nested record,
// a 20,000-item list appended one item at a time (how a long reply is built),
// flattening and unflattening it (the byte form that crosses pasteboards and processes),
// writing and reading back its text form, and checksumming a 64 MiB descriptor.
// Each figure is the best of several runs.

#include "MacToolboxLib/AEDescChecksum.h"
#include "MacToolboxLib/AEDescTextForm.h"
#include "MacToolboxLib/CAEDesc.h"

#include "AppleEvents/AEFlatten.h"
#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacMemory.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The best time of `runs` runs of `work`, in seconds.
double BestSeconds(int runs, const std::function<void()>& work)
{
    double best = 1e30;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// memcpy of `bytes` bytes between two buffers, as the baseline of a figure.
double MemcpySeconds(std::size_t bytes, int runs)
{
    std::vector<char> from(bytes, 'x'), to(bytes);
    volatile char sink = 0;
    const double seconds = BestSeconds(runs, [&] {
        std::memcpy(to.data(), from.data(), bytes);
        sink = sink + to[bytes / 2];
    });
    return seconds;
}

void Report(const char* what, std::size_t bytes, double seconds, double memcpySeconds)
{
    const double megabytes = double(bytes) / 1e6;
    std::printf("%-34s %10.1f MB/s   memcpy %10.1f MB/s   ratio %7.3f   (%.2f ms)\n", what,
                megabytes / seconds, megabytes / memcpySeconds, memcpySeconds / seconds,
                seconds * 1e3);
}

// A record of 100 fields, each a list of 100 items: integers, Unicode text, reals and small
// records, so every kind of node is written and read.
CAEDesc BuildNestedRecord()
{
    CAEDesc record;
    record.MakeRecord();
    CAEDesc list, item;
    for (int field = 0; field < 100; ++field) {
        list.MakeList();
        for (int index = 0; index < 100; ++index) {
            switch (index % 4) {
            case 0: {
                const SInt32 value = field * 100 + index;
                item.Set(typeSInt32, &value, sizeof(value));
                break;
            }
            case 1:
                item.SetString(QString("item %1 of field %2").arg(index).arg(field));
                break;
            case 2: {
                const double value = index / 7.0;
                item.Set(typeIEEE64BitFloatingPoint, &value, sizeof(value));
                break;
            }
            default: {
                item.MakeRecord();
                const SInt16 value = SInt16(index);
                item.SetProperty(FOUR_CHAR_CODE("valu"), typeSInt16, &value, sizeof(value));
                break;
            }
            }
            list.AppendItem(item);
        }
        char keyword[5];
        std::snprintf(keyword, sizeof(keyword), "f%03d", field);
        record.SetProperty(CarbonCore::FourCharCodeFromBytes(keyword), list);
    }
    return record;
}

// A list of 20,000 short texts, appended one at a time.
CAEDesc BuildLongList()
{
    CAEDesc list, item;
    list.MakeList();
    for (int index = 0; index < 20000; ++index) {
        item.SetString(QString("item %1").arg(index));
        list.AppendItem(item);
    }
    return list;
}

}  // namespace

int main()
{
    constexpr int kRuns = 5;

    // Nested record: build, write as text, read the text back.
    CAEDesc record;
    const double buildSeconds = BestSeconds(kRuns, [&] { record = BuildNestedRecord(); });
    Handle text = nullptr;
    const double flattenSeconds = BestSeconds(kRuns, [&] {
        if (text != nullptr)
            DisposeHandle(text);
        text = FlattenAEDesc(record);
    });
    const std::size_t textBytes = std::size_t(GetHandleSize(text));
    CAEDesc back;
    const double inflateSeconds = BestSeconds(kRuns, [&] { InflateAEDesc(text, back, false); });
    const bool roundTripped = back == record;
    DisposeHandle(text);
    const double textMemcpy = MemcpySeconds(textBytes, 50);
    std::printf("nested record: 10,000 items, %zu bytes of text, round trip %s\n", textBytes,
                roundTripped ? "equal" : "DIFFERENT");
    Report("build (per text byte)", textBytes, buildSeconds, textMemcpy);
    Report("flatten to text", textBytes, flattenSeconds, textMemcpy);
    Report("inflate from text", textBytes, inflateSeconds, textMemcpy);

    // A long list built item by item: each append grows the list's bytes.
    CAEDesc longList;
    const double longListSeconds = BestSeconds(kRuns, [&] { longList = BuildLongList(); });
    const std::size_t longListBytes = std::size_t(AESizeOfFlattenedDesc(&longList));
    std::printf("long list: 20,000 items appended one at a time, %zu bytes\n", longListBytes);
    Report("build (per flattened byte)", longListBytes, longListSeconds,
           MemcpySeconds(longListBytes, 50));

    // The record flattened to bytes and read back.
    std::vector<char> flat(std::size_t(AESizeOfFlattenedDesc(&record)));
    Size flatSize = 0;
    const double binaryFlattenSeconds = BestSeconds(kRuns, [&] {
        AEFlattenDesc(&record, flat.data(), Size(flat.size()), &flatSize);
    });
    CAEDesc unflattened;
    const double unflattenSeconds = BestSeconds(kRuns, [&] {
        unflattened.Free();
        AEUnflattenDesc(flat.data(), flatSize, &unflattened);
    });
    const double flatMemcpy = MemcpySeconds(std::size_t(flatSize), 50);
    std::printf("nested record: %ld flattened bytes, round trip %s\n", long(flatSize),
                unflattened == record ? "equal" : "DIFFERENT");
    Report("AEFlattenDesc", std::size_t(flatSize), binaryFlattenSeconds, flatMemcpy);
    Report("AEUnflattenDesc", std::size_t(flatSize), unflattenSeconds, flatMemcpy);

    // Checksum of a 64 MiB descriptor.
    constexpr std::size_t kLarge = std::size_t(64) << 20;
    std::string bytes(kLarge, '\0');
    std::mt19937_64 random(1);
    for (std::size_t offset = 0; offset + 8 <= kLarge; offset += 8) {
        const UInt64 value = random();
        std::memcpy(bytes.data() + offset, &value, 8);
    }
    CAEDesc large;
    large.Set(FOUR_CHAR_CODE("data"), bytes.data(), Size(kLarge));
    UInt32 sum = 0;
    const double descSeconds =
        BestSeconds(kRuns, [&] { sum = CalculateAEDescChecksum(large, 0); });
    UInt32 rawSum = 0;
    const double rawSeconds = BestSeconds(kRuns, [&] {
        rawSum = CalculateChecksumP(bytes.data(), long(kLarge), 0xFFFFFFFFu);
    });
    const double largeMemcpy = MemcpySeconds(kLarge, kRuns);
    std::printf("checksum: 64 MiB descriptor (sum %08x, bytes %08x)\n", unsigned(sum),
                unsigned(rawSum));
    Report("CalculateAEDescChecksum", kLarge, descSeconds, largeMemcpy);
    Report("CalculateChecksumP (bytes only)", kLarge, rawSeconds, largeMemcpy);
    return roundTripped ? 0 : 1;
}
