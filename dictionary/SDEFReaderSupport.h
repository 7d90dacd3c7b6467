#pragma once
// Small helpers of the sdef reader: exact comparison of element and attribute names, the
// attribute look-up, the shared processor that drops an element's content, and the XInclude
// test.

#include "dictionary/XMLProcessor.h"

#include "MacToolboxLib/TCLString.h"

namespace sdefreader {

using QVX::XML::AttributeMap;
using QVX::XML::XMLChar;

// Exact comparison, code unit by code unit.
inline bool Is(const XMLChar* name, const char16_t* literal)
{
    while (*name != 0 && *name == *literal) {
        ++name;
        ++literal;
    }
    return *name == *literal;
}

// The attribute's value, or null when the tag has none.
inline const XMLChar* Attr(const AttributeMap& attributes, const char16_t* name)
{
    auto found = attributes.find(name);
    return found == attributes.end() ? nullptr : found->second;
}

inline TCLString Text(const XMLChar* value)
{
    return value != nullptr ? TCLString(value) : TCLString();
}

// Everything inside an element handed to it is dropped.
QVX::XML::NoopProcessor* IgnoreContent();

// An include element of XInclude: a name longer than "XInclude:include" ending in it, or the
// include element of the 2001 XInclude namespace.
bool IsXInclude(const XMLChar* name);

}  // namespace sdefreader
