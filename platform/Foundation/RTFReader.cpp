#include "Foundation/RTFReader.h"

#include "CarbonCore/HexDigits.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/TextEncodings.h"

#include <QHash>

#include <vector>

namespace Foundation {

namespace {

struct GroupState {
    int unicodeSkip = 1;  // \ucN: fallback characters after each \uN
    bool skipped = false;  // a destination whose text is not the document's
};

TextEncoding EncodingOfCodePage(long codePage)
{
    switch (codePage) {
    case 10000:
        return kTextEncodingMacRoman;
    case 65001:
        return kTextEncodingUTF8;
    case 28591:
        return kTextEncodingISOLatin1;
    default:
        return kTextEncodingWindowsLatin1;
    }
}

bool IsDestination(const QByteArray& word)
{
    static const QHash<QByteArray, bool> destinations = [] {
        QHash<QByteArray, bool> set;
        for (const char* name : {"fonttbl", "colortbl", "stylesheet", "info", "pict", "object", "fldinst",
                                 "header", "headerl", "headerr", "headerf", "footer", "footerl", "footerr",
                                 "footerf", "footnote", "listtable", "listoverridetable", "rsidtbl",
                                 "generator", "xmlnstbl", "themedata", "colorschememapping", "latentstyles",
                                 "datastore", "bkmkstart", "bkmkend", "filetbl", "revtbl", "expandedcolortbl",
                                 "NeXTGraphic", "pn", "pntext", "nonshppict", "shp", "private", "template",
                                 "xe", "tc", "comment", "author", "operator", "title", "subject", "keywords",
                                 "doccomm"})
            set.insert(name, true);
        return set;
    }();
    return destinations.contains(word);
}

class Parser {
public:
    Parser(const QByteArray& rtf, const RTFReaderLimits& limits) : m_rtf(rtf), m_limits(limits) {}

    OSStatus Run(QString& text)
    {
        std::vector<GroupState> stack;
        GroupState state;
        qsizetype i = 0;
        const qsizetype n = m_rtf.size();
        while (i < n) {
            const char c = m_rtf[i];
            if (c == '{') {
                if (int(stack.size()) >= m_limits.maximumDepth)
                    return coreFoundationUnknownErr;
                stack.push_back(state);
                m_fallbackLeft = 0;
                ++i;
            } else if (c == '}') {
                Flush();
                if (stack.empty())
                    break;
                state = stack.back();
                stack.pop_back();
                m_fallbackLeft = 0;
                if (stack.empty())
                    break;  // the document's group has ended
                ++i;
            } else if (c == '\\') {
                i = ControlAt(i, state);
            } else if (c == '\r' || c == '\n') {
                ++i;
            } else {
                TextByte(c, state);
                ++i;
            }
        }
        Flush();
        text = m_text;
        return noErr;
    }

private:
    // One byte of text in the document's code page (also from \'hh).
    void TextByte(char byte, const GroupState& state)
    {
        if (ConsumeFallback() || state.skipped)
            return;
        m_pending.append(byte);
    }

    void Character(char16_t unit, const GroupState& state)
    {
        if (state.skipped)
            return;
        Flush();
        m_text.append(QChar(unit));
    }

    bool ConsumeFallback()
    {
        if (m_fallbackLeft <= 0)
            return false;
        --m_fallbackLeft;
        return true;
    }

    void Flush()
    {
        if (m_pending.isEmpty())
            return;
        std::u16string decoded;
        const std::string_view bytes(m_pending.constData(), size_t(m_pending.size()));
        if (CarbonCore::DecodeText(bytes, m_encoding, decoded) == noErr) {
            m_text.append(QString::fromStdU16String(decoded));
        } else {
            // Byte by byte, so one byte the code page leaves undefined costs one character.
            for (char byte : m_pending) {
                std::u16string one;
                if (CarbonCore::DecodeText(std::string_view(&byte, 1), m_encoding, one) == noErr)
                    m_text.append(QString::fromStdU16String(one));
                else
                    m_text.append(QChar(0xFFFD));
            }
        }
        m_pending.clear();
    }

    static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    // The control word or symbol at `at` (a backslash); answers the index after it.
    qsizetype ControlAt(qsizetype at, GroupState& state)
    {
        const qsizetype n = m_rtf.size();
        qsizetype i = at + 1;
        if (i >= n)
            return i;
        const char c = m_rtf[i];
        if (!IsLetter(c)) {
            ++i;
            switch (c) {
            case '\'': {
                const int high = i < n ? HexDigitValue(m_rtf[i]) : -1;
                const int low = i + 1 < n ? HexDigitValue(m_rtf[i + 1]) : -1;
                if (high >= 0 && low >= 0) {
                    i += 2;
                    TextByte(char(high * 16 + low), state);
                }
                return i;
            }
            case '*':
                state.skipped = true;
                return i;
            case '\\':
            case '{':
            case '}':
                TextByte(c, state);
                return i;
            case '~':
                SymbolCharacter(u'\u00A0', state);
                return i;
            case '_':
                SymbolCharacter(u'\u2011', state);
                return i;
            case '\n':
            case '\r':
                SymbolCharacter(u'\n', state);
                return i;
            case '\t':
                SymbolCharacter(u'\t', state);
                return i;
            default:  // \- (optional hyphen), \: and the unknown ones
                ConsumeFallback();
                return i;
            }
        }
        const qsizetype wordStart = i;
        while (i < n && IsLetter(m_rtf[i]) && i - wordStart < 32)
            ++i;
        const QByteArray word = m_rtf.mid(wordStart, i - wordStart);
        while (i < n && IsLetter(m_rtf[i]))  // an absurdly long word: the rest is dropped
            ++i;
        bool hasParameter = false;
        long parameter = 0;
        bool negative = false;
        if (i < n && m_rtf[i] == '-' && i + 1 < n && IsDigit(m_rtf[i + 1])) {
            negative = true;
            ++i;
        }
        const qsizetype digitsStart = i;
        while (i < n && IsDigit(m_rtf[i])) {
            if (i - digitsStart < 10)
                parameter = parameter * 10 + (m_rtf[i] - '0');
            hasParameter = true;
            ++i;
        }
        if (negative)
            parameter = -parameter;
        if (i < n && m_rtf[i] == ' ')
            ++i;
        Word(word, hasParameter, parameter, state);
        return i;
    }

    void SymbolCharacter(char16_t unit, const GroupState& state)
    {
        if (ConsumeFallback())
            return;
        Character(unit, state);
    }

    void Word(const QByteArray& word, bool hasParameter, long parameter, GroupState& state)
    {
        if (word == "u" && hasParameter) {
            Character(char16_t(parameter < 0 ? parameter + 65536 : parameter), state);
            m_fallbackLeft = state.unicodeSkip;
            return;
        }
        if (word == "uc") {
            state.unicodeSkip = hasParameter && parameter >= 0 && parameter < 16 ? int(parameter) : 1;
            return;
        }
        if (word == "ansicpg" && hasParameter) {
            Flush();
            m_encoding = EncodingOfCodePage(parameter);
            return;
        }
        if (word == "mac") {
            Flush();
            m_encoding = kTextEncodingMacRoman;
            return;
        }
        if (word == "ansi" || word == "pc" || word == "pca") {
            Flush();
            m_encoding = kTextEncodingWindowsLatin1;
            return;
        }
        if (IsDestination(word)) {
            state.skipped = true;
            return;
        }
        // A control word in place of a fallback character counts as that character.
        if (ConsumeFallback())
            return;
        static const QHash<QByteArray, char16_t> symbols = {
            {"par", u'\n'},       {"line", u'\n'},       {"sect", u'\n'},      {"page", u'\n'},
            {"row", u'\n'},       {"tab", u'\t'},        {"cell", u'\t'},      {"emdash", u'\u2014'},
            {"endash", u'\u2013'}, {"bullet", u'\u2022'}, {"lquote", u'\u2018'}, {"rquote", u'\u2019'},
            {"ldblquote", u'\u201C'}, {"rdblquote", u'\u201D'}, {"emspace", u'\u2003'},
            {"enspace", u'\u2002'}, {"qmspace", u'\u2005'},
        };
        const auto it = symbols.find(word);
        if (it != symbols.end())
            Character(it.value(), state);
    }

    const QByteArray& m_rtf;
    const RTFReaderLimits& m_limits;
    TextEncoding m_encoding = kTextEncodingWindowsLatin1;
    int m_fallbackLeft = 0;
    QByteArray m_pending;
    QString m_text;
};

}  // namespace

OSStatus ReadRTFText(const QByteArray& rtf, QString& text, const RTFReaderLimits& limits)
{
    text.clear();
    if (!rtf.startsWith("{\\rtf"))
        return paramErr;
    return Parser(rtf, limits).Run(text);
}

}  // namespace Foundation
