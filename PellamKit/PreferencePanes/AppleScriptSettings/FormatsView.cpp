/*
 * Shows a list of style entries as a four-column table and feeds changes made in two shared
 * dialogs back into the selected rows. The control path is a loop: syncPanels loads the first
 * selected row into the dialogs and connects them, their signals reach colorChanged and
 * changeFont, and those write the entries, refresh the model and post a notification. The dialogs
 * are held at file level and outlive a table, so a table has to let go of them when it loses the
 * focus or is destroyed. The entries belong to the model, and code that changes them must call
 * reload afterwards.
 */
#include "FormatsView.h"

#include "FormatCells.h"

#include "CocoaAdditions/QVXWindowAdditions.h"
#include "Foundation/NotificationCenter.h"
#include "Preferences/QVXColorWell.h"

#include <QApplication>
#include <QColorDialog>
#include <QFocusEvent>
#include <QFontDialog>
#include <QHeaderView>
#include <QMouseEvent>

using namespace AppleScriptSettings;

QVariant FormatsModel::data(const QModelIndex& index, int role) const
{
    // The row is checked against the list itself because entries() hands out the list for
    // changing: until reload has run, an index can point past its new end.
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const FormatEntry& entry = m_entries[index.row()];
    // The font and size columns are drawn in the default font at 12 points, so they stay readable
    // whatever the entry's own font is; the name column alone previews that font.
    QFont system;
    system.setPointSize(12);
    switch (index.column()) {
    case NameColumn:
        if (role == Qt::DisplayRole)
            return entry.name;
        if (role == Qt::FontRole)
            return entry.font;
        if (role == Qt::ForegroundRole)
            return entry.color;
        break;
    case FontColumn:
        if (role == Qt::DisplayRole)
            return entry.font.family();
        if (role == Qt::FontRole)
            return system;
        break;
    case SizeColumn:
        if (role == Qt::DisplayRole)
            return QString::number(entry.size);
        if (role == Qt::FontRole)
            return system;
        break;
    case ColorColumn:
        if (role == Qt::DecorationRole)
            return entry.color;
        if (role == Qt::ToolTipRole)
            return QStringLiteral("RGB");
        break;
    default:
        break;
    }
    return {};
}

QVariant FormatsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn: return tr("Category");
    case FontColumn: return tr("Font");
    case SizeColumn: return tr("Size");
    case ColorColumn: return tr("Color");
    default: return {};
    }
}

FormatsView::FormatsView(QWidget* parent) : QTableView(parent), m_model(new FormatsModel(this))
{
    // The model has to be set first: setModel installs a new selection model, which the connection
    // below needs, and the header has no NameColumn section to stretch before it.
    setModel(m_model);
    setItemDelegateForColumn(NameColumn, new NameCell(this));
    setItemDelegateForColumn(ColorColumn, new ColorCell(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &FormatsView::syncPanels);
    loadData();
}

FormatsView::~FormatsView()
{
    detachPanels();
}

OSStatus FormatsView::loadData()
{
    const OSStatus status = LoadFormats(CurrentStyleInterface(), m_model->entries());
    if (status != noErr)
        return status;
    adjustRowHeights();
    m_model->reload();
    return noErr;
}

OSStatus FormatsView::applyFormats() const
{
    return ApplyFormats(CurrentStyleInterface(), m_model->entries());
}

void FormatsView::setJaguarAppleScriptFormatting()
{
    ApplyFactoryTable(m_model->entries(), CarbonCore::SystemTextEncoding());
    adjustRowHeights();
    m_model->reload();
    styleDidChange();
    // The selection has not changed, so selectionChanged does not fire, and the dialogs would go
    // on showing the old style of the first selected row.
    syncPanels();
}

void FormatsView::adjustRowHeights()
{
    // The low minimum leaves the row height to RowHeightFor, with no larger floor from the header.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(RowHeightFor(m_model->entries()));
}

namespace {
// QPointer turns null when a dialog is destroyed, so the accessors below then fetch or make a new
// one instead of using a dangling pointer. Both are shared by all tables.
QPointer<QColorDialog> gColorPanel;
QPointer<QFontDialog> gFontPanel;
}  // namespace

QColorDialog* FormatsView::colorPanel()
{
    // The application's one colour panel, shared with the colour wells of other panes.
    if (!gColorPanel)
        gColorPanel = QVXColorWell::sharedColorPanel();
    return gColorPanel;
}

QFontDialog* FormatsView::fontPanel()
{
    QPointer<QFontDialog>& panel = gFontPanel;
    if (!panel) {
        panel = new QFontDialog;
        // Without OK and Cancel there is nothing to confirm: each change takes effect through
        // currentFontChanged.
        panel->setOption(QFontDialog::NoButtons);
    }
    return panel;
}

QList<int> FormatsView::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.append(index.row());
    // The selection model gives rows in the order of its ranges, not of the table. Sorting makes
    // rows.first() the topmost selected row, which is the one syncPanels shows.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Runs on a selection change, on focus, before a dialog is opened and after a factory reset. It
// drops the old connections first, because connecting again on top of them would deliver one
// change several times.
void FormatsView::syncPanels()
{
    const QList<int> rows = selectedRows();
    QColorDialog* colors = colorPanel();
    QFontDialog* fonts = fontPanel();
    colors->disconnect(this);
    fonts->disconnect(this);
    if (rows.isEmpty()) {
        // The table is already disconnected here; blocking keeps the reset to white from other
        // listeners of the shared dialog.
        const QSignalBlocker blockColors(colors);
        colors->setCurrentColor(Qt::white);
        return;
    }
    // The table takes the panel over from any colour well that had it.
    if (QVXColorWell* well = QVXColorWell::activeWell())
        well->deactivate();
    const FormatEntry& first = m_model->entries()[rows.first()];
    {
        const QSignalBlocker blockColors(colors);
        const QSignalBlocker blockFonts(fonts);
        colors->setCurrentColor(first.color);
        fonts->setCurrentFont(first.font);
        // What the panel made of it: a family it cannot show reads as the one it shows.
        m_panelFont = fonts->currentFont();
    }
    // Connected after the values are loaded, so showing a row is not taken for an edit of the
    // whole selection.
    connect(colors, &QColorDialog::currentColorChanged, this, &FormatsView::colorChanged);
    connect(fonts, &QFontDialog::currentFontChanged, this, &FormatsView::changeFont);
}

void FormatsView::detachPanels()
{
    // Panels that were never made need no detaching.
    if (QColorDialog* colors = gColorPanel) {
        colors->disconnect(this);
        const QSignalBlocker block(colors);
        colors->setCurrentColor(Qt::white);
    }
    if (QFontDialog* fonts = gFontPanel)
        fonts->disconnect(this);
}

void FormatsView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // The flag outlasts this event: doEditFormat called from elsewhere opens the dialog for the
    // column last double-clicked. A click outside the rows counts as a font edit.
    mEditingColor = index.isValid() && index.column() == ColorColumn;
    QTableView::mouseDoubleClickEvent(event);
    doEditFormat();
}

void FormatsView::doEditFormat()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty()) {
        QApplication::beep();
        return;
    }
    // An earlier loss of focus may have detached the dialogs, so they are loaded and connected
    // again before one is shown.
    syncPanels();
    QWidget* panel = mEditingColor ? static_cast<QWidget*>(colorPanel()) : static_cast<QWidget*>(fontPanel());
    QVX::OrderPanelFrontOfWindow(panel, this);
}

void FormatsView::colorChanged(const QColor& color)
{
    for (int row : selectedRows())
        m_model->entries()[row].color = color;
    // The number of rows is unchanged, so reload only emits dataChanged. The selection survives,
    // and further changes from the open dialog reach the same rows.
    m_model->reload();
    styleDidChange();
}

// Compares the new font with m_panelFont and applies just the difference. If the dialog goes from
// Helvetica 12 to Helvetica 14, a selected Courier 10 row becomes Courier 14, not Helvetica 14.
void FormatsView::changeFont(const QFont& font)
{
    // The panel's font stands for a change of the font it was showing: every row keeps its
    // family when only the size changed, and its size when only the family did.
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    // Copied before m_panelFont is overwritten: this change is measured against the old font, the
    // next one against the new.
    const QFont reference = m_panelFont;
    m_panelFont = font;
    const bool sizeChanged = font.pointSizeF() != reference.pointSizeF();
    const bool familyChanged = font.family() != reference.family() || font.bold() != reference.bold()
        || font.italic() != reference.italic();
    for (int row : rows) {
        FormatEntry& entry = m_model->entries()[row];
        QFont converted = entry.font;
        if (familyChanged) {
            converted.setFamily(font.family());
            converted.setBold(font.bold());
            converted.setItalic(font.italic());
        }
        if (sizeChanged)
            converted.setPointSizeF(font.pointSizeF());
        entry.font = converted;
        // The cast drops the fraction: at 10.5 points the size column shows 10 while the font
        // keeps 10.5.
        entry.size = int(converted.pointSizeF());
    }
    adjustRowHeights();
    m_model->reload();
    styleDidChange();
}

void FormatsView::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    syncPanels();
}

void FormatsView::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    // The panels themselves taking the focus keeps them attached.
    QWidget* now = QApplication::focusWidget();
    // A null focus widget, as when another application becomes active, falls through to detaching.
    if (now && ((gColorPanel && gColorPanel->isAncestorOf(now)) || (gFontPanel && gFontPanel->isAncestorOf(now))))
        return;
    detachPanels();
}

void FormatsView::styleDidChange()
{
    Foundation::NotificationCenter::defaultCenter().postNotificationName(FormatsViewStyleDidChange, this);
}

#include "moc_FormatsView.cpp"
