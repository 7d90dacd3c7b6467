/*
 * Scans UTF-16 source once from left to right and yields a token list, with comments kept in a
 * list of their own. The main loop alternates between skipping blanks and comments and reading one
 * token, and both move the same cursor. Each reader notes where it began, advances the cursor past
 * what it took, then appends a token whose range ends at the cursor, so the cursor must move
 * before the token is pushed. Malformed input ends the scan with a thrown error that carries a
 * source range.
 */
#include "engine/Lexer.h"

#include "engine/ErrorNumbers.h"
#include "engine/ScriptError.h"
#include "engine/UnicodeText.h"

#include <cmath>
#include <string>

namespace AppleScript {

namespace {

constexpr char16_t kContinuation = 0x00AC;  // ¬
constexpr char16_t kOpenChevron = 0x00AB;   // «
constexpr char16_t kCloseChevron = 0x00BB;  // »

// Good for one run: run() moves the collected output away at its end. The source is held as a view
// and must outlive the object.
class Lexer {
public:
    explicit Lexer(std::u16string_view source) : src_(source) {}

    TokenStream run()
    {
        while (true) {
            skipBlanksAndComments();
            // Tested after the skip, not before it, because trailing blanks or comments may have
            // brought the cursor to the end, and lexToken reads a character without checking.
            if (pos_ >= src_.size())
                break;
            lexToken();
        }
        Token end;
        end.kind = TokenKind::EndOfScript;
        end.range = {int32_t(src_.size()), int32_t(src_.size())};
        out_.tokens.push_back(end);
        return std::move(out_);
    }

private:
    // Ranges are half-open offsets in UTF-16 units, the same as those of tokens and comments.
    [[noreturn]] void fail(size_t start, size_t end, std::u16string message, OSStatus number = errSyntaxExpected)
    {
        auto e = ScriptError::Make(number, std::move(message));
        e.range = SourceRange{int32_t(start), int32_t(end)};
        throw e;
    }

    // Reading past the end gives NUL, which lets the lookahead tests and digit loops run up to the
    // end of the source without bounds checks of their own.
    char16_t at(size_t i) const { return i < src_.size() ? src_[i] : u'\0'; }

    // Stops in front of the line end and leaves it unread, so a comment after a statement still
    // lets lexToken produce the LineEnd token.
    void lineComment(size_t start)
    {
        size_t p = start;
        while (p < src_.size() && !IsLineEnd(src_[p]))
            ++p;
        out_.comments.push_back({{int32_t(start), int32_t(p)}, std::u16string(src_.substr(start, p - start))});
        pos_ = p;
    }

    void blockComment(size_t start)
    {
        // Starts past both opening characters, so the star in “(*)” cannot also serve as the start
        // of the closing mark. Depth counts open comments: “(* a (* b *) c *)” goes 1, 2, 1, 0 and
        // ends at the last mark.
        size_t p = start + 2;
        int depth = 1;
        bool inLineComment = false;
        while (p < src_.size() && depth > 0) {
            char16_t c = src_[p];
            if (IsLineEnd(c)) {
                inLineComment = false;
                ++p;
            } else if (inLineComment) {
                ++p;
            } else if (c == u'"') {
                // A quoted string inside the comment is passed over whole, across line ends too,
                // so a “*)” between quotes closes nothing. A backslash takes the next character
                // with it, which keeps an escaped quote from ending the string.
                ++p;
                while (p < src_.size() && src_[p] != u'"')
                    p += (src_[p] == u'\\' && p + 1 < src_.size()) ? 2 : 1;
                ++p;
            } else if (c == u'-' && at(p + 1) == u'-') {
                // Until the line ends, comment marks and quotes have no effect: a “*)” after “--”
                // does not close the block.
                inLineComment = true;
                p += 2;
            } else if (c == u'*' && at(p + 1) == u')') {
                --depth;
                p += 2;
            } else if (c == u'(' && at(p + 1) == u'*') {
                ++depth;
                p += 2;
            } else {
                ++p;
            }
        }
        if (depth > 0)
            fail(start, src_.size(), u"Expected “*)” but found end of script.");
        p = std::min(p, src_.size());
        out_.comments.push_back({{int32_t(start), int32_t(p)}, std::u16string(src_.substr(start, p - start))});
        pos_ = p;
    }

    void skipBlanksAndComments()
    {
        while (pos_ < src_.size()) {
            char16_t c = src_[pos_];
            // U+FEFF, the byte order mark, counts as a blank wherever it stands between tokens.
            if (IsBlank(c) || c == 0xFEFF) {
                ++pos_;
            } else if (c == u'#' || (c == u'-' && at(pos_ + 1) == u'-')) {
                lineComment(pos_);
            } else if (c == u'(' && at(pos_ + 1) == u'*') {
                blockComment(pos_);
            } else if (c == kContinuation) {
                // The start is kept so that an error below points at the “¬” itself, not at the
                // text found after it.
                size_t start = pos_++;
                // Only blanks and comments may follow the continuation on its line.
                while (pos_ < src_.size()) {
                    if (IsBlank(src_[pos_]))
                        ++pos_;
                    else if (src_[pos_] == u'(' && at(pos_ + 1) == u'*')
                        blockComment(pos_);
                    else
                        break;
                }
                if (pos_ < src_.size() && (src_[pos_] == u'#' || (src_[pos_] == u'-' && at(pos_ + 1) == u'-')))
                    lineComment(pos_);
                if (pos_ < src_.size() && !IsLineEnd(src_[pos_]))
                    fail(start, start + 1, u"Expected end of line but found “¬”.");
                // Consuming the line end here is what joins the lines, as no LineEnd token is made
                // for it. CR and LF go together; a leftover LF would be read as a line end of its
                // own. A “¬” at the very end of the source is accepted.
                if (pos_ < src_.size()) {
                    if (src_[pos_] == u'\r' && at(pos_ + 1) == u'\n')
                        ++pos_;
                    ++pos_;
                }
            } else {
                return;
            }
        }
    }

    // Call with the cursor already past the token, as it supplies the range's end. Folded text is
    // filled for words and barred identifiers alone.
    void push(TokenKind kind, size_t start, std::u16string text)
    {
        Token t;
        t.kind = kind;
        t.range = {int32_t(start), int32_t(pos_)};
        t.text = std::move(text);
        if (kind == TokenKind::Word || kind == TokenKind::Identifier)
            t.folded = FoldCase(t.text);
        out_.tokens.push_back(std::move(t));
    }

    void lexToken()
    {
        size_t start = pos_;
        char16_t c = src_[pos_];
        if (IsLineEnd(c)) {
            pos_ += (c == u'\r' && at(pos_ + 1) == u'\n') ? 2 : 1;
            push(TokenKind::LineEnd, start, {});
            return;
        }
        // A point opens a number just when a digit follows, as in “.5”. Any other leading point
        // falls through to lexSymbol, which rejects it.
        if (IsDigit(c) || (c == u'.' && IsDigit(at(pos_ + 1)))) {
            lexNumber();
            return;
        }
        if (c == u'"' || c == 0x201C) {
            lexString();
            return;
        }
        if (c == u'|') {
            std::u16string name;
            ++pos_;
            while (true) {
                if (pos_ >= src_.size() || IsLineEnd(src_[pos_]))
                    fail(start, pos_, u"Expected “|” but found end of line.");
                char16_t d = src_[pos_];
                if (d == u'|')
                    break;
                // The backslash is dropped and the next character taken literally, so “|a\|b|”
                // names a|b. Before a line end the backslash stays, and the next pass reports the
                // missing bar.
                if (d == u'\\' && pos_ + 1 < src_.size() && !IsLineEnd(src_[pos_ + 1]))
                    d = src_[++pos_];
                name.push_back(d);
                ++pos_;
            }
            ++pos_;
            push(TokenKind::Identifier, start, name);
            return;
        }
        if (c == kOpenChevron) {
            size_t p = pos_ + 1;
            while (p < src_.size() && src_[p] != kCloseChevron && !IsLineEnd(src_[p]))
                ++p;
            if (p >= src_.size() || src_[p] != kCloseChevron)
                fail(start, p, u"Expected “»” but found end of line.");
            pos_ = p + 1;
            // The text leaves out the chevrons while the range includes them: in “«class abcd»”
            // the closing one is at offset 11, so 11 - 0 - 1 = 10 characters are copied.
            push(TokenKind::RawForm, start, std::u16string(src_.substr(start + 1, p - start - 1)));
            return;
        }
        if (IsIdentifierStart(c)) {
            while (pos_ < src_.size() && IsIdentifierPart(src_[pos_]))
                ++pos_;
            // Contractions are single words: isn't, doesn't, aren't.
            if ((at(pos_) == u'\'' || at(pos_) == 0x2019) && (at(pos_ + 1) == u't' || at(pos_ + 1) == u'T')
                && !IsIdentifierPart(at(pos_ + 2)) && pos_ > start && FoldCase(at(pos_ - 1)) == u'n') {
                // The apostrophe is written back as a straight one, so both spellings of isn't
                // give the same text.
                std::u16string word(src_.substr(start, pos_ - start));
                pos_ += 2;
                push(TokenKind::Word, start, word + u"'t");
                return;
            }
            push(TokenKind::Word, start, std::u16string(src_.substr(start, pos_ - start)));
            return;
        }
        lexSymbol();
    }

    void lexNumber()
    {
        size_t start = pos_;
        bool isReal = false;
        while (IsDigit(at(pos_)))
            ++pos_;
        if (at(pos_) == u'.' && IsDigit(at(pos_ + 1))) {
            isReal = true;
            ++pos_;
            while (IsDigit(at(pos_)))
                ++pos_;
        }
        // The exponent is taken only if a digit follows it, directly or after a sign. Skipping two
        // characters covers both forms: “e5” is then complete, while after “e+” the loop reads the
        // digits.
        if ((at(pos_) == u'e' || at(pos_) == u'E')
            && (IsDigit(at(pos_ + 1)) || ((at(pos_ + 1) == u'+' || at(pos_ + 1) == u'-') && IsDigit(at(pos_ + 2))))) {
            isReal = true;
            pos_ += 2;
            while (IsDigit(at(pos_)))
                ++pos_;
        }
        // A name may not touch a number: “3rd” is an error whose range covers all three
        // characters, not the number 3 followed by a word.
        if (IsIdentifierStart(at(pos_))) {
            size_t end = pos_;
            while (IsIdentifierPart(at(end)))
                ++end;
            fail(start, end, u"Expected end of line, etc. but found identifier.");
        }
        std::string ascii;
        for (size_t i = start; i < pos_; ++i)
            ascii.push_back(char(src_[i]));
        Token t;
        t.range = {int32_t(start), int32_t(pos_)};
        t.text = std::u16string(src_.substr(start, pos_ - start));
        double value = std::strtod(ascii.c_str(), nullptr);
        // strtod returns infinity for a literal beyond the range of a double, such as 1e999.
        if (!std::isfinite(value))
            fail(start, pos_, u"The result of a numeric operation was too large.", errNumericOverflow);
        // Whole literals up to 536870911 become Integer, which also keeps the cast within int32_t.
        // 536870912 becomes Real, as do 1.0 and 1e3 whatever their value. No sign is seen here,
        // since “-” is a symbol token.
        if (!isReal && value <= 536870911.0) {
            t.kind = TokenKind::Integer;
            t.integer = int32_t(value);
        } else {
            t.kind = TokenKind::Real;
            t.real = value;
        }
        out_.tokens.push_back(std::move(t));
    }

    void lexString()
    {
        size_t start = pos_;
        // The closing mark must match the opening one, so straight quotes may stand unescaped
        // inside a curly-quoted string. Line ends are ordinary characters of the string.
        char16_t close = src_[pos_] == 0x201C ? char16_t(0x201D) : u'"';
        ++pos_;
        std::u16string value;
        while (true) {
            if (pos_ >= src_.size())
                fail(start, pos_, u"Expected “\"” but found end of script.");
            char16_t c = src_[pos_];
            if (c == close)
                break;
            if (c == u'\\') {
                // A backslash as the last character of the source reads NUL here and fails as an
                // unknown escape.
                char16_t e = at(pos_ + 1);
                switch (e) {
                case u'"': value.push_back(u'"'); break;
                case u'\\': value.push_back(u'\\'); break;
                case u'n': value.push_back(u'\n'); break;
                case u'r': value.push_back(u'\r'); break;
                case u't': value.push_back(u'\t'); break;
                default:
                    fail(pos_, pos_ + 2, u"Expected “\"” but found unknown token.");
                }
                pos_ += 2;
                continue;
            }
            value.push_back(c);
            ++pos_;
        }
        ++pos_;
        // The text holds the decoded characters and the range the written ones: “"a\tb"” spans six
        // units but yields three.
        push(TokenKind::String, start, value);
    }

    void lexSymbol()
    {
        size_t start = pos_;
        char16_t c = src_[pos_];
        char16_t n = at(pos_ + 1);
        auto single = [&](std::u16string text) {
            ++pos_;
            push(TokenKind::Symbol, start, std::move(text));
        };
        // The possessive counts only when the s ends the word, and a curly apostrophe gives the
        // same token as a straight one.
        if ((c == u'\'' || c == 0x2019) && (n == u's' || n == u'S') && !IsIdentifierPart(at(pos_ + 2))) {
            pos_ += 2;
            push(TokenKind::Symbol, start, u"'s");
            return;
        }
        // Typed as two characters, the comparison yields the same text as the single sign “≤”, so
        // users of the tokens meet one form.
        if (c == u'<' && n == u'=') {
            pos_ += 2;
            push(TokenKind::Symbol, start, u"≤");
            return;
        }
        if (c == u'>' && n == u'=') {
            pos_ += 2;
            push(TokenKind::Symbol, start, u"≥");
            return;
        }
        // A “-” or “(” seen here stands alone or before something else, since “--” and “(*” were
        // already taken as comments.
        switch (c) {
        case u'(': case u')': case u'{': case u'}': case u'[': case u']': case u',': case u':':
        case u'&': case u'+': case u'-': case u'*': case u'/': case u'^': case u'=': case u'<':
        case u'>': case 0x2260: case 0x2264: case 0x2265: case 0x00F7:
            single(std::u16string(1, c));
            return;
        default:
            break;
        }
        fail(start, start + 1, u"Expected expression but found unknown token.");
    }

    std::u16string_view src_;
    size_t pos_ = 0;
    TokenStream out_;
};

}  // namespace

TokenStream Tokenize(std::u16string_view source)
{
    // The text in tokens and comments is copied out of the source, so the caller's buffer need
    // only last for this call.
    return Lexer(source).run();
}

}  // namespace AppleScript
