/*
 * Runs the window-modal sheets in which the user picks the elements a list row shows, by index,
 * range, name or unique ID. showSheet remembers the row's node, builds the fields once, fills them
 * from the row's present key form and opens the sheet. Accepting passes the entry to SetIndex,
 * SetRange, SetName or SetID of the row, and cancelling changes nothing. The row is looked up
 * again through row() at each step, so the methods must cope with null. The ID sheet treats its
 * text as script source and evaluates it to get the key.
 */
#include "ElementSheets.h"

#include "CClassElementsItem.h"

#include "languages/COSAComponent.h"
#include "services/ErrorAlert.h"
#include "services/OSALock.h"

#include "Application/QVXApplication.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "Foundation/NotificationCenter.h"
#include "OSA/OSA.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QString Text(const char16_t* key)
{
    return QString::fromStdU16String(ExplorerText(key));
}

QString Truncated(const QString& text)
{
    constexpr int kMaximum = 80;
    // The ellipsis counts towards the limit: 80 characters stay as they are, while 81 become the
    // first 79 plus the ellipsis.
    return text.size() > kMaximum ? text.left(kMaximum - 1) + QChar(0x2026) : text;
}

// The key data's ordinal, or 0 when the key data is no ordinal.
DescType OrdinalOf(const CAEDescReader& keyData)
{
    if (keyData.GetType() != typeAbsoluteOrdinal)
        return 0;
    try {
        return keyData.GetTypeType();
    } catch (long) {
        // A descriptor that cannot be read counts as no ordinal, so callers go on to try it as a
        // plain number.
        return 0;
    }
}

// The items of a reply that should be a list; anything else gives none.
long CountListItems(const CAEDescReader& list)
{
    if (list.GetType() != typeAEList)
        return 0;
    try {
        return list.CountItems();
    } catch (long) {
        return 0;
    }
}

}  // namespace

// --- The common sheet -----------------------------------------------------------------------------------------

DictSheetController::DictSheetController(const QString& title)
{
    setWindowTitle(title);
    // The sheet deletes itself on closing, so it must be created with new and not used after it
    // has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    mClassName = new QLabel(this);
    mClassName->setObjectName(QStringLiteral("mClassName"));
    // Plain text keeps Qt from reading a class name with angle brackets as rich text.
    mClassName->setTextFormat(Qt::PlainText);
    layout->addWidget(mClassName);
    mFields = new QVBoxLayout;
    layout->addLayout(mFields);
    mWarning = new QLabel(Text(u"AccessFormNotDeclared"), this);
    mWarning->setObjectName(QStringLiteral("mWarning"));
    mWarning->setWordWrap(true);
    layout->addWidget(mWarning);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // The callback captures this, so the destructor has to remove the observer.
    Foundation::NotificationCenter::defaultCenter().addObserver(
        this, QVXApplicationTerminatingNotification, nullptr, [this](const Foundation::Notification&) { applicationTerminating(); });
}

DictSheetController::~DictSheetController()
{
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

CClassElementsItem* DictSheetController::row() const
{
    // Null when no node is set or when the node's item is not an elements row.
    return mNode ? dynamic_cast<CClassElementsItem*>(mNode->browserNodeModel()) : nullptr;
}

void DictSheetController::showSheet(QWidget* window, CClassElementsItem* row)
{
    if (!row)
        return;
    // Set before anything else, because fill and supported reach the list through row().
    mNode = row->GetNode();
    // Reparenting is skipped when the window is already the parent, since setParent hides a widget
    // and resets its flags.
    if (window && parentWidget() != window)
        setParent(window, windowFlags() | Qt::Sheet);
    // The fields belong to the subclasses, whose overrides a base constructor could not reach, so
    // they are built on the first showing. The flag prevents a second set if the sheet is shown
    // again.
    if (!mBuilt) {
        buildFields();
        mBuilt = true;
    }
    const TCLString name = row->GetClassName();
    mClassName->setText(name.empty() ? Text(u"Unknown") : QString::fromStdU16String(name));
    fill();
    // The warning only informs. OK stays available, and accept does not ask supported().
    mWarning->setVisible(!supported());
    open();
}

void DictSheetController::applicationTerminating()
{
    // Nothing is applied: the sheet ends as if cancelled.
    reject();
}

// --- By index --------------------------------------------------------------------------------------------------------

DictIndexSheetController::DictIndexSheetController() : DictSheetController(Text(u"ByIndex")) {}

void DictIndexSheetController::buildFields()
{
    mIndex = new QSpinBox(this);
    mIndex->setObjectName(QStringLiteral("mIndex"));
    // Negative numbers are allowed because an object specifier may count from the end, -1 being
    // the last element. The spin box clamps values outside the range, including those that fill
    // sets.
    mIndex->setRange(-CClassElementsItem::kScanLimit, CClassElementsItem::kScanLimit);
    mIndex->setValue(1);
    mMaxIndex = new QLabel(this);
    mMaxIndex->setObjectName(QStringLiteral("mMaxIndex"));
    mFields->addWidget(mIndex);
    mFields->addWidget(mMaxIndex);
}

void DictIndexSheetController::fill()
{
    CClassElementsItem* list = row();
    if (!list)
        return;
    const SInt32 count = list->GetCount();
    mMaxIndex->setText(Text(u"MaxX").replace(QStringLiteral("%d"), QString::number(count)));
    CAEDesc keyData;
    list->CopyKeyData(keyData);
    // Translates the list's current key into one number, so the sheet opens on what the list shows
    // now.
    switch (list->GetKeyForm()) {
    case formAbsolutePosition:
        switch (OrdinalOf(keyData)) {
        case kAEFirst:
        case kAEAll: mIndex->setValue(1); break;
        case kAEAny:
        // The middle is rounded down for even counts: 7 elements give 4, and 8 give (8 + 1) / 2 =
        // 4 as well. An arbitrary element has no fixed position, so it is shown the same way.
        case kAEMiddle: mIndex->setValue((count + 1) / 2); break;
        case kAELast: mIndex->setValue(count); break;
        case 0:
            // No ordinal means the key should be a plain index. If it does not convert, the field
            // keeps the value it had, which is 1 in a newly built sheet.
            try {
                mIndex->setValue(keyData.GetLong());
            } catch (long) {
            }
            break;
        default: break;
        }
        break;
    // Only the low end of a range fits in a single field.
    case formRange: mIndex->setValue(list->GetLoRange()); break;
    default: mIndex->setValue(1); break;
    }
    // The field takes the keys as the sheet opens, its number selected to be typed over.
    mIndex->setFocus();
    mIndex->selectAll();
}

bool DictIndexSheetController::supported() const
{
    CClassElementsItem* list = row();
    return list && list->SupportsIndexAccess();
}

void DictIndexSheetController::accept()
{
    // If the row has gone, the sheet still closes and nothing is applied.
    if (CClassElementsItem* list = row())
        list->SetIndex(mIndex->value());
    QDialog::accept();
}

// --- By range ---------------------------------------------------------------------------------------------------------

DictRangeSheetController::DictRangeSheetController() : DictSheetController(Text(u"ChooseRange")) {}

void DictRangeSheetController::buildFields()
{
    mLoIndex = new QSpinBox(this);
    mLoIndex->setObjectName(QStringLiteral("mLoIndex"));
    mHiIndex = new QSpinBox(this);
    mHiIndex->setObjectName(QStringLiteral("mHiIndex"));
    // Both ends take the same limits as the index sheet, negative positions included.
    for (QSpinBox* field : {mLoIndex, mHiIndex})
        field->setRange(-CClassElementsItem::kScanLimit, CClassElementsItem::kScanLimit);
    mMaxIndex = new QLabel(this);
    mFields->addWidget(mLoIndex);
    mFields->addWidget(mHiIndex);
    mFields->addWidget(mMaxIndex);
}

void DictRangeSheetController::fill()
{
    CClassElementsItem* list = row();
    if (!list)
        return;
    const SInt32 count = list->GetCount();
    mMaxIndex->setText(Text(u"MaxX").replace(QStringLiteral("%d"), QString::number(count)));
    CAEDesc keyData;
    list->CopyKeyData(keyData);
    // Sets both ends together, so every case below leaves a complete pair.
    auto set = [&](SInt32 low, SInt32 high) {
        mLoIndex->setValue(low);
        mHiIndex->setValue(high);
    };
    // A key that names one element becomes a range of one. With 9 elements, the last gives 9 to 9,
    // the middle 5 to 5 and every element 1 to 9. Name, ID and other forms offer the whole list, 1
    // to count.
    switch (list->GetKeyForm()) {
    case formAbsolutePosition:
        switch (OrdinalOf(keyData)) {
        case kAEFirst: set(1, 1); break;
        case kAEAll: set(1, count); break;
        case kAEAny:
        case kAEMiddle: set((count + 1) / 2, (count + 1) / 2); break;
        case kAELast: set(count, count); break;
        case 0:
            // A plain index fills both ends. If the conversion fails, neither is touched, because
            // both arguments are evaluated before the call.
            try {
                set(keyData.GetLong(), keyData.GetLong());
            } catch (long) {
            }
            break;
        default: break;
        }
        break;
    case formRange: set(list->GetLoRange(), list->GetHiRange()); break;
    default: set(1, count); break;
    }
    mLoIndex->setFocus();
    mLoIndex->selectAll();
}

bool DictRangeSheetController::supported() const
{
    CClassElementsItem* list = row();
    return list && list->SupportsRangeAccess();
}

void DictRangeSheetController::accept()
{
    if (CClassElementsItem* list = row())
        list->SetRange(mLoIndex->value(), mHiIndex->value());
    QDialog::accept();
}

// --- By name -----------------------------------------------------------------------------------------------------------

DictNameSheetController::DictNameSheetController() : DictSheetController(Text(u"ByName")) {}

void DictNameSheetController::buildFields()
{
    mNames = new QListWidget(this);
    mNames->setObjectName(QStringLiteral("mNamesList"));
    mName = new QLineEdit(this);
    mName->setObjectName(QStringLiteral("mName"));
    mFields->addWidget(mNames);
    mFields->addWidget(mName);
    // Copies the chosen name into the edit field, which is the only thing accept reads. Row -1
    // means that nothing is current, as after clearing a list that had a current row.
    connect(mNames, &QListWidget::currentRowChanged, this, [this](int index) {
        if (index < 0) {
            mName->clear();
            return;
        }
        // Takes the full name from the item's data, since the visible text may be cut to 80
        // characters.
        mName->setText(mNames->item(index)->data(Qt::UserRole).toString());
    });
    // The first click has already made the row current and so filled the field by the time accept
    // runs.
    connect(mNames, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
}

void DictNameSheetController::fill()
{
    CClassElementsItem* list = row();
    if (!list)
        return;
    // A reply that is a single value is coerced to a list of one. Any failure empties the list,
    // and the sheet still opens for a typed name.
    try {
        list->GetElementNames(mNamesList);
        if (mNamesList.GetType() != typeAEList)
            mNamesList.CoerceTo(typeAEList);
    } catch (...) {
        mNamesList.Free();
    }
    // Comes before the name is set below, because clearing can trigger the row handler, which
    // empties the edit field.
    mNames->clear();
    const long count = CountListItems(mNamesList);
    // Apple event lists count from 1.
    for (long index = 1; index <= count; ++index) {
        QString name;
        // Each entry is read on its own, so one that fails does not keep the later ones from being
        // listed.
        try {
            CAEDesc entry;
            mNamesList.GetItem(index, entry);
            entry.GetString(name);
        } catch (long) {
            name = Text(u"CannotDisplayName");
        }
        auto* item = new QListWidgetItem(Truncated(name), mNames);
        item->setData(Qt::UserRole, name);
    }
    // The current key is shown only if the list is already chosen by name, as other forms hold no
    // name to show.
    if (list->GetKeyForm() == formName) {
        CAEDesc keyData;
        list->CopyKeyData(keyData);
        QString name;
        try {
            keyData.GetString(name);
        } catch (long) {
        }
        mName->setText(name);
    }
    // The field takes the keys as the sheet opens, whatever form the list had, its text
    // selected to be typed over.
    mName->setFocus();
    mName->selectAll();
}

bool DictNameSheetController::supported() const
{
    CClassElementsItem* list = row();
    return list && list->SupportsNameAccess();
}

void DictNameSheetController::accept()
{
    // An empty name is refused with a beep, and the sheet stays open.
    if (mName->text().isEmpty()) {
        if (AppKit::Application* application = AppKit::Application::shared())
            application->beep();
        return;
    }
    if (CClassElementsItem* list = row())
        list->SetName(mName->text().toStdU16String());
    QDialog::accept();
}

// --- By unique ID ---------------------------------------------------------------------------------------------------------

DictIDSheetController::DictIDSheetController() : DictSheetController(Text(u"ByID")) {}

void DictIDSheetController::buildFields()
{
    mIDs = new QListWidget(this);
    mIDs->setObjectName(QStringLiteral("mIDsTable"));
    mID = new QLineEdit(this);
    mID->setObjectName(QStringLiteral("mID"));
    mFields->addWidget(mIDs);
    mFields->addWidget(mID);
    connect(mIDs, &QListWidget::currentRowChanged, this, [this](int index) {
        if (index < 0) {
            mID->clear();
            return;
        }
        mID->setText(mIDs->item(index)->data(Qt::UserRole).toString());
    });
    connect(mIDs, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
}

// Gives an ID as source text in the list's scripting language. IDs can be numbers, text or other
// values, and source keeps them apart: in AppleScript the number 42 reads 42 and the text reads
// "42". The accept method compiles such text back into a value.
QString DictIDSheetController::SourceText(const AEDesc& value) const
{
    CClassElementsItem* list = row();
    const COSAComponentRef component = list ? list->GetOSAComponent() : nullptr;
    if (!component || !component->GetComponent())
        return Text(u"CannotDisplayName");
    try {
        // Held for as long as the scripting component is in use, here until the source has been
        // read out.
        SOSAThreadLocker scripting;
        const COSAID script(component->GetComponent(), &value);
        CAEDesc source;
        script.GetSource(source, typeUnicodeText);
        QString text;
        source.GetString(text);
        return text;
    } catch (...) {
        return Text(u"CannotDisplayName");
    }
}

void DictIDSheetController::fill()
{
    CClassElementsItem* list = row();
    if (!list)
        return;
    try {
        list->GetElementIDs(mIDList);
        if (mIDList.GetType() != typeAEList)
            mIDList.CoerceTo(typeAEList);
    } catch (...) {
        mIDList.Free();
    }
    mIDs->clear();
    // A reply that is no list shows an empty table.
    const long count = CountListItems(mIDList);
    for (long index = 1; index <= count; ++index) {
        // The placeholder is set beforehand, so an entry that cannot be fetched keeps it.
        // SourceText handles its own failures.
        QString text = Text(u"CannotDisplayName");
        try {
            CAEDesc entry;
            mIDList.GetItem(index, entry);
            text = SourceText(entry);
        } catch (long) {
        }
        auto* item = new QListWidgetItem(Truncated(text), mIDs);
        // The whole source is stored beside the shortened label, because a cut expression would
        // not compile to the same ID.
        item->setData(Qt::UserRole, text);
    }
    // Cleared explicitly, since the row handler runs only if the list had a current row to lose.
    mID->clear();
    if (list->GetKeyForm() == formUniqueID) {
        CAEDesc keyData;
        list->CopyKeyData(keyData);
        // Shown as source like the entries above, so pressing OK without an edit evaluates to the
        // key's own value.
        if (keyData.HasData() && keyData.GetType() != typeNull)
            mID->setText(SourceText(keyData));
    }
    mID->setFocus();
    mID->selectAll();
}

bool DictIDSheetController::supported() const
{
    CClassElementsItem* list = row();
    return list && list->SupportsIDAccess();
}

void DictIDSheetController::accept()
{
    const QString expression = mID->text();
    CClassElementsItem* list = row();
    // An empty expression, a lost row or a missing component ends the call here or just below,
    // with the sheet left open.
    if (expression.isEmpty() || !list)
        return;
    const COSAComponentRef component = list->GetOSAComponent();
    if (!component || !component->GetComponent())
        return;
    const QString title = Text(u"EvaluatingIDExpression");
    // Declared outside the block because it outlives the script and the lock. The row is looked up
    // afresh after the block, as running the expression may take time and the earlier pointer may
    // no longer hold.
    CAEDesc result;
    {
        SOSAThreadLocker scripting;
        try {
            COSAID script(component->GetComponent());
            CAEDesc source;
            source.SetString(expression);
            script.Compile(&source, kOSAModeCompileIntoContext);
            script.Execute(result, kOSAModeNull);
        } catch (long error) {
            // This code says only that the script itself failed, so the details must be asked of
            // the component. Other errors carry their own code and go straight to ShowErrorAlert.
            if (error == errOSAScriptError) {
                long number = 0;
                CAEDesc numberDesc;
                // Asked while the lock is still held, since the component reports on its latest
                // failure.
                if (OSAScriptError(component->GetComponent(), kOSAErrorNumber, typeSInt32, &numberDesc) == noErr) {
                    try {
                        number = numberDesc.GetLong();
                    } catch (long) {
                    }
                }
                // Cancelling is the user's own choice, so it raises no alert. The sheet stays open
                // with the expression in place.
                if (number == userCanceledErr || number == errAEWaitCanceled)
                    return;
                // Stays empty if the component supplies no message, and the alert then shows only
                // its title.
                QString message;
                CAEDesc brief;
                if (OSAScriptError(component->GetComponent(), kOSAErrorBriefMessage, typeUnicodeText, &brief) == noErr) {
                    try {
                        brief.GetString(message);
                    } catch (long) {
                    }
                }
                AppKit::Alert alert;
                alert.setAlertStyle(AppKit::Alert::Style::Critical);
                alert.setMessageText(title);
                alert.setInformativeText(message);
                alert.runModal();
                return;
            }
            ShowErrorAlert(title, error, nullptr);
            return;
        }
    }
    // The expression ran once; its value is the new key.
    if (CClassElementsItem* again = row())
        again->SetID(result);
    QDialog::accept();
}

#include "moc_ElementSheets.cpp"
