#include "ScriptEditor/TLOSAScriptGotoLineController.h"

#include "ScriptEditor/TLOSAScriptModel.h"
#include "ScriptEditor/TLOSAScriptStrings.h"
#include "ScriptEditor/TLOSAScriptTextView.h"

#include "AppKit/Alert.h"
#include "AppKit/NibRegistry.h"
#include "AppKit/Sheets.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kNib = QStringLiteral("TLOSAScriptGotoLine");

void RegisterGotoLineNib()
{
    if (AppKit::HasNib(kNib))
        return;
    AppKit::RegisterNib(kNib, [](QObject* owner) -> QWidget* {
        auto* controller = qobject_cast<QVXSheetController*>(owner);
        auto* sheet = new QDialog;
        auto* layout = new QVBoxLayout(sheet);
        auto* form = new QFormLayout;
        auto* field = new QLineEdit(sheet);
        field->setObjectName(QStringLiteral("lineField"));
        form->addRow(TLPellamKitString(QStringLiteral("LineNumber"), QStringLiteral("Line:")), field);
        auto* count = new QLabel(sheet);
        layout->addLayout(form);
        layout->addWidget(count);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, sheet);
        layout->addWidget(buttons);
        QObject::connect(buttons, &QDialogButtonBox::accepted, controller, [controller] { controller->doOK(nullptr); });
        QObject::connect(buttons, &QDialogButtonBox::rejected, controller, [controller] { controller->doCancel(nullptr); });
        controller->setSheet(sheet);
        controller->setView(1, field);
        controller->setView(2, count);
        return sheet;
    });
}

}  // namespace

std::shared_ptr<TLOSAScriptGotoLineController> TLOSAScriptGotoLineController::controller()
{
    return std::make_shared<TLOSAScriptGotoLineController>();
}

TLOSAScriptGotoLineController::TLOSAScriptGotoLineController()
    : QVXSheetController((RegisterGotoLineNib(), kNib))
{
}

void TLOSAScriptGotoLineController::showSheetFor(TLOSAScriptTextView* textView)
{
    if (!textView || !textView->scriptModel())
        return;
    TLOSAScriptModel* model = textView->scriptModel();
    const SInt32 current = model->offsetToParagraph(SInt32(textView->selectedRange().location));
    mMaxLines = model->paragraphCount();
    mTextView = textView;
    auto* field = qobject_cast<QLineEdit*>(view(1));
    field->clear();
    field->setText(QString::number(current + 1));
    field->selectAll();
    if (auto* label = qobject_cast<QLabel*>(view(2)))
        label->setText(TLPellamKitString(QStringLiteral("MaxLines"), QStringLiteral("(%1 line%2)"))
                           .arg(mMaxLines)
                           .arg(mMaxLines >= 2 ? QStringLiteral("s") : QString()));
    showSheet(textView->window(), {});
    field->setFocus();
}

void TLOSAScriptGotoLineController::doOK(QObject* sender)
{
    auto* field = qobject_cast<QLineEdit*>(view(1));
    bool ok = false;
    const qlonglong line = field ? field->text().trimmed().toLongLong(&ok) : 0;
    if (ok && line >= 1 && line <= mMaxLines) {
        QVXSheetController::doOK(sender);
        return;
    }
    // The sheet stays open.
    AppKit::Alert alert;
    alert.setMessageText(TLPellamKitString(QStringLiteral("GoToLine"), QStringLiteral("Go To Line")));
    alert.setInformativeText(TLPellamKitString(QStringLiteral("GoToLineError"),
                                               QStringLiteral("Enter a line number from 1 to %1."))
                                 .arg(mMaxLines));
    alert.addButtonWithTitle(TLPellamKitString(QStringLiteral("Cancel"), QStringLiteral("Cancel")));
    alert.runModal();
}

void TLOSAScriptGotoLineController::sheetDidEnd(QDialog* sheet, int returnCode)
{
    const QString text = view(1) ? qobject_cast<QLineEdit*>(view(1))->text().trimmed() : QString();
    QPointer<TLOSAScriptTextView> textView = mTextView;
    QVXSheetController::sheetDidEnd(sheet, returnCode);
    if (returnCode != AppKit::SheetOK || !textView || !textView->scriptModel())
        return;
    const SInt32 line = SInt32(text.toLongLong());
    TLOSAScriptModel* model = textView->scriptModel();
    if (line < 1 || line > model->paragraphCount())
        return;
    const NSRange range = model->paragraphRange(line - 1);
    textView->setSelectedRange({range.location, 0});
    textView->scrollRangeToVisible({range.location, range.length});
}

#include "moc_TLOSAScriptGotoLineController.cpp"
