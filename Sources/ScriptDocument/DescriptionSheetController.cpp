// The sheet of a script document's description.

#include "ScriptDocument/DescriptionSheetController.h"

#include "ScriptDocument/ScriptDocumentBase.h"

#include "Application/QVXApplication.h"
#include "MacToolboxLib/Help.h"

#include "AppKit/Sheets.h"
#include "AppKit/TextResources.h"
#include "Foundation/NotificationCenter.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// --- DescriptionTextView -------------------------------------------------------------------------

void DescriptionTextView::undo(QObject*)
{
    // The sheet's text has its own history: the document window's edits are not touched.
    document()->undo();
}

void DescriptionTextView::redo(QObject*)
{
    document()->redo();
}

QVariant DescriptionTextView::loadResource(int type, const QUrl&)
{
    // Never no answer: on that the text document would open the named file itself.
    return AppKit::UnservedTextResource(type);
}

void DescriptionTextView::keyPressEvent(QKeyEvent* event)
{
    // Enter confirms and Escape cancels whatever modifiers are held; Return stays a line break.
    if (event->key() == Qt::Key_Enter && mController) {
        mController->doOK();
        return;
    }
    if (event->key() == Qt::Key_Escape && mController) {
        mController->doCancel();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

// --- DescriptionSheetController ------------------------------------------------------------------

DescriptionSheetController* DescriptionSheetController::attachedTo(QWidget* window)
{
    // A sheet that has ended is only waiting to be deleted: it no longer counts.
    if (window)
        for (auto* sheet : window->findChildren<DescriptionSheetController*>(QString(), Qt::FindDirectChildrenOnly))
            if (!sheet->mEnded)
                return sheet;
    return nullptr;
}

DescriptionSheetController* DescriptionSheetController::showSheet(QWidget* window, ScriptDocumentBase* document)
{
    if (!window || !document || attachedTo(window))
        return nullptr;
    auto* sheet = new DescriptionSheetController(window, document);
    sheet->loadDescription();
    sheet->mShowRulers->setChecked(document->showDescriptionRulers());
    sheet->doToggleRulers();
    sheet->mShowDescription->setChecked(document->showStartup());
    // A sheet of the window's own: while it is up, the window's commands stand still.
    AppKit::BeginSheet(sheet, window, [sheet](int returnCode) { sheet->sheetDidEnd(returnCode); });
    sheet->mText->setFocus();
    return sheet;
}

DescriptionSheetController::DescriptionSheetController(QWidget* window, ScriptDocumentBase* document)
    : QDialog(window), mDocument(document)
{
    setObjectName(QStringLiteral("DescriptionPanel"));
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(480, 360);
    auto* layout = new QVBoxLayout(this);

    // The ruler: the paragraph alignment of the selection.
    mRuler = new QWidget(this);
    auto* rulerLayout = new QHBoxLayout(mRuler);
    rulerLayout->setContentsMargins(0, 0, 0, 0);
    const struct {
        const char* title;
        Qt::Alignment alignment;
    } alignments[] = {{"Left", Qt::AlignLeft}, {"Center", Qt::AlignHCenter}, {"Right", Qt::AlignRight},
                      {"Justify", Qt::AlignJustify}};
    for (const auto& a : alignments) {
        auto* button = new QToolButton(mRuler);
        button->setText(tr(a.title));
        const Qt::Alignment alignment = a.alignment;
        connect(button, &QToolButton::clicked, this, [this, alignment] { mText->setAlignment(alignment); });
        rulerLayout->addWidget(button);
    }
    rulerLayout->addStretch();
    layout->addWidget(mRuler);

    mText = new DescriptionTextView(this);
    mText->setObjectName(QStringLiteral("descriptionText"));
    mText->setAcceptRichText(true);
    mText->setUndoRedoEnabled(true);
    mText->setController(this);
    layout->addWidget(mText, 1);

    mShowRulers = new QCheckBox(tr("Show ruler"), this);
    mShowDescription = new QCheckBox(tr("Show description when the applet starts"), this);
    layout->addWidget(mShowRulers);
    layout->addWidget(mShowDescription);
    connect(mShowRulers, &QCheckBox::toggled, this, [this] { doToggleRulers(); });

    auto* buttons = new QDialogButtonBox(this);
    auto* help = buttons->addButton(QDialogButtonBox::Help);
    mCancelButton = buttons->addButton(QDialogButtonBox::Cancel);
    mOKButton = buttons->addButton(QDialogButtonBox::Ok);
    // Return belongs to the text; only Enter in the text and the buttons end the sheet.
    mOKButton->setAutoDefault(false);
    mCancelButton->setAutoDefault(false);
    layout->addWidget(buttons);
    connect(mOKButton, &QPushButton::clicked, this, [this] { doOK(); });
    connect(mCancelButton, &QPushButton::clicked, this, [this] { doCancel(); });
    connect(help, &QPushButton::clicked, this, [this] { doHelp(); });

    auto& center = Foundation::NotificationCenter::defaultCenter();
    // Quitting keeps what was typed.
    center.addObserver(this, QVXApplicationTerminatingNotification, nullptr,
                       [this](const Foundation::Notification&) { doOK(); });
    center.addObserver(this, QStringLiteral("ScriptDescriptionChangedNotification"), nullptr,
                       [this](const Foundation::Notification& notification) {
                           scriptDescriptionDidChange(notification.object);
                       });
}

void DescriptionSheetController::loadDescription()
{
    if (!mDocument)
        return;
    // A new history starts with the loaded text: Undo never takes the sheet back past it.
    mText->setUndoRedoEnabled(false);
    mText->setHtml(mDocument->attributedScriptDescription());
    mText->setUndoRedoEnabled(true);
    mText->document()->setModified(false);
}

void DescriptionSheetController::scriptDescriptionDidChange(const void* document)
{
    // Another document's description is no news for this sheet, and what was typed here is
    // not thrown away for a change made elsewhere.
    if (!mDocument || document != mDocument.data() || mText->document()->isModified())
        return;
    loadDescription();
}

void DescriptionSheetController::doOK(QObject*)
{
    done(1);
}

void DescriptionSheetController::doCancel(QObject*)
{
    done(0);
}

void DescriptionSheetController::doToggleRulers(QObject*)
{
    mRuler->setVisible(mShowRulers->isChecked());
}

void DescriptionSheetController::doHelp(QObject*)
{
    GotoHelpPage(u"traceleafolder/openingafolder/descript.html");
}

void DescriptionSheetController::sheetDidEnd(int returnCode)
{
    if (mEnded)
        return;
    mEnded = true;
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
    hide();
    if (returnCode != 1 || !mDocument)
        return;
    // Only an edited text replaces the description (and tells its observers); the settings are
    // written back in any case.
    if (mText->document()->isModified())
        mDocument->setAttributedScriptDescription(mText->toHtml());
    mDocument->setShowDescriptionRulers(mShowRulers->isChecked());
    mDocument->setShowStartup(mShowDescription->isChecked());
}

#include "moc_DescriptionSheetController.cpp"
