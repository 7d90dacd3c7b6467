/*
 * Shows a modal table of names defined more than once and reports whether the user pressed OK.
 * showPaneForDocument builds the panel on the stack, runs it and turns its result code into a
 * bool, where 1 means OK and anything else means no. The constructor fills one row per duplicate,
 * name on the left and library on the right, and puts a substitute wherever a name, library or
 * icon cannot be had, so one bad entry does not stop the question from being asked.
 */
#include "ScriptDocument/LibraryDuplicatesSheetController.h"

#include "AppKit/Sheets.h"

#include "ScriptDocument/ScriptModel.h"
#include "ScriptDocument/SheetButtons.h"
#include "ScriptEditor/TLOSAScriptGutterView.h"
#include "services/EventSourceTexts.h"

#include "Application/QVXApplication.h"
#include "CarbonCore/MacErrors.h"
#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/Help.h"
#include "MacToolboxLib/IconCache.h"

#include "Foundation/NotificationCenter.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The name as the document's scripting component writes it: a call of the handler, or a
// reference to the property.
QString NameText(ScriptDocumentBase* document, const ScriptLibraries::DuplicateRec& duplicate)
{
    try {
        // A missing document or script model takes the same way out as a failing component: the
        // throw lands in the catch below, which yields the substitute text.
        if (!document || !document->scriptModel())
            throw long(paramErr);
        CAEDesc name;
        name.SetString(duplicate.name);
        const COSAComponent& component = document->scriptModel()->component();
        const QString text = QString::fromStdU16String(duplicate.isHandler ? GetEventSourceText(name, component)
                                                                           : GetPropertyReferenceText(name, component));
        // A component that writes a subroutine call only in raw form: the call as the script
        // itself writes it.
        if (duplicate.isHandler && text.startsWith(QStringLiteral("\u00ABevent ascrpsbr\u00BB")))
            return duplicate.name + QStringLiteral("()");
        return text;
    } catch (...) {
        return LibraryDuplicatesSheetController::tr("cannot display name");
    }
}

}  // namespace

QString LibraryDuplicatesSheetController::question()
{
    return tr("These names are defined more than once. The first definition is used; "
              "the later ones are not copied into the script.");
}

bool LibraryDuplicatesSheetController::showPaneForDocument(ScriptDocumentBase* document,
                                                           const ScriptLibraries::DuplicateList& duplicates)
{
    LibraryDuplicatesSheetController panel(document, duplicates);
    // Runs until the panel is finished by done. The code is 1 only from the OK button; Cancel,
    // Escape and the termination notification all give 0.
    return AppKit::RunModal(&panel, question()) == 1;
}

// The panel hangs on the document's sheet window, or on none without a document. It keeps its own
// copy of the duplicate list, which also fixes the row count.
LibraryDuplicatesSheetController::LibraryDuplicatesSheetController(ScriptDocumentBase* document,
                                                                   const ScriptLibraries::DuplicateList& duplicates)
    : QDialog(document ? document->windowForSheet() : nullptr), mDuplicates(duplicates)
{
    setObjectName(QStringLiteral("LibraryDuplicatesPanel"));
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(question(), this));
    mDuplicatesView = new QTableWidget(int(mDuplicates.size()), 2, this);
    mDuplicatesView->setObjectName(QStringLiteral("DuplicatesTableView"));
    mDuplicatesView->setHorizontalHeaderLabels({tr("Name"), tr("Library")});
    mDuplicatesView->horizontalHeader()->setStretchLastSection(true);
    mDuplicatesView->verticalHeader()->hide();
    mDuplicatesView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mDuplicatesView->setTextElideMode(Qt::ElideMiddle);
    // Return and Escape reach the panel's buttons.
    mDuplicatesView->setFocusPolicy(Qt::NoFocus);
    for (int row = 0; row < int(mDuplicates.size()); ++row) {
        // Table row and list index are the same number, which holds because the table is created
        // with one row per duplicate and is not sorted.
        const auto& duplicate = *mDuplicates[size_t(row)];
        const QString kind = duplicate.isHandler ? tr("handler") : tr("property");
        auto* name = new QTableWidgetItem(
            QIcon(QPixmap::fromImage(TLOSAScriptGutterView::image(
                duplicate.isHandler ? QStringLiteral("Function12x12") : QStringLiteral("Property12x12")))),
            NameText(document, duplicate));
        name->setToolTip(kind);
        // Keeps the kind as a plain bool on the item, so it can be read back without depending on
        // the translated tooltip.
        name->setData(Qt::UserRole, duplicate.isHandler);
        mDuplicatesView->setItem(row, 0, name);
        QString library;
        QImage icon;
        try {
            // The name is fetched before the icon. If only the icon fails, the name is still shown
            // beside the stock icon; if the name fails, the cell stays without text.
            library = QString::fromStdU16String(duplicate.library->GetDisplayName());
            icon = QVX::gIconCache.GetIcon16(*duplicate.library);
        } catch (...) {
            icon = QVX::gIconCache.GetIcon32(FOUR_CHAR_CODE("macs"), FOUR_CHAR_CODE("docu"));
        }
        mDuplicatesView->setItem(row, 1, new QTableWidgetItem(QIcon(QPixmap::fromImage(icon)), library));
    }
    layout->addWidget(mDuplicatesView);
    AddHelpCancelOKButtons(this, layout, [this] { done(1); }, [this] { done(0); },
                           [] { GotoHelpPage(u"traceleafolder/openingafolder/libraryfolder/librarytech.html"); });
    // Without this the modal panel would stay up and hold its caller while the application is
    // shutting down.
    mObservations.add(QVXApplicationTerminatingNotification, nullptr, [this](const Foundation::Notification&) { done(0); });
    // Every way of closing the dialog emits finished, so the observation ends with the answer and
    // a later notification cannot call done on a panel that has already been answered.
    connect(this, &QDialog::finished, this, [this] { mObservations.removeAll(); });
}

#include "moc_LibraryDuplicatesSheetController.cpp"
