// The description of a script document: the rich text kept with the script, its plain form,
// the editable text storage made on first use, and the sheet that edits it.
#include "ScriptDocument/ScriptDescription.h"

#include "ScriptDocument/DescriptionSheetController.h"
#include "ScriptDocument/ScriptDocumentBase.h"

#include "Foundation/NotificationCenter.h"

#include <QTextDocument>

namespace {

QString PlainOfHtml(const QString& html)
{
    if (html.isEmpty())
        return {};
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

}  // namespace

ScriptDescription::ScriptDescription(ScriptDocumentBase& document) : m_document(document) {}

QString ScriptDescription::attributedScriptDescription() const
{
    if (m_descriptionStorage)
        return m_descriptionStorage->isEmpty() ? QString() : m_descriptionStorage->toHtml();
    return m_description;
}

QString ScriptDescription::scriptDescription() const
{
    if (m_descriptionStorage)
        return m_descriptionStorage->toPlainText();
    return PlainOfHtml(m_description);
}

void ScriptDescription::setScriptDescription(const QString& text)
{
    setAttributedScriptDescription(text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpacePre));
}

void ScriptDescription::setAttributedScriptDescription(const QString& html)
{
    const bool wasEmpty = scriptDescription().isEmpty();
    if (m_descriptionStorage) {
        QTextDocument* storage = m_descriptionStorage;
        m_descriptionStorage = nullptr;
        storage->disconnect(&m_document);
        delete storage;
    }
    m_description = html;
    if (!(wasEmpty && scriptDescription().isEmpty()))
        m_document.makeDirty();
    m_document.m_runControl->setState(kStateRefresh);
    Foundation::NotificationCenter::defaultCenter().postNotificationName(
        QStringLiteral("ScriptDescriptionChangedNotification"), &m_document);
}

QTextDocument* ScriptDescription::descriptionTextStorage()
{
    if (!m_descriptionStorage) {
        auto* storage = new QTextDocument(&m_document);
        if (!m_description.isEmpty())
            storage->setHtml(m_description);
        QObject::connect(storage, &QTextDocument::contentsChanged, &m_document, [this] { m_document.makeDirty(); });
        m_descriptionStorage = storage;
    }
    return m_descriptionStorage;
}

void ScriptDescription::doShowDescription()
{
    DescriptionSheetController::showSheet(m_document.windowForSheet(), &m_document);
}
