#pragma once
// The column browser of a dictionary pane. Column 0 lists the rows of the dictionary's root
// row browser; selecting a row shows the rows of that row's own browser in the next column.
// Rows, texts, icons and entries all come from the dictionary model's row browsers.
//
// The browser turns its selection into a list of entries (selectedEntries) and a list of
// entries back into a selection (selectEntries) by walking each entry's ancestors. Its path is
// the texts of the selected rows, column by column, joined by "/" (a "/" inside a text is
// written "\/"); setPath selects such a path again.
#include "PellamKit/DictionaryViewer/DictionaryPageView.h"

#include "dictionary/SDEFBrowsers.h"
#include "dictionary/SDEFEntries.h"  // the row browsers read their entries

#include <QAbstractItemModel>
#include <QColumnView>
#include <QHash>
#include <QIcon>
#include <QPointer>
#include <vector>

// The rows of every column, made as they are asked for. Each index carries the row browser
// of its column.
class DictionaryBrowserModel : public QAbstractItemModel {
    Q_OBJECT
public:
    using IBrowser = SDEFDictionary::IBrowser;
    enum Role { EntryRole = Qt::UserRole + 1, IconTypeRole };

    explicit DictionaryBrowserModel(QObject* parent = nullptr);
    SDEFDictionary* dictionary() const { return mDictionary; }
    void setDictionary(SDEFDictionary* dictionary);
    // Drops every row made so far (the dictionary's options changed).
    void reload();

    // The row browser the rows under `parent` come from (the root browser for no parent).
    IBrowser* browserOf(const QModelIndex& parent) const;
    const SDEFDictionary::EntryBase* entryAt(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Parent {
        IBrowser* browser;
        int row;
    };
    SDEFDictionary* mDictionary = nullptr;
    // Where each row browser hangs: its parent browser and row (none for the root).
    mutable QHash<const IBrowser*, Parent> mParents;
};

// The icon of an entry kind, of a scripting addition's domain, or of a warning ("TLWarningLine").
QIcon DictionaryKindIcon(int iconType);
QIcon DictionaryNamedIcon(const QString& name);
// The icon of a command, or of a function (a command that answers a result).
QIcon DictionaryCommandIcon(bool function);

class DictionaryBrowserView : public QColumnView {
    Q_OBJECT
public:
    using EntryBase = SDEFDictionary::EntryBase;
    using EntryList = std::vector<const EntryBase*>;

    explicit DictionaryBrowserView(QWidget* parent = nullptr);
    ~DictionaryBrowserView() override;

    SDEFDictionary* model_() const { return mModel.dictionary(); }
    void setModel(SDEFDictionary* dictionary);
    void setWebView(DictionaryPageView* view) { mWebView = view; }
    DictionaryBrowserModel* browserModel() { return &mModel; }

    // The row browser of a column: the root for column 0, else that of the selected row of the
    // column before; null when that column has no selection or no such browser.
    SDEFDictionary::IBrowser* browserForColumn(int column) const;
    // The entries of the selected rows of the last column that has a selection.
    const EntryList& selectedEntries();
    // Selects the rows that lead to the entries; sends no selection report.
    void selectEntries(const EntryList& entries);
    void selectionChanged_() { viewport()->update(); }

    QString path() const;
    // Selects the rows named by a path; a text no row of its column has ends the walk there.
    void setPath(const QString& path);
    // Reloads column 0 (the dictionary's options changed).
    void loadColumnZero();
    // Applies the browser font preference (at least 10 points).
    void setupCellFont();

    // Columns share the view's width, four to a view, none narrower than kNarrowestColumn.
    static constexpr int kVisibleColumns = 4;
    static constexpr int kNarrowestColumn = 150;
    int fittedColumnWidth() const;
    void fitColumns();

signals:
    // The user changed the selection (not selectEntries or setPath).
    void userSelectionChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    // The view shows its own model only.
    using QColumnView::setModel;

    // The selected row of each column, in order.
    std::vector<QModelIndex> selectedPath() const;
    // Marks each row of the path in its own column.
    void showRowsLeadingTo(const std::vector<QModelIndex>& rows);
    // How far the view may be scrolled to the right: until the column of the selection, or
    // the one listing its rows, ends at the view's right edge. Columns past those are empty (the
    // column the view opens after a picked leaf, columns an earlier, deeper browse left).
    int furthestUsefulScroll() const;
    // Scrolls back when the view shows empty columns at the cost of those leading to the
    // selection.
    void keepSelectionInSight();
    void selectPath(const std::vector<QModelIndex>& rows, const std::vector<QModelIndex>& extraRows = {});
    void onSelectionChanged();

    DictionaryBrowserModel mModel;
    QPointer<DictionaryPageView> mWebView;
    EntryList mSelection;
    int mProgrammatic = 0;
};
