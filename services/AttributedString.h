#pragma once
// AttributedString: text with attribute runs, the program's form of styled text for the user
// interface. The text is UTF-16 (QString); the runs cover it from 0 to its end without gaps,
// each with a map of attributes (name → value). Adjacent runs always differ in their
// attributes: appending text with the attributes of the last run extends that run.
//
// Attribute names the program uses are below; values are Qt values (QFont, QColor, int).

#include <QString>
#include <QVariantMap>

#include <vector>

// A QFont.
inline constexpr char NSFontAttributeName[] = "NSFont";
// A QColor.
inline constexpr char NSForegroundColorAttributeName[] = "NSForegroundColor";
// An int; above 0 means underlined.
inline constexpr char NSUnderlineStyleAttributeName[] = "NSUnderlineStyle";
// A ParagraphLineBreakMode value (int).
inline constexpr char NSParagraphStyleAttributeName[] = "NSParagraphStyle";
// An int: the classic font family number the run's font was made from, so that styled text
// written back keeps the number the font alone cannot tell (several numbers share a face).
inline constexpr char ClassicFontFamilyAttributeName[] = "ClassicFontFamily";
// An int: the index of the run's style in the source-style table it was read with.
inline constexpr char PellamTokenAttributeName[] = "PellamToken";

// Line-break modes a paragraph style may carry.
enum ParagraphLineBreakMode : int {
    kLineBreakByWordWrapping = 0,
    kLineBreakByTruncatingTail = 4,
};

class AttributedString {
public:
    struct Run {
        qsizetype start;
        qsizetype length;
        QVariantMap attributes;
    };

    AttributedString() = default;
    explicit AttributedString(const QString& text, const QVariantMap& attributes = {});

    const QString& string() const { return mText; }
    qsizetype length() const { return mText.size(); }
    const std::vector<Run>& runs() const { return mRuns; }

    // Appends text with its attributes; empty text changes nothing.
    void append(const QString& text, const QVariantMap& attributes);
    void append(const AttributedString& other);

    // Text and runs made elsewhere in one go (a rewrite that keeps the runs' attributes): the
    // runs must cover the text from 0 to its end without gaps, none empty, and adjacent runs
    // must differ, as append keeps them.
    static AttributedString fromRuns(QString text, std::vector<Run> runs);

    // The attributes at `index` (0 <= index < length) and, when asked, the range of the run
    // that holds them. Out of range: no attributes and an empty range at the index.
    QVariantMap attributesAt(qsizetype index, qsizetype* rangeStart = nullptr,
                             qsizetype* rangeLength = nullptr) const;

    // Sets one attribute over [start, start + length), clamped to the text.
    void addAttribute(const QString& name, const QVariant& value, qsizetype start, qsizetype length);

    bool operator==(const AttributedString& other) const;

private:
    void normalize();

    QString mText;
    std::vector<Run> mRuns;
};
