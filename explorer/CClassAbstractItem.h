#pragma once
// The rows of the application object explorer: live objects of a running scriptable
// application, shown as an outline whose shape comes from the application's scripting
// dictionary and whose values are fetched with Apple events on the dictionary's worker thread.
//
// CClassAbstractItem is the base of every explorer row. It holds one reference on the
// dictionary, knows whether its value has been fetched (and the checksum of the last fetch),
// builds its property and element-list children from the dictionary when it expands, queues
// itself on the worker, and takes itself (with its branch) off the worker's queue before it is
// removed or destroyed, aborting a fetch in progress with -616.
//
// Threads: the outline works on the main thread; the worker calls ValueNeedsUpdating and
// RefreshValue. Each row's recursive mutex guards its fields; it is released completely
// around every Apple event and every wait for another thread. The worker never waits for the
// main thread (its redraw requests are queued), so the main thread may wait for the worker.

#include "PellamKit/Utilities/BrowserClasses/CBrowserAEDescItem.h"

#include "dictionary/Dictionary.h"
#include "dictionary/DictionaryThread.h"
#include "dictionary/SDEFClassEntry.h"
#include "dictionary/SDEFTypedEntries.h"

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <vector>

using ExplorerClassEntry = SDEFDictionary::ClassEntry;
using ExplorerRecordEntry = SDEFDictionary::RecordEntry;
using ExplorerPropertyEntry = SDEFDictionary::PropertyEntry;
using ExplorerElement = SDEFDictionary::ClassElement;
using ExplorerPropertyMap = std::map<FourCharCode, ExplorerPropertyEntry*>;

// User defaults of the explorer (registered by the dictionary viewer).
bool ExplorerShowsElementItems();   // "PrefDictShowElementItems", off by default
bool ExplorerScansForElements();    // "PrefDictScanForElements", on by default

// A localized text of the table "PellamKit".
TCLString ExplorerText(const char16_t* key);

class CClassAbstractItem : public CBrowserAEDescItem, public DictionaryWorkItem {
public:
    CClassAbstractItem(BrowserView* view, aux::smart_ptr<Dictionary> dictionary, long index);
    ~CClassAbstractItem() override;

    aux::smart_ptr<Dictionary> GetDictionary() const override { return mDictionary; }
    // The class of the row's object, or null.
    virtual ExplorerClassEntry* GetClassInfo() const { return nullptr; }
    // The class whose elements and properties the row lists when it expands.
    virtual ExplorerClassEntry* GetExpansionClassInfo() const { return GetClassInfo(); }
    // The record type whose properties a row without a usable class lists.
    virtual ExplorerRecordEntry* GetExpansionRecordInfo() const { return GetClassInfo(); }
    virtual void AddElementItems(ExplorerClassEntry* entry, const std::set<ExplorerElement*>& elements);
    virtual void AddPropertyItems(ExplorerRecordEntry* entry, const ExplorerPropertyMap& properties);
    virtual TCLString GetValueErrorText(long error, const TCLString& message) const;
    // Tells the user that setting this row's value failed, naming the set, in an alert shown
    // once the set's locks are given back.
    virtual void ReportSetError(long error, const TCLString& message);
    virtual TCLString GetCountErrorText(long error, const TCLString& message) const;
    // The property that names objects of the class ('pnam', else one named name, label or
    // title); 'null' when there is none.
    virtual FourCharCode GetNamePropertyCode(ExplorerClassEntry* entry) const;
    // Shows a progress text in the row's value cell; an empty text clears it. Never waits.
    virtual void ShowStatus(const TCLString& message);
    // The name the dictionary gives an enumerator code (empty when it has none): the value
    // column shows enumerated values by these names.
    virtual TCLString GetEnumeratorName(DescType code) const;

    bool IsValueFetched() const { return mValueFetched; }

    // --- Rows of the outline ---------------------------------------------------------------------
    bool IsLocked() const override { return false; }
    bool IsExpandable() const override;
    void GetContainerDesc(CAEDesc& out) const override { out.Free(); }
    TCLString GetReferenceText() const override;
    DescType GetRealValueType() const override;
    TCLString GetValueText(bool useCache) const override;
    TCLString GetValueComment() const override;
    // Queues the row on its dictionary's worker (-128 while the row is being destroyed).
    void ScheduleUpdate() override;
    void UpdateSubItems(bool markChanged) override;
    bool ValueNeedsUpdating() const override { return !mValueFetched; }
    void UpdateValue() override;
    void OpenViewer(bool fromValueColumn, const QVariantMap* savedState) override;
    void Expand(bool deep) override;
    CBrowserAbstractItem* MakeReferenceSubItem(long index, const CAEDesc& specifier) override;
    bool UpdateReferenceSubItem(CBrowserAbstractItem* existing, long index, const CAEDesc& specifier) override;
    void AddSubItem(CBrowserAbstractItem* child) override;
    void RemoveSubItem(CBrowserAbstractItem* child) override;
    void RemoveSubItem(ItemList::iterator position) override;
    // Leaves the worker's queue (aborting and waiting for a fetch under way) and disposes of
    // the children, while the row and its ancestors are still whole.
    void PrepareForDeletion() override;

    // --- The dictionary's worker ---------------------------------------------------------------
    bool IsDisposing() const override { return CBrowserAbstractItem::IsDisposing(); }
    std::vector<DictionaryWorkItem*> GetSubItems() const override;
    void RefreshValue() override { UpdateItem(); }

    // The explorer row of an outline row, or null.
    static CClassAbstractItem* FromItem(CBrowserAbstractItem* item) { return dynamic_cast<CClassAbstractItem*>(item); }

protected:
    // Makes the fetched value the row's own (the row disposes of it); `value` is left empty.
    void AdoptFetchedValue(CAEDesc& value);
    // Queues the row on the worker with none of its own mutex levels held.
    void EnqueueOnWorker();
    // Takes `item` (and its branch) off the worker's queue, aborting its fetch, with every
    // level of this row's mutex and its ancestors' given back for the wait.
    void DequeueReleasingAll(DictionaryWorkItem* item);
    // Redraws the row: the worker never waits for the main thread, not even for the root.
    void RefreshRow();
    // Redraws the row with its children: waiting on the main thread, queued from the worker.
    void ReloadWithChildren();
    // Shows the value again in an open viewer; from the worker without waiting.
    void RefreshOpenViewer();
    // The value's checksum bookkeeping after a fetch: marks the row changed when it differs
    // from the last one (or the error changed), and keeps it.
    void NoteFetchedValue(UInt32 checksum, long oldError, long newError);
    // The children after the value's own leading ones, last first.
    ItemList ExplorerChildrenLastFirst() const;
    // Calls ScheduleUpdate of every explorer child, last first, with this row's mutex given back.
    void ScheduleChildUpdates();
    // After a set, accepted or refused: the topmost explorer row above this one fetches its
    // branch again (queued on the main thread, so that no row mutex of the set is held), and
    // every row shows what the application now holds, a renamed object's name included.
    void RefreshExploredObjects();

    aux::smart_ptr<Dictionary> mDictionary;
    std::atomic<bool> mValueFetched{false};
    UInt32 mValueChecksum = 0xFFFFFFFF;

private:
    void RemoveWorkChild(CBrowserAbstractItem* child);

    mutable std::mutex mWorkChildrenMutex;   // a leaf lock: the worker's queue reads the children through it
    std::vector<DictionaryWorkItem*> mWorkChildren;
};
