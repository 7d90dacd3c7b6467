#include "QVXTextEditor/QVXClippingEngine.h"

#include <QStringList>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace {

struct Span {
    qsizetype start;
    qsizetype length;
};

bool IsBreak(QChar c)
{
    return c == QChar(10) || c == QChar(13) || c == QChar(0x2029);
}

bool EndsWithBreak(const QString& text)
{
    return !text.isEmpty() && IsBreak(text.back());
}

// Lines between LF, CR, CR LF and U+2029; the text after the last break is a line too.
std::vector<Span> SplitLineSpans(const QString& text)
{
    std::vector<Span> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!IsBreak(text.at(i)))
            continue;
        lines.push_back({start, i - start});
        if (text.at(i) == QChar(13) && i + 1 < text.size() && text.at(i + 1) == QChar(10))
            ++i;
        start = i + 1;
    }
    lines.push_back({start, text.size() - start});
    return lines;
}

QStringList SplitLines(const QString& text)
{
    QStringList lines;
    for (const Span& span : SplitLineSpans(text))
        lines.append(text.mid(span.start, span.length));
    return lines;
}

// The lines of a selection; a last empty line (the selection ends with a break) is dropped.
QStringList SelectionLines(const QString& text)
{
    QStringList lines = SplitLines(text);
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

QString ExpandTabs(const QString& text, const QVXClippingContext& context)
{
    if (!context.expandTabs)
        return text;
    QString spaces(std::max(context.tabSpaces, 0), QLatin1Char(' '));
    QString expanded = text;
    return expanded.replace(QLatin1Char('\t'), spaces);
}

// s without the leading blanks it shares with the indentation, position by position.
QString WithoutIndent(const QString& s, const QString& indent)
{
    qsizetype k = 0;
    while (k < s.size() && k < indent.size() && s.at(k) == indent.at(k)
           && (s.at(k) == QLatin1Char(' ') || s.at(k) == QLatin1Char('\t')))
        ++k;
    return s.mid(k);
}

qsizetype LeadingBlanks(const QString& s)
{
    qsizetype k = 0;
    while (k < s.size() && (s.at(k) == QLatin1Char(' ') || s.at(k) == QLatin1Char('\t')))
        ++k;
    return k;
}

class Expander {
public:
    Expander(const QVXClipping& clipping, const QVXClippingContext& context, bool wholeLines)
        : m_clipping(clipping), m_context(context), m_wholeLines(wholeLines)
    {
    }

    QVXClippingExpansion run()
    {
        const QString& text = m_clipping.text();
        const std::vector<Span> lines = SplitLineSpans(text);
        for (size_t i = 0; i < lines.size(); ++i) {
            m_withIndent = m_wholeLines || i > 0;
            m_out.clear();
            expandLine(lines[i]);
            if (m_withIndent && !m_out.isEmpty() && !m_context.indent.isEmpty())
                m_result += m_context.indent;
            m_result += m_out;
            if (lines.size() >= 2 && i + 1 < lines.size())
                m_result += m_context.newline;
        }
        // Whole lines are replaced with the break that ends the last of them: the text put in
        // their place ends with one too, or the line below would be joined to it.
        if (m_selStart == 0 && m_selLength == 0)
            m_selLength = m_result.size();
        if (m_wholeLines && EndsWithBreak(m_context.selection) && !EndsWithBreak(m_result))
            m_result += m_context.newline;
        return {m_result, {m_selStart, m_selLength}, m_hasSelection};
    }

private:
    // A delimiter counts only where both of its characters are template text.
    qsizetype findDelimiter(const QString& delimiter, qsizetype from, qsizetype end) const
    {
        const QString& text = m_clipping.text();
        for (qsizetype at = text.indexOf(delimiter, from); at >= 0 && at + 1 < end; at = text.indexOf(delimiter, at + 1)) {
            if (!m_clipping.isLiteral(at) && !m_clipping.isLiteral(at + 1))
                return at;
        }
        return -1;
    }

    bool anyLiteral(qsizetype start, qsizetype length) const
    {
        for (qsizetype i = start; i < start + length; ++i)
            if (m_clipping.isLiteral(i))
                return true;
        return false;
    }

    void expandLine(const Span& line)
    {
        const QString& text = m_clipping.text();
        const qsizetype end = line.start + line.length;
        qsizetype pos = line.start;
        for (;;) {
            const qsizetype open = findDelimiter(QStringLiteral("[["), pos, end);
            if (open < 0) {
                m_out += text.mid(pos, end - pos);
                return;
            }
            m_out += text.mid(pos, open - pos);
            const qsizetype close = findDelimiter(QStringLiteral("]]"), open + 2, end);
            if (close < 0) {
                m_out += ExpandTabs(text.mid(open, end - open), m_context);
                return;
            }
            pos = close + 2;
            expandPlaceholder(open + 2, close - open - 2);
        }
    }

    void expandPlaceholder(qsizetype start, qsizetype length)
    {
        const QString content = m_clipping.text().mid(start, length);
        const qsizetype colon = content.indexOf(QLatin1Char(':'));
        const QString name = colon < 0 ? content : content.left(colon);
        const QString argument = colon < 0 ? QString() : content.mid(colon + 1);
        // Only the clipping's own text names a placeholder; a name made of outside text is
        // written as it stands.
        if (anyLiteral(start, name.size())) {
            m_out += QStringLiteral("[[") + content + QStringLiteral("]]");
            return;
        }
        if (name == QLatin1String("select")) {
            if (m_withIndent) {
                m_out = m_context.indent + m_out;
                m_withIndent = false;
            }
            m_selStart = m_result.size() + m_out.size();
            m_selLength = argument.size();
            m_out += argument;
            m_hasSelection = true;
        } else if (name == QLatin1String("user")) {
            m_out += m_context.userFullName;
        } else if (name == QLatin1String("account")) {
            m_out += m_context.accountName;
        } else if (name == QLatin1String("date")) {
            m_out += QVXFormatClippingDate(argument, m_context.now);
        } else if (name == QLatin1String("selected-lines")) {
            selectedLines(argument);
        } else if (name == QLatin1String("selection")) {
            selection(argument);
        } else if (auto value = m_context.environment ? m_context.environment(name) : std::nullopt) {
            m_out += *value;
        } else {
            m_out += QStringLiteral("[[") + name;
            if (!argument.isEmpty())
                m_out += QLatin1Char(':') + argument;
            m_out += QStringLiteral("]]");
        }
    }

    bool noSelectionYet() const { return m_selStart == 0 && m_selLength == 0; }

    void selectedLines(const QString& fallback)
    {
        const bool own = noSelectionYet();
        if (own)
            m_selStart = m_result.size();
        const QString prefix = m_out;
        m_out.clear();
        QStringList lines;
        if (!m_context.selection.isEmpty())
            lines = SelectionLines(m_context.selection);
        else if (!fallback.isEmpty())
            lines = SelectionLines(m_context.indent + ExpandTabs(fallback, m_context));
        for (qsizetype j = 0; j < lines.size(); ++j) {
            if (j > 0)
                m_out += m_context.newline;
            m_out += m_context.indent + prefix + WithoutIndent(lines[j], m_context.indent);
        }
        if (lines.isEmpty())
            m_out = prefix;
        if (own) {
            m_selLength = m_result.size() + m_out.size() - m_selStart;
            const qsizetype blanks = LeadingBlanks(m_out);
            m_selStart += blanks;
            m_selLength -= blanks;
        }
        m_hasSelection = true;
        m_withIndent = false;
    }

    void selection(const QString& fallback)
    {
        if (m_withIndent) {
            m_out = m_context.indent + m_out;
            m_withIndent = false;
        }
        const bool own = noSelectionYet();
        if (own)
            m_selStart = m_result.size() + m_out.size();
        const QString prefix = m_out;
        m_out.clear();
        QStringList lines;
        if (!m_context.selection.isEmpty())
            lines = SelectionLines(m_context.selection);
        else if (!fallback.isEmpty())
            lines = SelectionLines(ExpandTabs(fallback, m_context));
        for (qsizetype j = 0; j < lines.size(); ++j) {
            if (j > 0)
                m_out += m_context.newline;
            if (!lines[j].isEmpty())
                m_out += prefix + lines[j];
        }
        if (lines.isEmpty())
            m_out = prefix;
        if (own)
            m_selLength = m_result.size() + m_out.size() - m_selStart;
        m_hasSelection = true;
    }

    const QVXClipping& m_clipping;
    const QVXClippingContext& m_context;
    const bool m_wholeLines;
    QString m_result;
    QString m_out;
    bool m_withIndent = false;
    qsizetype m_selStart = 0;
    qsizetype m_selLength = 0;
    bool m_hasSelection = false;
};

}  // namespace

QVXClipping& QVXClipping::appendTemplate(const QString& text)
{
    m_text += text;
    m_literal.append(text.size(), char(0));
    return *this;
}

QVXClipping& QVXClipping::appendLiteral(const QString& text)
{
    m_text += text;
    m_literal.append(text.size(), char(1));
    return *this;
}

bool QVXClipping::wantsWholeLines() const
{
    const QString marker = QStringLiteral("[[selected-lines");
    for (qsizetype at = m_text.indexOf(marker); at >= 0; at = m_text.indexOf(marker, at + 1)) {
        bool literal = false;
        for (qsizetype i = at; i < at + marker.size(); ++i)
            literal = literal || isLiteral(i);
        if (!literal)
            return true;
    }
    return false;
}

QVXClippingExpansion QVXExpandClipping(const QVXClipping& clipping, const QVXClippingContext& context)
{
    return Expander(clipping, context, clipping.wantsWholeLines()).run();
}

QString QVXFormatClippingDate(const QString& format, std::time_t time)
{
    const QByteArray pattern = (format.isEmpty() ? QStringLiteral("%x %X") : format).toUtf8();
    std::tm local{};
    if (!localtime_r(&time, &local))
        return QString();
    char buffer[150];
    const size_t written = std::strftime(buffer, sizeof buffer, pattern.constData(), &local);
    return QString::fromUtf8(buffer, qsizetype(written));
}

QVXClippingContext QVXProcessClippingContext()
{
    QVXClippingContext context;
    context.now = std::time(nullptr);
    if (const passwd* user = getpwuid(getuid())) {
        context.accountName = QString::fromLocal8Bit(user->pw_name);
        context.userFullName = QString::fromLocal8Bit(user->pw_gecos).section(QLatin1Char(','), 0, 0);
        if (context.userFullName.isEmpty())
            context.userFullName = context.accountName;
    }
    context.environment = [](const QString& name) -> std::optional<QString> {
        if (name.isEmpty() || name.contains(QLatin1Char('=')) || name.contains(QChar(0)))
            return std::nullopt;
        const QByteArray key = name.toLocal8Bit();
        if (!qEnvironmentVariableIsSet(key.constData()))
            return std::nullopt;
        return qEnvironmentVariable(key.constData());
    };
    return context;
}
