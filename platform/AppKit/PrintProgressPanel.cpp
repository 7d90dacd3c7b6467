/*
 * Builds a small dialog around a label and a bar that its owner keeps up to date; cancelling only
 * records the wish and leaves the dialog open until the owner reads cancelled() and deletes it.
 */
#include "AppKit/PrintProgressPanel.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace AppKit {

PrintProgressPanel::PrintProgressPanel(const QString& jobTitle, int pageCount, QWidget* parent)
    : QDialog(parent), m_pageCount(std::max(1, pageCount))
{
    setWindowTitle(tr("Printing"));
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(jobTitle.isEmpty() ? tr("Printing…") : tr("Printing “%1”…").arg(jobTitle), this);
    // A job title that contains markup is shown as typed.
    title->setTextFormat(Qt::PlainText);
    layout->addWidget(title);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, m_pageCount);
    m_bar->setMinimumWidth(280);
    layout->addWidget(m_bar);
    m_label = new QLabel(this);
    layout->addWidget(m_label);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &PrintProgressPanel::reject);
    layout->addWidget(buttons);
    setPrinted(0);
}

void PrintProgressPanel::setPrinted(int printed)
{
    printed = std::clamp(printed, 0, m_pageCount);
    m_bar->setValue(printed);
    // Names the page now being printed: after 3 of 10 it reads page 4, and the limit keeps it at
    // 10 after the last.
    m_label->setText(tr("Page %1 of %2").arg(std::min(printed + 1, m_pageCount)).arg(m_pageCount));
}

void PrintProgressPanel::reject()
{
    // The job stops at the next page; the operation closes the panel.
    m_cancelled = true;
    m_label->setText(tr("Cancelling…"));
    if (auto* buttons = findChild<QDialogButtonBox*>())
        buttons->setEnabled(false);
}

}  // namespace AppKit

#include "moc_PrintProgressPanel.cpp"
