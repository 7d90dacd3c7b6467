#pragma once
// TLPackedText: a text kept compressed while it waits for a question that may never come, such
// as the text a whole replacement took away or the typed text a check replaced. A script's
// text is large and such a text may wait for as long as the document is open; compressed, it
// takes a small part of the room. Every unit is kept as it was (lone surrogates included).

#include <QByteArray>
#include <QString>

class TLPackedText {
public:
    TLPackedText() = default;
    explicit TLPackedText(const QString& text);

    QString text() const;
    qsizetype size() const { return mSize; }
    // Whether `other` is this text. Asked on every edit of a document: a text of another
    // length or hash is told apart without unpacking.
    bool isSameAs(const QString& other) const;

private:
    QByteArray mPacked;
    qsizetype mSize = 0;
    size_t mHash = 0;
};
