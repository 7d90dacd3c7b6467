/*
 * Edits the list of text substitutions and its switch, with the user defaults as the place where
 * changes live. The table model reads every cell through the pane's substitutions(), and each edit
 * builds a new list that setSubstitutions() stores, shows and announces. The model itself keeps
 * just the row count it last reported, which reload() compares with the list to choose between
 * redrawing cells and a full reset. Adding and removing close an open cell editor first, so that
 * its text reaches the list before the list is read and changed.
 */
#include "TextCorrectionPane.h"

#include "Foundation/Bundle.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/PropertyList.h"
#include "Foundation/UserDefaults.h"
#include "ui_TextCorrectionPane.h"

#include <QApplication>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QTableView>

#include <optional>

namespace {

const QString kSwitchKey = QStringLiteral("PrefEditorDoTextSubstitution");
const QString kListKey = QStringLiteral("PrefEditorTextSubstitutions");
const QString kDidEdit = QStringLiteral("PrefCorrectionDidEditSubstitutions");
const QString kHelpNotification = QStringLiteral("QVX_TextCorrectionHelpNotification");
// The columns, identified by the keys of an entry.
const QString kColumns[] = {QStringLiteral("enabled"), QStringLiteral("replace"), QStringLiteral("with")};

Foundation::UserDefaults& Defaults()
{
    return Foundation::UserDefaults::standardUserDefaults();
}

// Keeps the order but closes the gaps, so table row n is the nth dictionary and not always the nth
// stored entry. Since edits write this filtered list back, entries of other types disappear from
// the defaults with the first edit.
QVariantList Dictionaries(const QVariant& list)
{
    QVariantList entries;
    for (const QVariant& entry : list.toList())
        if (entry.typeId() == QMetaType::QVariantMap)
            entries.append(entry);
    return entries;
}

// The default list, read at its first need and kept; a missing or unreadable file gives an
// empty list and is tried again next time.
QVariantList DefaultList()
{
    // The optional tells a list not yet read from one that was read and is empty; the latter is
    // kept as well.
    static std::optional<QVariantList> list;
    if (list)
        return *list;
    const auto bundle = Foundation::Bundle::MainBundle();
    const QString path = bundle ? bundle->PathForResource(QStringLiteral("TextCorrections"), QStringLiteral("plist")) : QString();
    QVariant read;
    if (path.isEmpty() || Foundation::ReadPropertyListFile(path, read) != 0 || read.typeId() != QMetaType::QVariantList)
        return {};
    list = Dictionaries(read);
    return *list;
}

}  // namespace

SubstitutionsModel::SubstitutionsModel(TextCorrectionPane* pane)
    : QAbstractTableModel(pane), m_pane(pane), m_rows(int(pane->substitutions().size()))
{
}

// Answers the count last announced, not the present size of the list: a view must not see the
// number of rows change outside a model reset. A valid parent has no rows because the table is
// flat.
int SubstitutionsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int SubstitutionsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(std::size(kColumns));
}

QVariant SubstitutionsModel::data(const QModelIndex& index, int role) const
{
    // Read anew at each call, and checked against its own size, because the stored list can be
    // shorter than m_rows until reload() has run.
    const QVariantList list = m_pane->substitutions();
    if (!index.isValid() || index.row() >= list.size())
        return {};
    const QVariant value = list[index.row()].toMap().value(kColumns[index.column()]);
    // The first column answers for the check state alone, so no text is drawn beside the box.
    if (index.column() == 0)
        return role == Qt::CheckStateRole ? QVariant(value.toBool() ? Qt::Checked : Qt::Unchecked) : QVariant();
    // A new entry has no "replace" or "with" yet; a missing value, or one that is no string, shows
    // as empty text.
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return value.typeId() == QMetaType::QString ? value : QVariant(QString());
    return {};
}

QVariant SubstitutionsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    const QString titles[] = {tr("On"), tr("Replace"), tr("With")};
    return section >= 0 && section < 3 ? titles[section] : QVariant();
}

Qt::ItemFlags SubstitutionsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The check box is toggled in place, without a cell editor; the two text columns open one.
    return index.column() == 0 ? flags | Qt::ItemIsUserCheckable : flags | Qt::ItemIsEditable;
}

bool SubstitutionsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    QVariantList list = m_pane->substitutions();
    if (!index.isValid() || index.row() >= list.size())
        return false;
    QVariant stored;
    // Qt::Checked stores true and any other state false. A role that does not fit the column is
    // refused below, before anything is written.
    if (index.column() == 0 && role == Qt::CheckStateRole)
        stored = value.toInt() == Qt::Checked;
    else if (index.column() > 0 && role == Qt::EditRole)
        stored = value.toString();
    else
        return false;
    // A copy of the entry in a copy of the list, written back whole.
    QVariantMap entry = list[index.row()].toMap();
    // Replaces this one key and leaves the others in the entry as they are, including keys the
    // table does not show.
    entry.insert(kColumns[index.column()], stored);
    list[index.row()] = entry;
    // No dataChanged is emitted here: setSubstitutions() comes back to reload(), which emits it.
    m_pane->setSubstitutions(list);
    return true;
}

void SubstitutionsModel::reload()
{
    const int rows = int(m_pane->substitutions().size());
    if (rows == m_rows) {
        // An empty table has no valid corner indexes to report.
        if (rows > 0)
            emit dataChanged(index(0, 0), index(rows - 1, columnCount() - 1));
        return;
    }
    // The count may change only between these two calls, or the views would work with rows that do
    // not exist.
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

TextCorrectionPane::TextCorrectionPane(std::shared_ptr<Foundation::Bundle> bundle) : PreferencePane(std::move(bundle)) {}

// The table's model reads this pane: it goes while the pane is still whole, so that the table
// letting go of it (when the pane's main view is destroyed) never asks a pane half destroyed.
TextCorrectionPane::~TextCorrectionPane()
{
    // Deleting the model also takes it out of the pane's children, so it is not deleted a second
    // time. It is null when no main view was made.
    delete m_model;
}

QWidget* TextCorrectionPane::assignMainView()
{
    auto* view = new QWidget;
    Ui::TextCorrectionPane form;
    form.setupUi(view);
    // The page is never smaller than its controls need.
    view->resize(view->size().expandedTo(view->sizeHint()));
    mTextSubstitution = form.mTextSubstitution;
    mSubstitutionsList = form.mSubstitutionsList;
    // setModel does not take ownership; the model belongs to the pane and outlives the view.
    m_model = new SubstitutionsModel(this);
    mSubstitutionsList->setModel(m_model);
    // Uses clicked, which setChecked does not emit, so populateControls can set the box without
    // writing the preference back.
    connect(form.mTextSubstitution, &QCheckBox::clicked, this, [this, box = form.mTextSubstitution] { changePreference(box); });
    connect(form.mAddSubstitution, &QPushButton::clicked, this, &TextCorrectionPane::addSubstitution);
    connect(form.mRemoveSubstitution, &QPushButton::clicked, this, &TextCorrectionPane::removeSubstitution);
    connect(form.factoryButton, &QPushButton::clicked, this, &TextCorrectionPane::factoryDefaults);
    connect(form.helpButton, &QPushButton::clicked, this, &TextCorrectionPane::help);
    return view;
}

void TextCorrectionPane::mainViewDidLoad()
{
    populateControls();
}

QVariantList TextCorrectionPane::substitutions() const
{
    const QVariant stored = Defaults().objectForKey(kListKey);
    // An empty stored list counts as the user's own: whoever removed every row keeps an empty
    // table instead of getting the default list back.
    if (stored.typeId() == QMetaType::QVariantList)
        return Dictionaries(stored);
    return DefaultList();
}

void TextCorrectionPane::setSubstitutions(const QVariantList& list)
{
    // Stored first, because reloadTable() reads the list back from the defaults, and announced
    // last, so that observers find the new list there.
    Defaults().setArray(kListKey, list);
    reloadTable();
    Foundation::NotificationCenter::defaultCenter().postNotificationName(kDidEdit, this);
}

void TextCorrectionPane::reloadTable()
{
    if (!m_model)
        return;
    // As a table that shows its data again: the selected row stays selected while it exists.
    const QModelIndexList selected = mSubstitutionsList->selectionModel()->selectedRows();
    // Remembered as a number, since a model reset clears the selection and invalidates the
    // indexes. After removing row 1 of 5, row 1 is selected again and now holds the next entry;
    // after removing row 4, the last, 4 < 4 fails and nothing is selected.
    const int row = selected.isEmpty() ? -1 : selected.first().row();
    m_model->reload();
    if (row >= 0 && row < m_model->rowCount())
        mSubstitutionsList->selectionModel()->select(m_model->index(row, 0),
                                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TextCorrectionPane::populateControls()
{
    if (mTextSubstitution)
        mTextSubstitution->setChecked(Defaults().boolForKey(kSwitchKey));
}

void TextCorrectionPane::changePreference(QObject* sender)
{
    if (sender && sender == mTextSubstitution.data())
        Defaults().setBool(kSwitchKey, mTextSubstitution->isChecked());
    populateControls();
}

void TextCorrectionPane::endEditing()
{
    if (!mSubstitutionsList)
        return;
    // A cell's editor is a child of the table's viewport: its text is kept, then it closes.
    const auto editors = mSubstitutionsList->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* editor : editors) {
        // A closed editor can remain as a hidden child until it is deleted; its old text must not
        // be committed again.
        if (!editor->isVisible())
            continue;
        // Both are protected slots of the view, hence the call by name. The commit runs through
        // setData() at once and has to precede the close, which drops the editor.
        QMetaObject::invokeMethod(mSubstitutionsList, "commitData", Q_ARG(QWidget*, editor));
        QMetaObject::invokeMethod(mSubstitutionsList, "closeEditor", Q_ARG(QWidget*, editor),
                                  Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
    }
    mSubstitutionsList->setFocus();
}

void TextCorrectionPane::addSubstitution()
{
    // Has to come before the list is read: the commit stores a list of its own, which the older
    // copy would overwrite.
    endEditing();
    QVariantList list = substitutions();
    list.append(QVariantMap{{kColumns[0], true}});
    // Keeps reloadTable() from selecting the former row again.
    mSubstitutionsList->clearSelection();
    setSubstitutions(list);
    // Made after the reset inside setSubstitutions(), which would have invalidated it. With five
    // entries this is row 4, column 1, the "replace" cell.
    const QModelIndex last = m_model->index(int(list.size()) - 1, 1);
    mSubstitutionsList->selectionModel()->select(last, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    mSubstitutionsList->setCurrentIndex(last);
    mSubstitutionsList->scrollTo(last);
    mSubstitutionsList->edit(last);
}

void TextCorrectionPane::removeSubstitution()
{
    endEditing();
    const QModelIndexList selected = mSubstitutionsList->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    QVariantList list = substitutions();
    // One row goes per call, the first of the selection.
    const int row = selected.first().row();
    if (row >= list.size())
        return;
    list.removeAt(row);
    setSubstitutions(list);
}

void TextCorrectionPane::factoryDefaults()
{
    // The keys are removed rather than overwritten, so that substitutions() falls back to the
    // default list; setSubstitutions() would store that list as the user's own.
    Defaults().removeObjectForKey(kSwitchKey);
    Defaults().removeObjectForKey(kListKey);
    populateControls();
    reloadTable();
    Foundation::NotificationCenter::defaultCenter().postNotificationName(kDidEdit, this);
}

void TextCorrectionPane::help()
{
    Foundation::NotificationCenter::defaultCenter().postNotificationName(kHelpNotification, this);
}

TRACELEAF_PREFERENCE_PANE_MODULE(TextCorrectionPane)

#include "moc_TextCorrectionPane.cpp"
