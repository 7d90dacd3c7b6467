// The sheet of a script document's stored defaults.

#include "ScriptDocument/DefaultStateSheetController.h"

#include "ScriptDocument/ScriptDocument.h"
#include "ScriptDocument/SheetButtons.h"

#include "Application/QVXApplication.h"
#include "MacToolboxLib/Help.h"

#include "AppKit/Sheets.h"
#include "Foundation/NotificationCenter.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

DefaultStateSheetController* DefaultStateSheetController::attachedTo(QWidget* window)
{
    // The constructor makes the window the sheet's parent, so a search of the direct children is
    // enough; a sheet on a window nested deeper is not taken for this one's.
    return window ? window->findChild<DefaultStateSheetController*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

DefaultStateSheetController* DefaultStateSheetController::showSheet(QWidget* window, ScriptDocument* document)
{
    // Null also comes back when the window already has such a sheet, so a window never gets a
    // second one.
    if (!window || !document || attachedTo(window))
        return nullptr;
    auto* sheet = new DefaultStateSheetController(window, document);
    // A part that is empty has nothing to store: its box is off and disabled.
    const auto offer = [](QCheckBox* box, bool available) {
        // sheetDidEnd reads only the check mark, so a part that is not available must be unchecked
        // as well as disabled. With an empty description, for example, the second argument of
        // doSaveSizeAndState is false.
        box->setChecked(available);
        box->setEnabled(available);
    };
    offer(sheet->mContents, !document->sourceString().isEmpty());
    offer(sheet->mDescription, !document->scriptDescription().isEmpty());
    offer(sheet->mLibraries, !document->libraries().isEmpty());
    offer(sheet->mExpressions, document->hasExpressions());
    AppKit::BeginSheet(sheet, window, [sheet](int returnCode) { sheet->sheetDidEnd(returnCode); });
    return sheet;
}

DefaultStateSheetController::DefaultStateSheetController(QWidget* window, ScriptDocument* document)
    : QDialog(window), mDocument(document)
{
    setObjectName(QStringLiteral("DefaultStatePanel"));
    setWindowModality(Qt::WindowModal);
    // The dialog frees itself once closed, so a pointer kept from showSheet must not be used after
    // that.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("New scripts start with this window's:"), this));
    mSizeAndState = new QCheckBox(tr("Size and state"), this);
    mSizeAndState->setChecked(true);
    mSizeAndState->setEnabled(false);  // always stored
    mContents = new QCheckBox(tr("Script text"), this);
    mDescription = new QCheckBox(tr("Description"), this);
    mLibraries = new QCheckBox(tr("Libraries"), this);
    mExpressions = new QCheckBox(tr("Watch expressions"), this);
    for (QCheckBox* box : {mSizeAndState, mContents, mDescription, mLibraries, mExpressions})
        layout->addWidget(box);
    AddHelpCancelOKButtons(this, layout, [this] { doOK(); }, [this] { doCancel(); }, [this] { doHelp(); });
    // The handler captures this, so the registration must not outlive the sheet; sheetDidEnd
    // removes it.
    Foundation::NotificationCenter::defaultCenter().addObserver(
        this, QVXApplicationTerminatingNotification, nullptr, [this](const Foundation::Notification&) { doCancel(); });
}

void DefaultStateSheetController::doOK(QObject*)
{
    // Nothing is stored here: the 1 reaches sheetDidEnd, which does the saving.
    done(1);
}

void DefaultStateSheetController::doCancel(QObject*)
{
    done(0);
}

void DefaultStateSheetController::doHelp(QObject*)
{
    GotoHelpPage(u"traceleafolder/developfolder/editfolder/scriptwifolder/default.html");
}

void DefaultStateSheetController::sheetDidEnd(int returnCode)
{
    // Once the sheet has ended, a terminating application must not call doCancel on it again.
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
    hide();
    // The document is held weakly: if it was destroyed while the sheet was up, OK stores nothing.
    // Size and state has no argument because it is not a choice; script text and libraries alone
    // give true, false, true, false.
    if (returnCode == 1 && mDocument)
        mDocument->doSaveSizeAndState(mContents->isChecked(), mDescription->isChecked(), mLibraries->isChecked(),
                                      mExpressions->isChecked());
}

#include "moc_DefaultStateSheetController.cpp"
