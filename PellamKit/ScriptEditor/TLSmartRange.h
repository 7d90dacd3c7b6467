#pragma once
// TLSmartRange: a range of a script's text that can be found again after the whole text was
// replaced (the component reformatted the source, styles changed, the document reverted).
// When the model replaced the very text the range was taken in, and nothing has changed since,
// each end is found through the model's alignment of the old text with the new one: it stays
// with its statement however far the reformatting moved it. Otherwise (a range read back from
// its archive, or taken before other edits) each end falls back on what it remembers: its
// offset, its line and a signature of the text from it to the end of its line, looked for
// near the old place, within the old line.
// The model keeps breakpoints across a replacement with these; the text view its selections
// and its first line.

#include "CarbonCore/MacTypes.h"

#include <QMetaType>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariantMap>

#include <optional>

class TLOSAScriptModel;

// What restoring needs of the text view that showed the range.
class TLSmartRangeView {
public:
    virtual ~TLSmartRangeView() = default;
    // Where the paragraph is laid out, in the view's coordinates.
    virtual QRectF paragraphArea(SInt32 paragraph) const = 0;
    // The index of the character at the point.
    virtual qsizetype characterAtPoint(QPointF point) const = 0;
};

class TLSmartRange {
public:
    TLSmartRange() = default;
    // Takes (location, length) in the model's current text.
    TLSmartRange(SInt32 location, SInt32 length, const TLOSAScriptModel& model, bool wasVisible);

    // Finds the range in the model's current text (near the view's layout of the old line
    // when a view is given) and keeps the result as the new stored range. Answers
    // (location, length).
    std::pair<SInt32, SInt32> rangeWithScriptModel(const TLOSAScriptModel& model, const TLSmartRangeView* view);

    bool wasVisible() const { return mSelWasVisible; }

    // Keyed archive: the field names as keys. Decoding a value of the wrong type, or a
    // negative offset, leaves the field at its default (a range at 0, no signature). The text
    // a range was taken in is not archived: a decoded range is found by its signatures.
    QVariantMap encode() const;
    static TLSmartRange decode(const QVariantMap& archive);

    // The signature of the text from `position` to its first line break.
    static QString Signature(QStringView text, SInt32 position);
    // Where the signature is found from `position` (forward to the end of that line, then
    // backward to its start); min(position, length) when nowhere.
    static SInt32 Search(QStringView text, const QString& signature, SInt32 position);
    static bool MatchesAt(QStringView text, const QString& signature, SInt32 position);

private:
    SInt32 restoreEnd(const TLOSAScriptModel& model, const TLSmartRangeView* view, bool eof, SInt32 para,
                      SInt32 paraOffset, SInt32 stored, const QString& signature) const;

    QString mMatchStart;
    QString mMatchEnd;
    SInt32 mSelStart = 0;
    SInt32 mSelEnd = 0;
    bool mSelWasVisible = false;
    bool mSelStartEOF = false;
    bool mSelEndEOF = false;
    SInt32 mSelStartPara = 0;
    SInt32 mSelEndPara = 0;
    SInt32 mSelStartOffset = 0;
    SInt32 mSelEndOffset = 0;
    // The model's text generation the offsets belong to, when known.
    std::optional<quint64> mTextGeneration;
};

Q_DECLARE_METATYPE(TLSmartRange)
