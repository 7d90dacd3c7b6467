// Completion in the script text view: the model's words for the partial word before the
// caret, in a popup list under it.

#include "ScriptEditor/TLOSAScriptTextView.h"

#include "AppKit/Application.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QStringListModel>

using AppKit::TextRange;

namespace {

// Letters, digits and underscores make up a word, so a period, hyphen or blank ends the backward
// walk in rangeForUserCompletion.
bool IsWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

}  // namespace

// Walks back from the start of the selection, so selected text is not part of the partial word.
// With "tell doc" and the caret at 8 the result is {5, 3}; right after a blank it is an empty
// range at the caret.
TextRange TLOSAScriptTextView::rangeForUserCompletion() const
{
    const TextRange selection = selectedRange();
    const QString& text = sourceText();
    const qsizetype end = std::min<qsizetype>(selection.location, text.size());
    qsizetype start = end;
    while (start > 0 && IsWordCharacter(text.at(start - 1)))
        --start;
    return TextRange{start, end - start};
}

bool TLOSAScriptTextView::isCompletionListShown() const
{
    const auto* completer = findChild<QCompleter*>(QStringLiteral("TLOSAScriptCompleter"), Qt::FindDirectChildrenOnly);
    return completer && completer->popup()->isVisible();
}

void TLOSAScriptTextView::complete(QObject*)
{
    const TextRange partial = rangeForUserCompletion();
    const QStringList words = mScriptModel && !isReadOnly()
        ? mScriptModel->completionsForPartialWordRange(this, NSRange{long(partial.location), long(partial.length)})
        : QStringList();
    // No model, a read-only view and a model without suggestions all end here, with a beep and no
    // list.
    if (words.isEmpty()) {
        if (AppKit::App())
            AppKit::App()->beep();
        return;
    }
    auto* completer = findChild<QCompleter*>(QStringLiteral("TLOSAScriptCompleter"), Qt::FindDirectChildrenOnly);
    if (!completer) {
        // The view as parent owns the completer and lets the direct-child lookup by name find it
        // again on the next call.
        completer = new QCompleter(this);
        completer->setObjectName(QStringLiteral("TLOSAScriptCompleter"));
        // The model has already chosen the words and no prefix is set here, so the completer must
        // show the list as it is.
        completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        completer->setModel(new QStringListModel(completer));
        completer->setWidget(this);
    }
    static_cast<QStringListModel*>(completer->model())->setStringList(words);
    // The completer is reused, and each connection captures the partial range of its own call.
    // Without this, older connections would also fire and replace text at outdated ranges.
    QObject::disconnect(completer, qOverload<const QString&>(&QCompleter::activated), this, nullptr);
    connect(completer, qOverload<const QString&>(&QCompleter::activated), this, [this, partial](const QString& word) {
        // The partial word is still what was completed only when nothing changed meanwhile.
        if (partial.end() > length() || sourceText().mid(partial.location, partial.length).isNull())
            return;
        replaceRangeAsOneStep(partial, word, QString());
        // For partial {5, 3} and "document" the caret lands at 5 + 8 = 13, after the word.
        setSelectedRange({partial.location + word.size(), 0});
    });
    const QRectF area = contentToViewport(rangeArea(TextRange{partial.location, 0}));
    // The completer places its popup relative to the view, not its viewport, hence the added
    // viewport position.
    QRect popup = area.toAlignedRect().translated(viewport()->pos());
    popup.setWidth(std::max(200, completer->popup()->sizeHintForColumn(0) + 24));
    completer->complete(popup);
    completer->popup()->setCurrentIndex(completer->completionModel()->index(0, 0));
}
