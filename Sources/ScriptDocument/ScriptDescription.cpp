// The description of a script document: the rich text kept with the script, its plain form,
// the editable text storage made on first use, and the sheet that edits it.
#include "ScriptDocument/ScriptDescription.h"

#include "ScriptDocument/DescriptionSheetController.h"
#include "ScriptDocument/ScriptDocumentBase.h"

#include "Foundation/NotificationCenter.h"
#include "services/AttributedString.h"

#include <QTextBlock>
#include <QTextDocument>

namespace {

// The HTML goes through a temporary QTextDocument, so tags and entities are resolved as they are
// for the editable storage. Markup without visible text comes back as an empty string, which the
// empty test in setAttributedScriptDescription counts on.
QString PlainOfHtml(const QString& html)
{
    if (html.isEmpty())
        return {};
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

// The text of a rich-text document with the character styles that printing keeps; blocks end
// with a line break, the last one excepted.
AttributedString StyledText(const QTextDocument& document)
{
    AttributedString text;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment piece = fragment.fragment();
            if (!piece.isValid())
                continue;
            const QTextCharFormat format = piece.charFormat();
            QVariantMap attributes;
            attributes.insert(QLatin1String(NSFontAttributeName), format.font());
            // Only a colour set on the run itself is passed on; other runs carry no colour
            // attribute.
            if (format.hasProperty(QTextFormat::ForegroundBrush))
                attributes.insert(QLatin1String(NSForegroundColorAttributeName), format.foreground().color());
            if (format.fontUnderline())
                attributes.insert(QLatin1String(NSUnderlineStyleAttributeName), 1);
            // A line separator inside a block (a soft break) is a line break on paper too.
            text.append(piece.text().replace(QChar::LineSeparator, QLatin1Char('\n')), attributes);
        }
        // The break carries no attributes, and the last block gets none: blocks "a" and "b" give
        // "a\nb".
        if (block.next().isValid())
            text.append(QStringLiteral("\n"), {});
    }
    return text;
}

}  // namespace

ScriptDescription::ScriptDescription(ScriptDocumentBase& document) : m_document(document) {}

QString ScriptDescription::attributedScriptDescription() const
{
    // An emptied storage would still give toHtml() a full HTML skeleton, so emptiness is tested
    // first and reported as an empty string.
    if (m_descriptionStorage)
        return m_descriptionStorage->isEmpty() ? QString() : m_descriptionStorage->toHtml();
    return m_description;
}

AttributedString ScriptDescription::styledScriptDescription() const
{
    if (m_descriptionStorage)
        return StyledText(*m_descriptionStorage);
    if (m_description.isEmpty())
        return {};
    QTextDocument document;
    document.setHtml(m_description);
    return StyledText(document);
}

QString ScriptDescription::scriptDescription() const
{
    if (m_descriptionStorage)
        return m_descriptionStorage->toPlainText();
    return PlainOfHtml(m_description);
}

void ScriptDescription::setScriptDescription(const QString& text)
{
    // The conversion escapes markup characters, so "a < b" stays text, and WhiteSpacePre keeps
    // line breaks and runs of spaces. Empty text skips it, as it would otherwise be stored as an
    // empty paragraph.
    setAttributedScriptDescription(text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpacePre));
}

void ScriptDescription::setAttributedScriptDescription(const QString& html)
{
    // Read before anything is replaced, because scriptDescription() answers from the storage or
    // from m_description, whichever is in force.
    const bool wasEmpty = scriptDescription().isEmpty();
    if (m_descriptionStorage) {
        // The member is cleared first, so code running during the deletion finds no storage, and
        // the disconnect keeps the dying text from marking the document edited. A pointer obtained
        // earlier from descriptionTextStorage() is invalid afterwards.
        QTextDocument* storage = m_descriptionStorage;
        m_descriptionStorage = nullptr;
        storage->disconnect(&m_document);
        delete storage;
    }
    m_description = html;
    if (!(wasEmpty && scriptDescription().isEmpty()))
        m_document.makeDirty();
    m_document.m_runControl->setState(kStateRefresh);
    // Posted last, so an observer that asks for the description gets the new one.
    Foundation::NotificationCenter::defaultCenter().postNotificationName(
        QStringLiteral("ScriptDescriptionChangedNotification"), &m_document);
}

QTextDocument* ScriptDescription::descriptionTextStorage()
{
    if (!m_descriptionStorage) {
        auto* storage = new QTextDocument(&m_document);
        if (!m_description.isEmpty())
            storage->setHtml(m_description);
        // Connected only after setHtml, so filling the storage with the kept text is no edit. From
        // here on m_description is no longer updated; the getters look at the storage first.
        QObject::connect(storage, &QTextDocument::contentsChanged, &m_document, [this] { m_document.makeDirty(); });
        m_descriptionStorage = storage;
    }
    return m_descriptionStorage;
}

void ScriptDescription::doShowDescription()
{
    DescriptionSheetController::showSheet(m_document.windowForSheet(), &m_document);
}
