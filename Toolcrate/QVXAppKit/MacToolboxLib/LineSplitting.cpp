#include "MacToolboxLib/LineSplitting.h"

#include <algorithm>

void SplitString(const TCLString& text, const TCLString& delimiters,
                 std::vector<TCLString>& pieces)
{
    std::size_t start = 0;
    while (!delimiters.empty() && start < text.size()) {
        const std::size_t found = text.find_first_of(delimiters, start);
        if (found == TCLString::npos)
            break;
        pieces.emplace_back(text, start, found - start);
        start = found + 1;
        if (text[found] == u'\r' && start < text.size() && text[start] == u'\n')
            ++start;
    }
    pieces.emplace_back(text, std::min(start, text.size()));
}

void SplitLines(const TCLString& text, std::vector<TCLString>& lines)
{
    static const TCLString kLineBreaks = u"\n\r\u2029";
    SplitString(text, kLineBreaks, lines);
}

TCLString JoinLines(const std::vector<TCLString>& lines, UniChar separator)
{
    TCLString joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i != 0)
            joined += separator;
        joined += lines[i];
    }
    return joined;
}
