#pragma once
// The table of the AppleScript formatting pane: it owns the list of style entries and all
// their editing. Nothing is edited in place: a double click opens the shared colour panel
// (in the "color" column) or the shared font panel for the selected rows, and their changes
// go to every selected row. Every edit posts "FormatsViewStyleDidChange" with the table as
// object; only applyFormats writes to the component.
#include "FormatStyles.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QTableView>

class QColorDialog;
class QFontDialog;

inline const QString FormatsViewStyleDidChange = QStringLiteral("FormatsViewStyleDidChange");

// The columns, by identifier.
enum FormatsColumn { NameColumn, FontColumn, SizeColumn, ColorColumn, FormatsColumnCount };

class FormatsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit FormatsModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    QList<AppleScriptSettings::FormatEntry>& entries() { return m_entries; }
    // Shows the list again; the selection stays while the number of rows does.
    void reload()
    {
        if (m_shownRows == m_entries.size()) {
            if (!m_entries.isEmpty())
                emit dataChanged(index(0, 0), index(int(m_entries.size()) - 1, FormatsColumnCount - 1));
            return;
        }
        beginResetModel();
        m_shownRows = m_entries.size();
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_entries.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : FormatsColumnCount; }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<AppleScriptSettings::FormatEntry> m_entries;
    qsizetype m_shownRows = 0;
};

class FormatsView : public QTableView {
    Q_OBJECT
public:
    explicit FormatsView(QWidget* parent = nullptr);
    ~FormatsView() override;

    const QList<AppleScriptSettings::FormatEntry>& entries() const { return m_model->entries(); }

    // The component's styles into the list; the status of a failure (the list keeps what was
    // read, the table is not reloaded).
    OSStatus loadData();
    // The list to the component.
    OSStatus applyFormats() const;
    // The factory table into the list (not the component).
    void setJaguarAppleScriptFormatting();
    void adjustRowHeights();

    // The shared panels, made on first use.
    static QColorDialog* colorPanel();
    static QFontDialog* fontPanel();

public slots:
    void doEditFormat();
    void colorChanged(const QColor& color);
    void changeFont(const QFont& font);
    // The shared panels show the selection, or let go of the table.
    void syncPanels();
    void detachPanels();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void styleDidChange();
    QList<int> selectedRows() const;

    FormatsModel* m_model;
    bool mEditingColor = false;
    QFont m_panelFont;  // the font the font panel was last showing
};
