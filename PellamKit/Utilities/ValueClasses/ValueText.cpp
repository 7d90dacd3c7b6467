/*
 * Turns text values from the scripting side into Qt text and puts attributed text into a Scintilla
 * view. ToAttributedString converts an OSA string run by run through ToTextAttributes, and
 * SetTextViewAttributedString reads the same font, colour and underline attributes back to define
 * the view's numbered styles. RomanHandleText is the plain counterpart for a handle of Mac OS
 * Roman bytes. The rest draws the small badges for kinds of text and decides which links are
 * accepted. Nothing is kept between calls.
 */
#include "ValueText.h"

#include "QVXTextEditor/QVXTextView.h"

#include "MacToolboxLib/TCLString.h"

#include "CarbonCore/MacMemory.h"
#include "CarbonCore/TextEncodings.h"
#include "OSA/OSA.h"

#include <Qsci/qsciscintillabase.h>

#include <QColor>
#include <QFileInfo>
#include <QFont>
#include <QPainter>

#include <map>

// The face is a set of bits: 1 bold, 2 italic, 4 underline, so 5 is bold and underlined. Bold and
// italic go into the font, while underline becomes an attribute of its own, present only when set.
QVariantMap ToTextAttributes(const OSATextAttributes& style)
{
    QFont font(QString::fromStdString(style.fontFamily));
    // QFont accepts only sizes above zero; otherwise the default size stays.
    if (style.pointSize > 0)
        font.setPointSizeF(style.pointSize);
    font.setBold(style.face & 1);
    font.setItalic(style.face & 2);
    QVariantMap attributes{{NSFontAttributeName, font},
                           {NSForegroundColorAttributeName, QColor::fromRgba64(style.red, style.green, style.blue)}};
    if (style.face & 4)
        attributes.insert(NSUnderlineStyleAttributeName, 1);
    return attributes;
}

AttributedString ToAttributedString(const OSAAttributedString& source)
{
    AttributedString out;
    const QString text = QString::fromStdU16String(source.text);
    if (source.runs.empty()) {
        out.append(text, {});
        return out;
    }
    // Runs out of order or past the end are cut to the text; gaps keep no attributes.
    qsizetype covered = 0;
    for (const OSAAttributedRun& run : source.runs) {
        // The start never falls before what is already written, so no character is appended twice.
        // With ten characters, a run at 2 of length 5 gives 0-2 plain and 2-7 styled; a following
        // run at 5 of length 20 is cut to 7-10.
        const qsizetype start = std::max<qsizetype>(covered, std::min<qsizetype>(run.location, text.size()));
        const qsizetype end = std::min<qsizetype>(qsizetype(run.location) + run.length, text.size());
        if (start > covered)
            out.append(text.mid(covered, start - covered), {});
        if (end > start)
            out.append(text.mid(start, end - start), ToTextAttributes(run.attributes));
        // A run that lies wholly inside covered text has its end before its start and must not
        // move this back.
        covered = std::max(covered, std::max(start, end));
    }
    if (covered < text.size())
        out.append(text.mid(covered), {});
    return out;
}

QString RomanHandleText(Handle handle)
{
    // A null handle counts as empty, so it is neither measured nor dereferenced.
    const Size size = handle ? GetHandleSize(handle) : 0;
    if (size <= 0)
        return {};
    return QString::fromStdU16String(ToTCLString(*handle, std::size_t(size), kTextEncodingMacRoman));
}

namespace {

// Styles 1-31 and 40-255: 0 is the view's plain style, 32-39 are Scintilla's own.
int NextFreeStyle(int used)
{
    // After 31 comes 40, and after 255 comes -1, which leaves 247 styles to give out.
    int style = used + 1;
    if (style >= 32 && style < 40)
        style = 40;
    return style <= 255 ? style : -1;
}

// Scintilla takes colours with red in the lowest byte: red 0x2f, green 0x6f, blue 0xc6 becomes
// 0xc66f2f.
long ColourOf(const QColor& colour)
{
    return long(colour.red()) | (long(colour.green()) << 8) | (long(colour.blue()) << 16);
}

}  // namespace

// Builds one style number per byte of the view's UTF-8 text and hands them over in a single call.
// Runs that look alike share a style; numbering starts afresh on each call, so definitions from an
// earlier call are overwritten.
void SetTextViewAttributedString(QVXTextView* view, const AttributedString& text)
{
    view->fastSetString(text.string());
    // Read back from the view, because the style bytes must line up with the text it holds.
    const QString& string = view->string();
    std::map<QString, int> styleOfKey;
    int lastStyle = 0;
    std::string styles;
    styles.reserve(std::size_t(string.size()));
    qsizetype unit = 0;
    for (const AttributedString::Run& run : text.runs()) {
        int style = 0;
        if (!run.attributes.isEmpty()) {
            const QFont font = run.attributes.value(NSFontAttributeName).value<QFont>();
            const QColor colour = run.attributes.value(NSForegroundColorAttributeName).value<QColor>();
            const bool underline = run.attributes.value(NSUnderlineStyleAttributeName).toInt() > 0;
            const QString key = font.toString() + QLatin1Char('|') + colour.name() + (underline ? QStringLiteral("|u") : QString());
            auto found = styleOfKey.find(key);
            if (found != styleOfKey.end()) {
                style = found->second;
            } else if (const int next = NextFreeStyle(lastStyle); next > 0) {
                lastStyle = next;
                style = next;
                styleOfKey.emplace(key, style);
                const QByteArray family = font.family().toUtf8();
                if (!family.isEmpty())
                    view->SendScintilla(QsciScintillaBase::SCI_STYLESETFONT, static_cast<unsigned long>(style), family.constData());
                if (font.pointSizeF() > 0)
                    view->SendScintilla(QsciScintillaBase::SCI_STYLESETSIZEFRACTIONAL, static_cast<unsigned long>(style),
                                        long(font.pointSizeF() * 100));
                view->SendScintilla(QsciScintillaBase::SCI_STYLESETBOLD, static_cast<unsigned long>(style), long(font.bold()));
                view->SendScintilla(QsciScintillaBase::SCI_STYLESETITALIC, static_cast<unsigned long>(style), long(font.italic()));
                view->SendScintilla(QsciScintillaBase::SCI_STYLESETUNDERLINE, static_cast<unsigned long>(style), long(underline));
                if (colour.isValid())
                    view->SendScintilla(QsciScintillaBase::SCI_STYLESETFORE, static_cast<unsigned long>(style), ColourOf(colour));
            }
        }
        const qsizetype end = std::min<qsizetype>(run.start + run.length, string.size());
        // The position carries over from run to run, so a surrogate pair that straddles a run's
        // end is styled whole by the earlier run and not counted again.
        for (; unit < end; ++unit) {
            const char16_t c = string.at(unit).unicode();
            // UTF-8 length of the character: "a" takes one byte, "é" two, "€" three, and a
            // surrogate pair four for its two units.
            std::size_t bytes = 3;
            if (c < 0x80)
                bytes = 1;
            else if (c < 0x800)
                bytes = 2;
            else if (QChar::isHighSurrogate(c) && unit + 1 < string.size() && QChar::isLowSurrogate(string.at(unit + 1).unicode())) {
                bytes = 4;
                ++unit;
            }
            styles.append(bytes, char(style));
        }
    }
    const long length = long(view->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    // The styling call must not reach past the end of the document.
    if (styles.size() > std::size_t(length))
        styles.resize(std::size_t(length));
    view->SendScintilla(QsciScintillaBase::SCI_STARTSTYLING, 0L, 0L);
    if (!styles.empty())
        view->SendScintilla(QsciScintillaBase::SCI_SETSTYLINGEX, static_cast<unsigned long>(styles.size()), styles.data());
}

// Gives a 14 x 14 badge, a rounded square with white letters, or a null image for an unknown name.
QImage TextKindImage(const QString& name)
{
    QString letters;
    QColor colour;
    if (name == QLatin1String("StyledText14x14")) {
        letters = QStringLiteral("S");
        colour = QColor(0x8a, 0x4f, 0xc6);
    } else if (name == QLatin1String("IntlText14x14")) {
        letters = QStringLiteral("I");
        colour = QColor(0x2f, 0x8f, 0x4f);
    } else if (name == QLatin1String("UTF8Text14x14")) {
        letters = QStringLiteral("8");
        colour = QColor(0xc6, 0x6a, 0x1f);
    } else if (name == QLatin1String("UTF16Text14x14")) {
        letters = QStringLiteral("16");
        colour = QColor(0x2f, 0x6f, 0xc6);
    } else {
        return {};
    }
    QImage image(14, 14, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0.5, 0.5, 13, 13), 3, 3);
    QFont font;
    // The two characters of "16" need the smaller size to fit the square.
    font.setPixelSize(letters.size() > 1 ? 8 : 10);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, 14, 14), Qt::AlignCenter, letters);
    return image;
}

// Web, mail and ftp links are accepted by their scheme alone. A file link must name something that
// exists and is neither a directory nor executable by the user; every other scheme is refused.
bool IsSafeValueURL(const QUrl& url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")
        || scheme == QLatin1String("ftp"))
        return true;
    if (scheme == QLatin1String("file")) {
        const QFileInfo info(url.toLocalFile());
        return info.exists() && !info.isDir() && !info.isExecutable();
    }
    return false;
}
