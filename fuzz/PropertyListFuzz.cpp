// Property-list bytes from anywhere (Info.plist files, preferences, pasteboards): reading
// must never crash, and whatever reads must write back in both formats and read back equal.

#include "CarbonCore/MacErrors.h"
#include "Foundation/PropertyList.h"

#include <QByteArray>
#include <QDateTime>
#include <QVariant>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// Equality that counts two NaNs as the same real.
bool SameValue(const QVariant& a, const QVariant& b)
{
    if (a.typeId() != b.typeId())
        return false;
    switch (a.typeId()) {
    case QMetaType::Double: {
        const double x = a.toDouble(), y = b.toDouble();
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    case QMetaType::QVariantList: {
        const QVariantList x = a.toList(), y = b.toList();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!SameValue(x[i], y[i]))
                return false;
        return true;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap x = a.toMap(), y = b.toMap();
        if (x.keys() != y.keys())
            return false;
        for (auto it = x.cbegin(); it != x.cend(); ++it)
            if (!SameValue(it.value(), y.value(it.key())))
                return false;
        return true;
    }
    default:
        return a == b;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Foundation;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QVariant value;
    if (ReadPropertyList(bytes, value) != noErr)
        return 0;
    for (PropertyListFormat format : {PropertyListFormat::XML, PropertyListFormat::Binary}) {
        QByteArray written;
        if (WritePropertyList(value, format, written) != noErr)
            std::abort();
        QVariant again;
        if (ReadPropertyList(written, again) != noErr || !SameValue(value, again))
            std::abort();
    }
    return 0;
}
