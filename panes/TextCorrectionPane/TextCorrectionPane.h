#pragma once
// The text correction pane: the switch of text substitution and the table of substitutions
// the editor's text views apply while the user types. Until the user edits the table it is
// the default list in the application's "TextCorrections.plist"; every change is written as a
// whole list and announced by "PrefCorrectionDidEditSubstitutions" (object: the pane).
// It uses the platform alone, nothing of the application's framework.
#include "AppKit/PreferencePane.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QVariantList>

class QCheckBox;
class QTableView;
class TextCorrectionPane;

// The table's data source: the pane's current list, edited through the pane.
class SubstitutionsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit SubstitutionsModel(TextCorrectionPane* pane);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Shows the list again. While the number of entries stays, only the cells are redrawn, so
    // that an edit committed by Tab or Return goes on to the next cell as in any table; a
    // list of another length is shown anew.
    void reload();

private:
    TextCorrectionPane* m_pane;
    int m_rows;  // the number of entries the table was last told of
};

class TextCorrectionPane : public AppKit::PreferencePane {
    Q_OBJECT
public:
    explicit TextCorrectionPane(std::shared_ptr<Foundation::Bundle> bundle);
    ~TextCorrectionPane() override;

    QWidget* assignMainView() override;
    void mainViewDidLoad() override;

    // The user's list when stored, else the default list (entries that are no dictionaries
    // are left out).
    QVariantList substitutions() const;
    void setSubstitutions(const QVariantList& list);

public slots:
    void changePreference(QObject* sender);
    void addSubstitution();
    void removeSubstitution();
    void factoryDefaults();
    void help();

private:
    friend class SubstitutionsModel;
    void populateControls();
    void reloadTable();
    void endEditing();

    QPointer<QCheckBox> mTextSubstitution;
    QPointer<QTableView> mSubstitutionsList;
    SubstitutionsModel* m_model = nullptr;
};
