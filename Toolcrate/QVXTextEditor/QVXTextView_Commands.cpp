// The kit text view's text commands: shifting, entab and detab, prefix and suffix, change case,
// paste as string literal, select word and paragraph, and zap gremlins, with their sheets.
// Each change is one undo step with a named undo action; several selected ranges are
// Scintilla's multiple selections.
//
// Zap Gremlins acts on the selected ranges (the whole text when nothing is selected). The
// gremlins are the characters its three boxes name: characters outside ASCII, control
// characters (below 32 other than tab, line feed, carriage return and form feed, and 127),
// and null characters. Its three actions are:
//   0  delete each gremlin;
//   1  replace each gremlin with the replace-with text;
//   2  replace each gremlin with its code written as "\u" and four hexadecimal digits (the
//      default: nothing is lost and every gremlin becomes visible).

#include "QVXTextEditor/QVXTextView.h"

#include "AppKit/Application.h"
#include "AppKit/NibRegistry.h"
#include "Application/QVXSheetController.h"
#include "Foundation/Bundle.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QHBoxLayout>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

using AppKit::TextRange;

namespace {

QString KitString(const QString& key)
{
    const auto bundle = Foundation::Bundle::MainBundle();
    const QString text = bundle ? bundle->LocalizedString(key, QString(), QStringLiteral("QVXTextEditor")) : QString();
    return text.isEmpty() ? key : text;
}

bool IsLineEnd(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2029);
}

// Splits text into lines, each with its line end (CR LF counts as one).
QStringList Pieces(const QString& text)
{
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!IsLineEnd(text.at(i)))
            continue;
        if (text.at(i) == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        pieces << text.mid(start, i + 1 - start);
        start = i + 1;
    }
    if (start < text.size())
        pieces << text.mid(start);
    return pieces;
}

// The length of the piece's final line end (0, 1 or 2).
qsizetype LineEndLength(const QString& piece)
{
    if (piece.endsWith(QLatin1String("\r\n")))
        return 2;
    return !piece.isEmpty() && IsLineEnd(piece.back()) ? 1 : 0;
}

QString PrefixPiece(const QString& piece, const QString& prefix, const QString& suffix)
{
    const qsizetype end = piece.size() - LineEndLength(piece);
    return prefix + piece.left(end) + suffix + piece.mid(end);
}

QString UnprefixPiece(QString piece, const QString& prefix, const QString& suffix)
{
    if (!prefix.isEmpty() && piece.startsWith(prefix))
        piece.remove(0, prefix.size());
    const qsizetype end = piece.size() - LineEndLength(piece);
    if (!suffix.isEmpty() && end >= suffix.size() && QStringView(piece).left(end).endsWith(suffix))
        piece.remove(end - suffix.size(), suffix.size());
    return piece;
}

QString ShiftLeftPiece(const QString& piece, int tabWidth)
{
    int columns = 0;
    qsizetype i = 0;
    while (i < piece.size() && columns < tabWidth) {
        const QChar c = piece.at(i);
        if (c == QLatin1Char(' '))
            columns += 1;
        else if (c == QLatin1Char('\t'))
            columns += tabWidth;
        else
            break;
        ++i;
    }
    return piece.mid(i);
}

QString MapPieces(const QString& text, const std::function<QString(const QString&)>& transform)
{
    QString out;
    for (const QString& piece : Pieces(text))
        out += transform(piece);
    return out;
}

QString Capitalized(const QString& text)
{
    QString out;
    bool inWord = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool wordChar = c.isLetterOrNumber();
        out += wordChar ? (inWord ? QString(c).toLower() : QString(c).toUpper()) : QString(c);
        inWord = wordChar;
    }
    return out;
}

void RegisterSheets()
{
    auto radios = [](QWidget* parent, const QStringList& titles) {
        auto* box = new QWidget(parent);
        auto* layout = new QVBoxLayout(box);
        auto* group = new QButtonGroup(box);
        for (int tag = 0; tag < titles.size(); ++tag) {
            auto* button = new QRadioButton(KitString(titles.at(tag)), box);
            group->addButton(button, tag);
            layout->addWidget(button);
        }
        return box;
    };
    auto sheet = [](QObject* owner, const QString& name) {
        auto* controller = qobject_cast<QVXSheetController*>(owner);
        auto* dialog = new QDialog;
        dialog->setObjectName(name);
        new QVBoxLayout(dialog);
        controller->setSheet(dialog);
        return std::pair{controller, dialog};
    };
    auto buttons = [](QVXSheetController* controller, QDialog* dialog) {
        auto* row = new QWidget(dialog);
        auto* layout = new QHBoxLayout(row);
        auto* cancel = new QPushButton(KitString(QStringLiteral("Cancel")), row);
        auto* ok = new QPushButton(KitString(QStringLiteral("OK")), row);
        ok->setDefault(true);
        layout->addWidget(cancel);
        layout->addWidget(ok);
        QObject::connect(ok, &QPushButton::clicked, controller, [controller] { controller->doOK(nullptr); });
        QObject::connect(cancel, &QPushButton::clicked, controller, [controller] { controller->doCancel(nullptr); });
        dialog->layout()->addWidget(row);
    };
    if (!AppKit::HasNib(QStringLiteral("QVXTextChangeCase"))) {
        AppKit::RegisterNib(QStringLiteral("QVXTextChangeCase"), [=](QObject* owner) -> QWidget* {
            auto [controller, dialog] = sheet(owner, QStringLiteral("QVXTextChangeCase"));
            QWidget* cells = radios(dialog, {QStringLiteral("UPPER CASE"), QStringLiteral("lower case"),
                                             QStringLiteral("Unchanged"), QStringLiteral("Capitalize Words"),
                                             QStringLiteral("Unchanged"), QStringLiteral("Unchanged")});
            // Tags 2, 4 and 5 leave the text as it is: they are not offered.
            for (int tag : {2, 4, 5})
                cells->findChild<QButtonGroup*>()->button(tag)->hide();
            dialog->layout()->addWidget(cells);
            controller->setView(1, cells);
            buttons(controller, dialog);
            return dialog;
        });
    }
    if (!AppKit::HasNib(QStringLiteral("QVXTextPrefixSuffix"))) {
        AppKit::RegisterNib(QStringLiteral("QVXTextPrefixSuffix"), [=](QObject* owner) -> QWidget* {
            auto [controller, dialog] = sheet(owner, QStringLiteral("QVXTextPrefixSuffix"));
            QWidget* cells = radios(dialog, {QStringLiteral("Add"), QStringLiteral("Remove")});
            auto* prefix = new QLineEdit(dialog);
            auto* suffix = new QLineEdit(dialog);
            prefix->setPlaceholderText(KitString(QStringLiteral("Prefix")));
            suffix->setPlaceholderText(KitString(QStringLiteral("Suffix")));
            for (QWidget* w : {cells, static_cast<QWidget*>(prefix), static_cast<QWidget*>(suffix)})
                dialog->layout()->addWidget(w);
            controller->setView(1, cells);
            controller->setView(2, prefix);
            controller->setView(3, suffix);
            buttons(controller, dialog);
            return dialog;
        });
    }
    if (!AppKit::HasNib(QStringLiteral("QVXTextZapGremlins"))) {
        AppKit::RegisterNib(QStringLiteral("QVXTextZapGremlins"), [=](QObject* owner) -> QWidget* {
            auto [controller, dialog] = sheet(owner, QStringLiteral("QVXTextZapGremlins"));
            QWidget* cells = radios(dialog, {QStringLiteral("Delete"), QStringLiteral("Replace With"),
                                             QStringLiteral("Replace With Code")});
            auto* with = new QLineEdit(dialog);
            auto* nonAscii = new QCheckBox(KitString(QStringLiteral("Non-ASCII Characters")), dialog);
            auto* control = new QCheckBox(KitString(QStringLiteral("Control Characters")), dialog);
            auto* null = new QCheckBox(KitString(QStringLiteral("Null Characters")), dialog);
            for (QWidget* w : {cells, static_cast<QWidget*>(with), static_cast<QWidget*>(nonAscii),
                               static_cast<QWidget*>(control), static_cast<QWidget*>(null)})
                dialog->layout()->addWidget(w);
            controller->setView(1, cells);
            controller->setView(2, with);
            controller->setView(3, nonAscii);
            controller->setView(4, control);
            controller->setView(5, null);
            buttons(controller, dialog);
            return dialog;
        });
    }
}

QButtonGroup* Cells(QVXSheetController& controller)
{
    return controller.view(1)->findChild<QButtonGroup*>();
}

void SelectCell(QVXSheetController& controller, int tag)
{
    if (QAbstractButton* button = Cells(controller)->button(tag))
        button->setChecked(true);
}

int SelectedTag(QVXSheetController& controller)
{
    return Cells(controller)->checkedId();
}

}  // namespace

// ---- Selected ranges

QList<TextRange> QVXTextView::selectedRanges() const
{
    QList<TextRange> ranges;
    const int count = int(const_cast<QVXTextView*>(this)->SendScintilla(SCI_GETSELECTIONS));
    for (int i = 0; i < count; ++i) {
        const qsizetype start =
            offsetFromPosition(const_cast<QVXTextView*>(this)->SendScintilla(SCI_GETSELECTIONNSTART, i));
        const qsizetype end = offsetFromPosition(const_cast<QVXTextView*>(this)->SendScintilla(SCI_GETSELECTIONNEND, i));
        ranges << TextRange{start, end - start};
    }
    std::sort(ranges.begin(), ranges.end(), [](TextRange a, TextRange b) { return a.location < b.location; });
    return ranges;
}

void QVXTextView::setSelectedRanges(const QList<TextRange>& ranges)
{
    if (ranges.isEmpty())
        return;
    setSelectedRange(ranges.first());
    for (qsizetype i = 1; i < ranges.size(); ++i) {
        const TextRange r = makeClippedRange(ranges.at(i).location, ranges.at(i).length);
        SendScintilla(SCI_ADDSELECTION, positionFromOffset(r.end()), positionFromOffset(r.location));
    }
    if (ranges.size() > 1)
        SendScintilla(SCI_SETMAINSELECTION, 0);
}

TextRange QVXTextView::paragraphRange(TextRange range) const
{
    const QString text = string();
    qsizetype start = std::clamp<qsizetype>(range.location, 0, text.size());
    while (start > 0 && !IsLineEnd(text.at(start - 1)))
        --start;
    qsizetype last = range.length > 0 ? range.end() - 1 : range.location;
    last = std::clamp<qsizetype>(last, 0, text.size());
    qsizetype end = last;
    while (end < text.size() && !IsLineEnd(text.at(end)))
        ++end;
    if (end < text.size()) {
        if (text.at(end) == QLatin1Char('\r') && end + 1 < text.size() && text.at(end + 1) == QLatin1Char('\n'))
            ++end;
        ++end;
    }
    return {start, end - start};
}

// ---- Replacing the selection (the find engine's replacement)

void QVXTextView::replaceSelectionWithString(const QString& replacement)
{
    const TextRange selection = selectedRange();
    if (!isEditable() || !shouldChangeTextInRange(selection, replacement)) {
        AppKit::App()->beep();
        return;
    }
    SendScintilla(SCI_BEGINUNDOACTION);
    replaceCharactersInRange(selection, replacement);
    SendScintilla(SCI_ENDUNDOACTION);
    setSelectedRange({selection.location, replacement.size()});
    setUndoActionName(KitString(QStringLiteral("Replace")));
}

bool QVXTextView::replaceCharactersInRanges(const std::vector<RangeReplacement>& replacements)
{
    for (const RangeReplacement& r : replacements)
        if (!shouldChangeTextInRange(r.range, r.text))
            return false;
    // From the first to the last, each moved by what the earlier ones changed: the editor's
    // line index follows edits that go forward cheaply, while each step backwards costs a walk
    // over the lines between.
    SendScintilla(SCI_BEGINUNDOACTION);
    qsizetype shift = 0;
    for (const RangeReplacement& r : replacements) {
        const QByteArray bytes = r.text.toUtf8();
        const qsizetype start = r.range.location + shift;
        SendScintilla(SCI_SETTARGETRANGE, positionFromOffset(start), positionFromOffset(start + r.range.length));
        SendScintilla(SCI_REPLACETARGET, uintptr_t(bytes.size()), bytes.constData());
        shift += r.text.size() - r.range.length;
    }
    SendScintilla(SCI_ENDUNDOACTION);
    return true;
}

// ---- Line operations over the selected ranges

bool QVXTextView::changeSelectedRanges(const std::function<QString(const QString&)>& transform, const QString& undoName,
                                       bool selectUnchanged)
{
    const QList<TextRange> ranges = selectedRanges();
    if (ranges.size() <= 1) {
        const TextRange r = paragraphRange(selectedTotalRange());
        const QString changed = MapPieces(string().mid(r.location, r.length), transform);
        if (changed.size() == r.length) {
            if (selectUnchanged)
                setSelectedRange(r);
            return false;
        }
        setSelectedRange(r);
        insertText(changed);
        setSelectedRange({r.location, changed.size()});
        if (!undoName.isEmpty())
            setUndoActionName(KitString(undoName));
        return true;
    }
    // Several ranges: each as selected, shifted by the changes before it, in one undo step.
    const QString text = string();
    QList<QPair<TextRange, QString>> changes;
    qsizetype delta = 0;
    QList<TextRange> newRanges;
    for (const TextRange& r : ranges) {
        const QString changed = MapPieces(text.mid(r.location, r.length), transform);
        changes << qMakePair(r, changed);
        newRanges << TextRange{r.location + delta, changed.size()};
        delta += changed.size() - r.length;
    }
    if (delta == 0)
        return false;
    SendScintilla(SCI_BEGINUNDOACTION);
    // From the last range back, so earlier positions stay valid.
    for (qsizetype i = changes.size() - 1; i >= 0; --i)
        replaceCharactersInRange(changes.at(i).first, changes.at(i).second);
    SendScintilla(SCI_ENDUNDOACTION);
    setSelectedRanges(newRanges);
    if (!undoName.isEmpty())
        setUndoActionName(KitString(undoName));
    return true;
}

bool QVXTextView::prefixSelectedRanges(const QString& prefix, const QString& suffix)
{
    return changeSelectedRanges([&](const QString& piece) { return PrefixPiece(piece, prefix, suffix); }, QString(),
                                true);
}

bool QVXTextView::unprefixSelectedRanges(const QString& prefix, const QString& suffix)
{
    return changeSelectedRanges([&](const QString& piece) { return UnprefixPiece(piece, prefix, suffix); }, QString(),
                                true);
}

void QVXTextView::doShiftRight(QObject*)
{
    // A caret on the empty last line has nothing to shift.
    const TextRange r = paragraphRange(selectedTotalRange());
    if (selectedRanges().size() <= 1 && r.length == 0)
        return;
    if (prefixSelectedRanges(tabString(), QString()))
        setUndoActionName(KitString(QStringLiteral("ShiftRight")));
}

void QVXTextView::doShiftLeft(QObject*)
{
    const int tab = std::max(1, mTabSpaces);
    changeSelectedRanges([tab](const QString& piece) { return ShiftLeftPiece(piece, tab); },
                         QStringLiteral("ShiftLeft"), false);
}

// ---- Entab and detab

void QVXTextView::applyEntabDetab(bool entab)
{
    if (length() == 0)
        return;
    const int tab = std::max(1, mTabSpaces);
    const TextRange r = paragraphRange(selectedTotalRange());
    const QString changed = MapPieces(string().mid(r.location, r.length), [&](const QString& piece) {
        QString out;
        int col = 0;
        int run = 0;
        for (const QChar c : piece) {
            if (!entab) {
                if (c == QLatin1Char('\t')) {
                    const int next = (col / tab + 1) * tab;
                    out += QString(next - col, QLatin1Char(' '));
                    col = next;
                } else {
                    out += c;
                    ++col;
                }
                continue;
            }
            if (c == QLatin1Char('\t')) {
                col = (col / tab + 1) * tab;
                out.chop(run);
                out += QLatin1Char('\t');
                run = 0;
            } else if (c == QLatin1Char(' ')) {
                ++col;
                if (col % tab != 0) {
                    out += c;
                    ++run;
                } else {
                    if (run > 0) {
                        out.chop(run);
                        out += QLatin1Char('\t');
                    } else {
                        out += c;
                    }
                    run = 0;
                }
            } else {
                ++col;
                out += c;
                run = 0;
            }
        }
        return out;
    });
    setSelectedRange(r);
    if (changed.size() == r.length)
        return;
    insertText(changed);
    setSelectedRange({r.location, changed.size()});
    setUndoActionName(KitString(entab ? QStringLiteral("Entab") : QStringLiteral("Detab")));
}

void QVXTextView::doEntab(QObject*)
{
    applyEntabDetab(true);
}

void QVXTextView::doDetab(QObject*)
{
    applyEntabDetab(false);
}

// ---- Paste as string literal

void QVXTextView::doPasteAsStringLiteral(QObject*)
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !isEditable())
        return;
    QString text;
    if (data->hasText()) {
        text = data->text();
    } else if (data->hasUrls()) {
        QStringList paths;
        for (const QUrl& url : data->urls())
            paths << (url.isLocalFile() ? url.toLocalFile() : url.toString());
        text = paths.join(QLatin1Char('\n'));
    } else {
        return;
    }
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('"'), QLatin1String("\\\""));
    text.replace(QLatin1Char('\r'), QLatin1String("\\r\\\r"));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n\\\r"));
    insertText(QLatin1Char('"') + text + QLatin1Char('"'));
    setUndoActionName(KitString(QStringLiteral("PasteAsStringLiteral")));
}

// ---- Select word and paragraph

void QVXTextView::doSelectWord(QObject*)
{
    QList<TextRange> ranges;
    for (const TextRange& r : selectedRanges()) {
        const TextRange word = doubleClickFrom(r.location, r.length > 0 ? r.end() - 1 : r.location);
        const qsizetype start = std::min(r.location, word.location);
        const qsizetype end = std::max(r.end(), word.end());
        ranges << TextRange{start, end - start};
    }
    setSelectedRanges(ranges);
}

void QVXTextView::doSelectParagraph(QObject*)
{
    QList<TextRange> ranges;
    for (const TextRange& r : selectedRanges())
        ranges << paragraphRange(r);
    setSelectedRanges(ranges);
}

// ---- Change case

void QVXTextView::doChangeCase(QObject*)
{
    RegisterSheets();
    auto controller = QVXSheetController::controllerWithNib(QStringLiteral("QVXTextChangeCase"));
    SelectCell(*controller, mExtraState.value(QStringLiteral("changeCaseAction"), 1).toInt());
    QPointer<QVXTextView> self(this);
    controller->showSheet(window(), [self](QVXSheetController& sheet, int code) {
        if (self)
            self->didEndChangeCaseSheet(code, SelectedTag(sheet));
    });
}

void QVXTextView::didEndChangeCaseSheet(int returnCode, int tag)
{
    if (returnCode != 1)
        return;
    mExtraState.insert(QStringLiteral("changeCaseAction"), tag);
    const QList<TextRange> ranges = selectedRanges();
    const QString text = string();
    QList<QString> replacements;
    for (const TextRange& r : ranges) {
        const QString part = text.mid(r.location, r.length);
        switch (tag) {
        case 0:
            replacements << part.toUpper();
            break;
        case 1:
            replacements << part.toLower();
            break;
        case 3:
            replacements << Capitalized(part);
            break;
        case 2:
        case 4:
        case 5:
            replacements << part;
            break;
        default:
            qWarning("invalid Capitalization action");
            replacements << part.toUpper();
            break;
        }
    }
    // A change of case may change lengths (ß becomes SS): replace from the last range back and
    // select the ranges where they now lie.
    SendScintilla(SCI_BEGINUNDOACTION);
    for (qsizetype i = ranges.size() - 1; i >= 0; --i)
        replaceCharactersInRange(ranges.at(i), replacements.at(i));
    SendScintilla(SCI_ENDUNDOACTION);
    QList<TextRange> newRanges;
    qsizetype delta = 0;
    for (qsizetype i = 0; i < ranges.size(); ++i) {
        newRanges << TextRange{ranges.at(i).location + delta, replacements.at(i).size()};
        delta += replacements.at(i).size() - ranges.at(i).length;
    }
    setSelectedRanges(newRanges);
    setUndoActionName(KitString(QStringLiteral("ChangeCase")));
}

// ---- Prefix and suffix

void QVXTextView::doPrefixSuffix(QObject*)
{
    RegisterSheets();
    auto controller = QVXSheetController::controllerWithNib(QStringLiteral("QVXTextPrefixSuffix"));
    SelectCell(*controller, mExtraState.value(QStringLiteral("prefixSuffixAction"), 0).toInt());
    if (mExtraState.contains(QStringLiteral("prefixSuffixPrefix")))
        qobject_cast<QLineEdit*>(controller->view(2))->setText(mExtraState.value(QStringLiteral("prefixSuffixPrefix")).toString());
    if (mExtraState.contains(QStringLiteral("prefixSuffixSuffix")))
        qobject_cast<QLineEdit*>(controller->view(3))->setText(mExtraState.value(QStringLiteral("prefixSuffixSuffix")).toString());
    QPointer<QVXTextView> self(this);
    controller->showSheet(window(), [self](QVXSheetController& sheet, int code) {
        if (self)
            self->didEndPrefixSuffixSheet(code, SelectedTag(sheet), qobject_cast<QLineEdit*>(sheet.view(2))->text(),
                                          qobject_cast<QLineEdit*>(sheet.view(3))->text());
    });
}

void QVXTextView::didEndPrefixSuffixSheet(int returnCode, int tag, const QString& prefix, const QString& suffix)
{
    if (returnCode != 1)
        return;
    mExtraState.insert(QStringLiteral("prefixSuffixAction"), tag);
    mExtraState.insert(QStringLiteral("prefixSuffixPrefix"), prefix);
    mExtraState.insert(QStringLiteral("prefixSuffixSuffix"), suffix);
    if (tag != 0 && tag != 1)
        qWarning("invalid Prefix/Suffix action");
    const bool changed = tag == 1 ? unprefixSelectedRanges(prefix, suffix) : prefixSelectedRanges(prefix, suffix);
    if (changed)
        setUndoActionName(KitString(QStringLiteral("Prefix/Suffix")));
}

// ---- Zap gremlins

void QVXTextView::doZapGremlins(QObject*)
{
    RegisterSheets();
    auto controller = QVXSheetController::controllerWithNib(QStringLiteral("QVXTextZapGremlins"));
    SelectCell(*controller, mExtraState.value(QStringLiteral("zapGremlinsAction"), 2).toInt());
    if (mExtraState.contains(QStringLiteral("zapGremlinsReplaceWith")))
        qobject_cast<QLineEdit*>(controller->view(2))->setText(mExtraState.value(QStringLiteral("zapGremlinsReplaceWith")).toString());
    const char* keys[] = {"zapGremlinsZapNonASCII", "zapGremlinsZapControl", "zapGremlinsZapNull"};
    for (int i = 0; i < 3; ++i)
        qobject_cast<QCheckBox*>(controller->view(3 + i))->setChecked(mExtraState.value(QString::fromLatin1(keys[i]), true).toBool());
    QPointer<QVXTextView> self(this);
    controller->showSheet(window(), [self](QVXSheetController& sheet, int code) {
        if (!self)
            return;
        auto box = [&](int n) { return qobject_cast<QCheckBox*>(sheet.view(n))->isChecked(); };
        self->didEndZapGremlinsSheet(code, SelectedTag(sheet), qobject_cast<QLineEdit*>(sheet.view(2))->text(), box(3),
                                     box(4), box(5));
    });
}

void QVXTextView::didEndZapGremlinsSheet(int returnCode, int tag, const QString& replaceWith, bool zapNonASCII,
                                         bool zapControl, bool zapNull)
{
    if (returnCode != 1)
        return;
    if (tag < 0 || tag > 2) {
        qWarning("invalid Zap Gremlins action");
        return;
    }
    mExtraState.insert(QStringLiteral("zapGremlinsAction"), tag);
    mExtraState.insert(QStringLiteral("zapGremlinsReplaceWith"), replaceWith);
    mExtraState.insert(QStringLiteral("zapGremlinsZapNonASCII"), zapNonASCII);
    mExtraState.insert(QStringLiteral("zapGremlinsZapControl"), zapControl);
    mExtraState.insert(QStringLiteral("zapGremlinsZapNull"), zapNull);
    auto isGremlin = [&](ushort u) {
        if (u == 0)
            return zapNull;
        if ((u < 32 && u != '\t' && u != '\n' && u != '\r' && u != '\f') || u == 127)
            return zapControl;
        return u > 127 && zapNonASCII;
    };
    QList<TextRange> ranges = selectedRanges();
    if (ranges.size() <= 1 && selectedRange().length == 0)
        ranges = {TextRange{0, length()}};
    const QString text = string();
    QList<QString> replacements;
    bool any = false;
    for (const TextRange& r : ranges) {
        QString out;
        for (qsizetype i = r.location; i < r.end(); ++i) {
            const ushort u = text.at(i).unicode();
            if (!isGremlin(u)) {
                out += text.at(i);
                continue;
            }
            any = true;
            if (tag == 1)
                out += replaceWith;
            else if (tag == 2)
                out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
        }
        replacements << out;
    }
    if (!any)
        return;
    SendScintilla(SCI_BEGINUNDOACTION);
    for (qsizetype i = ranges.size() - 1; i >= 0; --i)
        replaceCharactersInRange(ranges.at(i), replacements.at(i));
    SendScintilla(SCI_ENDUNDOACTION);
    setUndoActionName(KitString(QStringLiteral("ZapGremlins")));
}
