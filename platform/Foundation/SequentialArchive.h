#pragma once
// The sequential (non-keyed) archive: one value written after another, each with a tag, so
// that a reader takes them back in the order they were written. The values are those of the
// property lists (dictionaries with string keys, arrays, strings, data, integers, reals,
// Booleans, dates) plus null. Script documents archive their window state in it.
//
// The form, big-endian throughout: the 4 bytes "TLsa", a version byte (1), then one value:
//     'N'                      null
//     'T' / 'F'                true / false
//     'i' <8 bytes>            signed integer
//     'r' <8 bytes>            real (IEEE 754 double)
//     'd' <8 bytes>            date: milliseconds since 1970-01-01 UTC, signed
//     's' <4-byte length> <UTF-8 bytes>
//     'x' <4-byte length> <bytes>
//     'a' <4-byte count> <values>
//     'D' <4-byte count> <count pairs of a string value (the key) and a value>
// Nothing may follow the value.

#include "CarbonCore/MacTypes.h"

#include <QByteArray>
#include <QVariant>

namespace Foundation {

struct SequentialArchiveLimits {
    qsizetype maximumBytes = 16 * 1024 * 1024;
    int maximumDepth = 64;
};

// The archived bytes of a value; paramErr for a value with no archived form (it leaves `out`
// empty).
OSStatus ArchiveSequentially(const QVariant& value, QByteArray& out);

// Reads archived bytes back. Anything malformed, truncated, larger or nested deeper than the
// limits, or followed by stray bytes gives coreFoundationUnknownErr and an invalid `out`; the
// reader never reads outside the bytes and allocates no more than they can hold.
OSStatus UnarchiveSequentially(const QByteArray& bytes, QVariant& out,
                               const SequentialArchiveLimits& limits = SequentialArchiveLimits());

}  // namespace Foundation
