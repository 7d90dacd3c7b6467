#include "storage/ScriptRTF.h"

#include "Foundation/RTFReader.h"

namespace ScriptStorage {

QByteArray SourceToRTF(const QString& source)
{
    QByteArray rtf("{\\rtf1\\ansi\\ansicpg1252\\uc0{\\fonttbl\\f0\\fmodern Monaco;}\\f0\\fs20 ");
    rtf.reserve(rtf.size() + source.size() + source.size() / 8 + 2);
    const QChar* units = source.constData();
    const qsizetype length = source.size();
    for (qsizetype i = 0; i < length;) {
        // Printable ASCII that needs no escape goes over as a run: most of a script is.
        qsizetype end = i;
        while (end < length) {
            const char16_t unit = units[end].unicode();
            if (unit < 0x20 || unit >= 0x7F || unit == u'\\' || unit == u'{' || unit == u'}')
                break;
            ++end;
        }
        if (end > i) {
            const qsizetype at = rtf.size();
            rtf.resize(at + (end - i));
            char* out = rtf.data() + at;
            for (qsizetype k = i; k < end; ++k)
                *out++ = char(units[k].unicode());
            i = end;
            continue;
        }
        const char16_t unit = units[i].unicode();
        switch (unit) {
        case u'\\':
        case u'{':
        case u'}':
            rtf.append('\\').append(char(unit));
            break;
        case u'\r':
            if (i + 1 < length && units[i + 1] == QLatin1Char('\n'))
                ++i;
            [[fallthrough]];
        case u'\n':
            rtf.append("\\par\n");
            break;
        case u'\t':
            rtf.append("\\tab ");
            break;
        default:
            rtf.append("\\u").append(QByteArray::number(qint16(unit))).append(' ');
        }
        ++i;
    }
    rtf.append('}');
    return rtf;
}

OSStatus ReadSourceRTF(const QByteArray& rtf, QString& source)
{
    QString text;
    const OSStatus status = Foundation::ReadRTFText(rtf, text);
    if (status != noErr)
        return status;
    source = text;
    return noErr;
}

}  // namespace ScriptStorage
