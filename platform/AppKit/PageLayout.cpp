#include "AppKit/PageLayout.h"

#include "AppKit/Exceptions.h"
#include "AppKit/Sheets.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QtDebug>
#include <memory>

namespace AppKit {
namespace {

// The printer the dialog edits, made before the dialog that points at it.
struct PageSetupPrinter {
    explicit PageSetupPrinter(const PrintInfo& info) : m_panelPrinter(QPrinter::HighResolution)
    {
        m_panelPrinter.setFullPage(true);
        m_panelPrinter.setPageLayout(info.pageLayout());
    }
    QPrinter m_panelPrinter;
};

// Qt's page-setup dialog puts its choices into the printer only when it ends inside exec().
// Shown as a sheet it ends without exec(), so on OK the panel reads the choices from the
// dialog's own controls and puts them into the printer itself.
class PageSetupPanel : private PageSetupPrinter, public QPageSetupDialog {
public:
    PageSetupPanel(const PrintInfo& info, QWidget* parent)
        : PageSetupPrinter(info), QPageSetupDialog(&m_panelPrinter, parent), m_original(info)
    {
    }

    int exec() override
    {
        m_inExec = true;
        const int code = QPageSetupDialog::exec();
        m_inExec = false;
        return code;
    }

    void done(int code) override
    {
        if (code == Accepted && !m_inExec)
            takeChoices();
        QPageSetupDialog::done(code);
    }

    // The print info handed in with the paper, orientation and margins chosen.
    PrintInfo edited() const
    {
        PrintInfo info = m_original;
        info.setPageLayout(m_panelPrinter.pageLayout());
        return info;
    }

private:
    void takeChoices()
    {
        auto* sizes = findChild<QComboBox*>(QStringLiteral("pageSizeCombo"));
        auto* units = findChild<QComboBox*>(QStringLiteral("unitCombo"));
        auto* landscape = findChild<QRadioButton*>(QStringLiteral("landscape"));
        auto* reverseLandscape = findChild<QRadioButton*>(QStringLiteral("reverseLandscape"));
        auto* width = findChild<QDoubleSpinBox*>(QStringLiteral("pageWidth"));
        auto* height = findChild<QDoubleSpinBox*>(QStringLiteral("pageHeight"));
        auto* top = findChild<QDoubleSpinBox*>(QStringLiteral("topMargin"));
        auto* left = findChild<QDoubleSpinBox*>(QStringLiteral("leftMargin"));
        auto* right = findChild<QDoubleSpinBox*>(QStringLiteral("rightMargin"));
        auto* bottom = findChild<QDoubleSpinBox*>(QStringLiteral("bottomMargin"));
        if (!sizes || !units || !landscape || !top || !left || !right || !bottom) {
            qWarning("Page setup: the dialog's controls were not found; the page stays as it was");
            return;
        }
        const QVariant unitData = units->currentData();
        const auto unit = unitData.isValid() ? unitData.value<QPageLayout::Unit>() : QPageLayout::Point;
        const bool turned = landscape->isChecked() || (reverseLandscape && reverseLandscape->isChecked());
        QPageSize paper = sizes->currentData().value<QPageSize>();
        if (!paper.isValid() && width && height) {
            // A custom size: the dialog shows it as the sheet lies.
            QSizeF size(width->value(), height->value());
            if (turned)
                size.transpose();
            paper = QPageSize(size, QPageSize::Unit(unit), QString(), QPageSize::FuzzyMatch);
        }
        if (!paper.isValid())
            paper = m_panelPrinter.pageLayout().pageSize();
        QPageLayout layout(paper, turned ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(), unit);
        layout.setMode(QPageLayout::FullPageMode);
        layout.setMargins(QMarginsF(left->value(), top->value(), right->value(), bottom->value()));
        m_panelPrinter.setPageLayout(layout);
    }

    PrintInfo m_original;
    bool m_inExec = false;
};

}  // namespace

void PageLayout::beginSheet(const PrintInfo& printInfo, QWidget* window, Completion didEnd)
{
    auto* panel = new PageSetupPanel(printInfo, window ? window->window() : nullptr);
    BeginSheet(panel, window, [panel, printInfo, didEnd = std::move(didEnd)](int code) {
        const PrintInfo answer = code == SheetOK ? panel->edited() : printInfo;
        panel->deleteLater();
        if (didEnd)
            didEnd(code == SheetOK ? SheetOK : SheetCancel, answer);
    });
}

int PageLayout::runModal(PrintInfo& printInfo)
{
    PageSetupPanel panel(printInfo, nullptr);
    if (RunModal(&panel) != SheetOK)
        return SheetCancel;
    printInfo = panel.edited();
    return SheetOK;
}

}  // namespace AppKit
