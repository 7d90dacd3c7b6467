#include "engine/Keywords.h"

#include <algorithm>
#include <iterator>

namespace AppleScript {

namespace {

constexpr std::u16string_view kReserved[] = {u"about", u"above", u"after", u"against", u"and",
    u"apart", u"around", u"as", u"aside", u"at", u"back", u"before", u"beginning", u"behind",
    u"below", u"beneath", u"beside", u"between", u"but", u"by", u"considering", u"contain",
    u"contains", u"continue", u"copy", u"div", u"does", u"eighth", u"else", u"end", u"equal",
    u"equals", u"error", u"every", u"exit", u"false", u"fifth", u"first", u"for", u"fourth",
    u"from", u"front", u"get", u"given", u"global", u"if", u"ignoring", u"in", u"into", u"is",
    u"it", u"its", u"last", u"local", u"me", u"middle", u"mod", u"my", u"ninth", u"not", u"of",
    u"on", u"onto", u"or", u"over", u"prop", u"property", u"put", u"ref", u"repeat", u"return",
    u"script", u"second", u"set", u"seventh", u"sixth", u"some", u"tell", u"tenth", u"then",
    u"third", u"thru", u"timeout", u"to", u"transaction", u"true", u"try", u"until", u"where",
    u"while", u"whose", u"with", u"without", u"the", u"that", u"times", u"through", u"since"};

}  // namespace

bool IsReservedWord(std::u16string_view foldedWord)
{
    return std::find(std::begin(kReserved), std::end(kReserved), foldedWord) != std::end(kReserved);
}

}  // namespace AppleScript
