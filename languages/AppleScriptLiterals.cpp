/*
 * Builds an AppleScript string literal by copying the text between quotes and writing escapes for
 * the characters the switch singles out.
 */
#include "languages/AppleScriptLiterals.h"

namespace AppleScriptSource {

QString StringLiteral(const QString& text)
{
    QString out;
    // Room for the two quotes only; each escape adds one more character, so a"b grows from 3 to 6.
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'"': out += QLatin1String("\\\""); break;
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        default: out += c; break;
        }
    }
    out += QLatin1Char('"');
    return out;
}

}  // namespace AppleScriptSource
