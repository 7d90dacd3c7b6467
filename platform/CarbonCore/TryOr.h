#pragma once
// TryOr: the result of some work, or a fallback when the work fails in any way. For the places
// where a failure has an obvious answer that the user gets instead (the file's own name for a
// display name that cannot be read, no icon, an empty text) and nothing further to report; a
// failure that matters is caught where it can be reported (Foundation::LogCaughtFailure).

#include <utility>

template <class T, class Work>
T TryOr(T fallback, Work&& work)
{
    try {
        return std::forward<Work>(work)();
    } catch (...) {
        return fallback;
    }
}
