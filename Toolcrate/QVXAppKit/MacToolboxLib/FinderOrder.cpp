#include "MacToolboxLib/FinderOrder.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <cstring>
#include <memory>

namespace {

// The user's language and region. The POSIX variant (LANG=C) would sort by code point, which
// is no language's order and not case-blind; its language alone gives the default order.
icu::Locale UserLanguage()
{
    const icu::Locale& locale = icu::Locale::getDefault();
    if (std::strcmp(locale.getVariant(), "POSIX") == 0)
        return icu::Locale(locale.getLanguage(), locale.getCountry());
    return locale;
}

// A collator for the user's language, set up once per thread (a collator is not shared
// between threads).
//   secondary strength: case and width (tertiary differences) are ignored, accents count;
//   normalisation: composed and decomposed forms compare equal;
//   non-ignorable: punctuation and spaces count;
//   numeric collation: runs of digits compare by value.
icu::Collator* FinderCollator()
{
    thread_local std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(UserLanguage(), status));
        if (U_FAILURE(status) || !made)
            return std::unique_ptr<icu::Collator>();
        made->setStrength(icu::Collator::SECONDARY);
        made->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
        made->setAttribute(UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, status);
        made->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        return made;
    }();
    return collator.get();
}

}  // namespace

int CompareLikeTheFinder(const TCLString& a, const TCLString& b)
{
    icu::Collator* collator = FinderCollator();
    if (!collator)
        return a.compare(b);  // no collation data: plain unit order is still a total order
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult order =
        collator->compare(a.data(), int32_t(a.size()), b.data(), int32_t(b.size()), status);
    return int(order);
}

int CompareLikeTheFinder(const QString& a, const QString& b)
{
    return CompareLikeTheFinder(ToTCLString(a), ToTCLString(b));
}
