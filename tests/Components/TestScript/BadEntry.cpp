// Libraries that are no usable component: without the entry point (BAD_ENTRY_VERSION unset),
// or with an entry table of another interface version.

#include "Components/ComponentInterface.h"

#ifdef BAD_ENTRY_VERSION
namespace {
const ComponentEntryTable kEntry = {BAD_ENTRY_VERSION, nullptr};
}  // namespace

TRACELEAF_COMPONENT_EXPORT const ComponentEntryTable* TraceleafComponentEntry(void)
{
    return &kEntry;
}
#else
TRACELEAF_COMPONENT_EXPORT int SomethingElse(void)
{
    return 1;
}
#endif
