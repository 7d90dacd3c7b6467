#pragma once
// The table of a dictionary search's hits, best first: each row shows the entry's kind icon,
// its name, kind and suite, and at its right edge an image for the hit's relevance.
#include "dictionary/SDEFDictionary.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QTableView>
#include <vector>

struct DictionarySearchResult {
    const SDEFDictionary::EntryBase* entry = nullptr;
    SDEFDictionary::SearchRank rank = SDEFDictionary::kNoMatch;
};

// The two orders of the table. Ascending: higher rank first, then names A to Z ignoring case,
// then the owners' names (a property's class or record, a parameter's command, an
// enumerator's enumeration; empty for other entries). Descending: lower rank first, then names
// Z to A, nothing further.
bool DictionarySearchResultAscending(const DictionarySearchResult& a, const DictionarySearchResult& b);
bool DictionarySearchResultDescending(const DictionarySearchResult& a, const DictionarySearchResult& b);
// "Standard Suite" stays, "Text" becomes "Text suite", "Suite of Things" "Suite of Things suite".
QString DictionarySuiteLabel(const QString& suiteName);
// The row text: name, kind and suite label.
QString DictionarySearchResultText(const SDEFDictionary::EntryBase& entry);
// The relevance image's name ("SearchRankHigh" and so on); empty for none.
QString DictionarySearchRankImage(int rank);

class DictionarySearchResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role { RankImageRole = Qt::UserRole + 1, NameLengthRole };
    using QAbstractTableModel::QAbstractTableModel;
    const std::vector<DictionarySearchResult>& results() const { return mResults; }
    void setResults(std::vector<DictionarySearchResult> results);
    // With the application icon each row's icon is that of the dictionary's file, then the
    // entry's kind icon: hits of same-named entries of two dictionaries tell apart.
    bool showsApplicationIcon() const { return mShowAppIcon; }
    void setShowApplicationIcon(bool show);
    // The size of a row's icons side by side.
    static QSize rowIconSize(bool withApplicationIcon);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QIcon rowIcon(const SDEFDictionary::EntryBase& entry) const;

    std::vector<DictionarySearchResult> mResults;
    bool mShowAppIcon = false;
};

class DictionarySearchResultView : public QTableView {
    Q_OBJECT
public:
    using EntryBase = SDEFDictionary::EntryBase;

    explicit DictionarySearchResultView(QWidget* parent = nullptr);
    ~DictionarySearchResultView() override;

    // Replaces the hits (scrolling to the top) or adds to them; both sort ascending.
    void setResults(const SDEFDictionary::SearchResults& results);
    void addResults(const SDEFDictionary::SearchResults& results);
    void clearResults();
    bool isEmpty() const { return mModel.results().empty(); }
    const std::vector<DictionarySearchResult>& results() const { return mModel.results(); }

    // The entry of the selected row; none without a selection.
    const EntryBase* selectedEntry() const;
    // The true entries of the selected rows in row order (a property gives its owner).
    std::vector<const EntryBase*> selectedEntries() const;

    bool ascending() const { return mAscending; }
    void setAscending(bool ascending);

    bool showsApplicationIcon() const { return mModel.showsApplicationIcon(); }
    void setShowApplicationIcon(bool show);

    void setupCellFont();

signals:
    void resultSelectionChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void takeResults(std::vector<DictionarySearchResult> records, bool scrollToTop);

    DictionarySearchResultModel mModel;
    bool mAscending = true;
};
