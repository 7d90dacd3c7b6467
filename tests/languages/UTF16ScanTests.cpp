// The scans for line-break candidates and surrogates: each sought unit is found at every
// position (inside and across the eight-unit steps, and in the tail), the units next to
// them in value never are, whatever the text around them holds.

#include "languages/UTF16Scan.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using Scan = std::function<std::ptrdiff_t(const char16_t*, std::ptrdiff_t, std::ptrdiff_t)>;

struct ScanCase {
    const char* name;
    Scan scan;
    std::u16string sought;
    std::u16string passedOver;
};

class UTF16Scans : public ::testing::TestWithParam<ScanCase> {};

TEST_P(UTF16Scans, FindsEachSoughtUnitAtEveryPositionAndNothingElse)
{
    const ScanCase& scan = GetParam();
    constexpr std::ptrdiff_t kLength = 21;  // two full steps and a tail
    // Fillers low, high and above 0x8000 (where a signed comparison would go wrong).
    for (const char16_t filler : {u'a', char16_t(0x0E), char16_t(0x8000), char16_t(0xFFFF)}) {
        std::u16string text(std::size_t(kLength), filler);
        EXPECT_EQ(scan.scan(text.data(), 0, kLength), kLength) << scan.name << " filler " << int(filler);
        for (const char16_t other : scan.passedOver) {
            for (std::ptrdiff_t at = 0; at < kLength; ++at) {
                std::u16string changed = text;
                changed[std::size_t(at)] = other;
                EXPECT_EQ(scan.scan(changed.data(), 0, kLength), kLength)
                    << scan.name << " unit " << int(other) << " at " << at;
            }
        }
        for (const char16_t unit : scan.sought) {
            for (std::ptrdiff_t at = 0; at < kLength; ++at) {
                std::u16string changed = text;
                changed[std::size_t(at)] = unit;
                EXPECT_EQ(scan.scan(changed.data(), 0, kLength), at) << scan.name << " unit " << int(unit) << " at " << at;
                // Starting after it, or ending before it, finds nothing.
                EXPECT_EQ(scan.scan(changed.data(), at + 1, kLength), kLength) << scan.name << " after " << at;
                EXPECT_EQ(scan.scan(changed.data(), 0, at), at) << scan.name << " before " << at;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scans, UTF16Scans,
    ::testing::Values(
        ScanCase{"line breaks", ::UTF16Scan::FindLineBreakCandidate,
                 {u'\0', u'\t', u'\n', u'\r', char16_t(0x2029)},
                 {char16_t(0x0E), u' ', char16_t(0x2028), char16_t(0x202A), char16_t(0x8000), char16_t(0xFFFF)}},
        ScanCase{"surrogates", ::UTF16Scan::FindSurrogate,
                 {char16_t(0xD800), char16_t(0xDBFF), char16_t(0xDC00), char16_t(0xDFFF)},
                 {char16_t(0xD7FF), char16_t(0xE000), char16_t(0xF800), char16_t(0x5800), char16_t(0x0D)}}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return info.index == 0 ? "LineBreaks" : "Surrogates"; });

}  // namespace
