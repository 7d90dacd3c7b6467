#include "storage/ScriptRTF.h"

#include "Foundation/RTFReader.h"

namespace ScriptStorage {

QByteArray SourceToRTF(const QString& source)
{
    QByteArray rtf("{\\rtf1\\ansi\\ansicpg1252\\uc0{\\fonttbl\\f0\\fmodern Monaco;}\\f0\\fs20 ");
    rtf.reserve(rtf.size() + source.size() + source.size() / 8 + 2);
    for (qsizetype i = 0; i < source.size(); ++i) {
        const char16_t unit = source[i].unicode();
        switch (unit) {
        case u'\\':
        case u'{':
        case u'}':
            rtf.append('\\').append(char(unit));
            break;
        case u'\r':
            if (i + 1 < source.size() && source[i + 1] == QLatin1Char('\n'))
                ++i;
            [[fallthrough]];
        case u'\n':
            rtf.append("\\par\n");
            break;
        case u'\t':
            rtf.append("\\tab ");
            break;
        default:
            if (unit >= 0x20 && unit < 0x7F)
                rtf.append(char(unit));
            else
                rtf.append("\\u").append(QByteArray::number(qint16(unit))).append(' ');
        }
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
