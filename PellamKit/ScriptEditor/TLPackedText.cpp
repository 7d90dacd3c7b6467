#include "ScriptEditor/TLPackedText.h"

#include <QHash>

TLPackedText::TLPackedText(const QString& text)
    : mPacked(qCompress(reinterpret_cast<const uchar*>(text.constData()), qsizetype(text.size() * sizeof(QChar)))),
      mSize(text.size()), mHash(qHash(text))
{
    // The compressor leaves room for the worst case: only what it wrote is kept.
    mPacked.squeeze();
}

QString TLPackedText::text() const
{
    if (mSize == 0)
        return QString();
    const QByteArray units = qUncompress(mPacked);
    return QString(reinterpret_cast<const QChar*>(units.constData()), units.size() / qsizetype(sizeof(QChar)));
}

bool TLPackedText::isSameAs(const QString& other) const
{
    return other.size() == mSize && qHash(other) == mHash && other == text();
}
