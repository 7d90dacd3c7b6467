// The row models: sibling order and child lists, value texts, descriptor rows with their
// change marks and children, user fields and hidden names, saved expansion, and the row
// mutex across threads.

#include "BrowserTestSupport.h"

#include "services/OSALock.h"
#include "services/SProgressDialog.h"

#include "Foundation/UserDefaults.h"

#include <QTest>

#include <atomic>
#include <thread>

using namespace browsertest;

namespace {

class RowModel : public BrowserTest {};

// The rows are added in the order other, elements, local, property with own keys 1 to 4, and must
// come out as 4, 3, 2, 1. A sort that looked at the own key first would leave them as they were
// added.
TEST_F(RowModel, SiblingsSortByGroupBeforeTheirOwnOrder)
{
    auto* root = new TestRow(view.get(), CBrowserAbstractItem::kOtherGroup, 0);
    view->setRootItem(root);
    // Each row's own key says the opposite of its group's place.
    auto* other = new TestRow(view.get(), CBrowserAbstractItem::kOtherGroup, 1);
    auto* elements = new TestRow(view.get(), CBrowserAbstractItem::kElementListGroup, 2);
    auto* local = new TestRow(view.get(), CBrowserAbstractItem::kStackLocalGroup, 3);
    auto* property = new TestRow(view.get(), CBrowserAbstractItem::kPropertyGroup, 4);
    for (auto* row : {other, elements, local, property})
        root->AddSubItem(row);
    const std::vector<CBrowserAbstractItem*> expected{property, local, elements, other};
    EXPECT_EQ(root->GetSubItems(), expected);

    CBrowserAbstractItem::ItemLess less;
    // An ordering used for sorting must never place an element before itself.
    EXPECT_FALSE(less(other, other));
    // A row equivalent to its siblings goes after all of them.
    auto* twin = new TestRow(view.get(), CBrowserAbstractItem::kOtherGroup, 1);
    root->AddSubItem(twin);
    EXPECT_EQ(root->GetSubItems().back(), twin);
    // The twin has the same group and key as the disposed row, so a removal that searched by order
    // could take the wrong one. Five children become four, and the twin must be the one that
    // stays.
    root->DisposeSubItem(other);
    EXPECT_EQ(root->GetSubItems().back(), twin);
    EXPECT_EQ(root->GetSubItems().size(), 4u);

    // A root answers itself, white, visible, and locked exactly when the outline is not editable.
    EXPECT_EQ(root->GetRootItem(), root);
    EXPECT_EQ(root->GetRowColor(3), QColor(Qt::white));
    EXPECT_TRUE(root->IsVisible());
    EXPECT_FALSE(root->IsLocked());
    view->setEditable(false);
    EXPECT_TRUE(root->IsLocked());
    EXPECT_TRUE(twin->IsLocked());
}

// The bars around |alpha| are dropped and case is ignored, so ALPHA finds it. A name made of two
// bars alone is kept whole; were it stripped to nothing, the empty name would find it, and that
// lookup must give null.
TEST_F(RowModel, NamedLookupIgnoresCaseAndBarsOfLongerNames)
{
    auto* root = ShowValue(Evaluate("{a:1}"));
    SOSAThreadLocker scripting;
    CAEDesc one = Long(1), two = Long(2);
    auto* barred = root->MakeNamedAEDescSubItem(one, u"|alpha|");
    auto* bars = root->MakeNamedAEDescSubItem(two, u"||");
    EXPECT_EQ(root->LookupSubItem(TCLString(u"ALPHA")), barred);
    EXPECT_EQ(root->LookupSubItem(TCLString(u"||")), bars);
    EXPECT_EQ(root->LookupSubItem(TCLString(u"")), nullptr);
    EXPECT_EQ(root->LookupSubItem(TCLString(u"beta")), nullptr);
}

TEST_F(RowModel, DestroyedRowsRefuseChildrenAndTheirNodesAnswerNothing)
{
    auto* root = new TestRow(view.get(), CBrowserAbstractItem::kOtherGroup, 0);
    view->setRootItem(root);
    auto* row = new TestRow(view.get(), CBrowserAbstractItem::kOtherGroup, 1);
    root->AddSubItem(row);
    // The reference keeps the node alive after its row is gone, which is what lets the last check
    // ask it for its model and get null.
    BrowserViewNodeRef node = row->GetNode();
    EXPECT_EQ(node->browserNodeModel(), row);

    // Puts itself into the disposing state and then tries both operations, keeping the long that
    // each throws. A zero left in either field means that nothing was thrown.
    struct Disposing : TestRow {
        using TestRow::TestRow;
        void Try()
        {
            BeginDisposing();
            // Lives on the stack, so the refusal has to come before the row is taken in as a
            // child.
            TestRow child(GetView(), kOtherGroup, 9);
            try {
                AddSubItem(&child);
                caught = 0;
            } catch (long error) {
                caught = error;
            }
            try {
                Refresh(true);
            } catch (long error) {
                refreshCaught = error;
            }
        }
        long caught = 0;
        long refreshCaught = 0;
    } dying(view.get(), CBrowserAbstractItem::kOtherGroup, 2);
    dying.Try();
    EXPECT_EQ(dying.caught, -128);
    EXPECT_EQ(dying.refreshCaught, -128);
    EXPECT_TRUE(dying.GetSubItems().empty());

    root->DisposeSubItem(row);
    EXPECT_EQ(node->browserNodeModel(), nullptr);
}

// The row is told to throw while it expands. The exception must reach the caller, yet neither the
// row nor the outline may be left open. Pending events are delivered before the view is asked, so
// that a late expansion would be noticed.
TEST_F(RowModel, AFailedExpansionIsRolledBack)
{
    auto* root = new TestRow(view.get(), CBrowserAbstractItem::kOtherGroup, 0);
    view->setRootItem(root);
    auto* row = new TestRow(view.get(), CBrowserAbstractItem::kOtherGroup, 1, "broken");
    row->mExpandable = true;
    row->mFailExpand = true;
    root->AddSubItem(row);
    EXPECT_THROW(row->SetExpanded(true, false), long);
    EXPECT_FALSE(row->IsExpanded());
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->isExpanded(view->indexForItem(row)));
}

struct TextCase {
    const char* name;
    // A function rather than a value, so each descriptor is built inside its own trace and a
    // failure names its case.
    std::function<CAEDesc()> make;
    QString expected;
};

TEST_F(RowModel, ValueTexts)
{
    const QString seven50(750, QLatin1Char('x'));
    // Makes a descriptor of the given type with filler data. Size 0 sets the type with no data at
    // all, which is how the empty picture below is made.
    auto bytes = [](DescType type, int size) {
        CAEDesc desc;
        QByteArray data(size, 'j');
        if (size)
            desc.Set(type, data.constData(), size);
        else
            desc.Set(type, nullptr, 0);
        return desc;
    };
    // The limit counts the characters between the quotes: 750 are shown whole, while 751 give the
    // first 750 followed by "...". An enumeration of two bytes gives an empty text. Tabs, returns,
    // line feeds, quotes and backslashes come out as backslash pairs.
    const std::vector<TextCase> cases{
        {"long", [] { return Long(-5); }, "-5"},
        {"short", [] { CAEDesc d; SInt16 v = -1; d.Set(typeSInt16, &v, 2); return d; }, "-1"},
        {"bool false", [] { return CAEDesc(false); }, "false"},
        {"true", [] { CAEDesc d; d.Set(typeTrue, nullptr, 0); return d; }, "true"},
        {"missing value", [] { CAEDesc d; d.Set(FOUR_CHAR_CODE("msng"), nullptr, 0); return d; }, "missing value"},
        {"null", [] { return CAEDesc(); }, QString::fromUtf8("\u00ABempty\u00BB")},
        {"short enum", [] { CAEDesc d; SInt16 v = 1; d.Set(typeEnumerated, &v, 2); return d; }, ""},
        {"escapes", [] { return Text("a\tb\rc\nd\"e\\f"); }, "\"a\\tb\\rc\\nd\\\"e\\\\f\""},
        {"750 characters", [&] { return Text(seven50); }, "\"" + seven50 + "\""},
        {"751 characters", [&] { return Text(seven50 + "y"); }, "\"" + seven50 + "...\""},
        {"real", [] { CAEDesc d; double v = 2.5; d.Set(FOUR_CHAR_CODE("doub"), &v, 8); return d; }, "2.5"},
        {"list", [] { return Evaluate("{1, \"two\"}"); }, "{1, \"two\"}"},
    };
    for (const TextCase& entry : cases) {
        SCOPED_TRACE(entry.name);
        CAEDesc value = entry.make();
        // The row only does the rendering here; the value under test is passed to GetDescText and
        // is not the row's own.
        auto* root = ShowValue(CAEDesc());
        SOSAThreadLocker scripting;
        EXPECT_EQ(Q(root->GetDescText(value, true)), entry.expected);
    }

    // Pictures show a label with the size of the row's own value.
    const struct {
        // Sizes are cut down to whole units of 1024 bytes: 5000 / 1024 is 4.88 and shows as 4K,
        // and 1024 is exactly 1K. Anything from 1 to 1023 bytes would round to zero, so 500 shows
        // as <1K, which keeps it apart from a picture with no data.
        int size;
        const char* label;
    } pictures[] = {{5000, "(4K)"}, {0, "(0K)"}, {500, "(<1K)"}, {1024, "(1K)"}};
    for (const auto& picture : pictures) {
        SCOPED_TRACE(picture.size);
        auto* root = ShowValue(bytes(FOUR_CHAR_CODE("JPEG"), picture.size));
        SOSAThreadLocker scripting;
        EXPECT_EQ(Q(root->GetDescText(root->GetValueDesc(), true)),
                  QString::fromUtf8("\u00ABJPEG picture\u00BB ") + picture.label);
    }

    // A long list is cut after 750 characters; a text asked for while another is being made
    // answers "...".
    auto* root = ShowValue(Evaluate("set l to {}\nrepeat 300 times\nset end of l to 12345\nend repeat\nl"));
    SOSAThreadLocker scripting;
    const QString cut = Q(root->GetDescText(root->GetValueDesc(), true));
    EXPECT_EQ(cut.size(), 754);
    EXPECT_TRUE(cut.endsWith(" ..."));
    // The accessor returns a reference to the view's flag. Setting it by hand stands for a
    // rendering already under way, and it is put back so that later texts are made again.
    view->getInTextForValue() = true;
    EXPECT_EQ(Q(root->GetDescText(root->GetValueDesc(), true)), "...");
    view->getInTextForValue() = false;
}

// Does nothing and returns noErr, so scripts run on. The test needs only its address, to recognise
// it afterwards.
OSErr SentinelActiveProc(SRefCon)
{
    return noErr;
}

// The component renders values inside a quiet progress scope of its own; whatever happens, the
// component's procedures are given back and no panel is left behind.
TEST_F(RowModel, DisplayingAValueGivesTheComponentsProceduresBack)
{
    auto* root = ShowValue(CAEDesc());
    ComponentInstance component = GetAppleScriptComponent().GetComponent();
    SOSAThreadLocker scripting;
    OSAActiveUPP saved = nullptr;
    SRefCon savedRefCon = nullptr;
    // The component's own procedure is saved here and set again at the end, since the component is
    // used by other tests too.
    ASSERT_EQ(OSAGetActiveProc(component, &saved, &savedRefCon), noErr);
    int sentinel = 0;
    ASSERT_EQ(OSASetActiveProc(component, &SentinelActiveProc, &sentinel), noErr);

    CAEDesc record = Evaluate("{a:{1.5, \"x\"}}");
    CAEDesc broken;
    // Twelve bytes of plain text labelled as a compiled script, so rendering throws. The checks
    // after it then cover the failing path as well: the flag must be down, and the procedure and
    // its reference value must both be the sentinel's.
    broken.Set(FOUR_CHAR_CODE("scpt"), "not a script", 12);
    EXPECT_EQ(Q(root->GetDescText(record, true)), "{a:{1.5, \"x\"}}");
    EXPECT_THROW(root->GetDescText(broken, true), long);
    EXPECT_FALSE(view->getInTextForValue());
    OSAActiveUPP proc = nullptr;
    SRefCon refCon = nullptr;
    ASSERT_EQ(OSAGetActiveProc(component, &proc, &refCon), noErr);
    EXPECT_EQ(proc, &SentinelActiveProc);
    EXPECT_EQ(refCon, &sentinel);
    EXPECT_FALSE(SProgressDialog::IsActive());
    OSASetActiveProc(component, saved, savedRefCon);
}

TEST_F(RowModel, SummariesOfListsRecordsAndNulls)
{
    // An empty list can still be opened, and one item is written in the singular. The last record
    // mixes fields named by AppleScript's own terms with user-named ones; AppleScript stores the
    // latter together in one list, but they must be counted singly, 2 and 2 giving 4.
    const struct {
        const char* source;
        const char* summary;
        bool expandable;
    } cases[] = {
        {"{1, 2, 3}", "list of 3 items", true},
        {"{1}", "list of 1 item", true},
        {"{}", "list of 0 items", true},
        {"{name:\"n\", index:2, |a b|:3, c:4}", "record of 4 items", true},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.source);
        auto* root = ShowValue(Evaluate(entry.source));
        EXPECT_EQ(ValueText(root), entry.summary);
        SOSAThreadLocker scripting;
        EXPECT_EQ(root->IsExpandable(), entry.expandable);
    }
    auto* empty = ShowValue(CAEDesc());
    EXPECT_EQ(ValueText(empty), QString::fromUtf8("\u00ABempty\u00BB"));
    EXPECT_FALSE(empty->IsExpandable());

    // With this setting on, a list shows its contents in place of the count. It is removed again
    // because the defaults are shared with the other tests.
    Foundation::UserDefaults::standardUserDefaults().setBool("PrefDictShowListsInBrowser", true);
    auto* shown = ShowValue(Evaluate("{1, 2}"));
    EXPECT_EQ(ValueText(shown), "{1, 2}");
    Foundation::UserDefaults::standardUserDefaults().removeObjectForKey("PrefDictShowListsInBrowser");
}

TEST_F(RowModel, AnImpossibleDisplayTypeShowsAnErrorUntilCleared)
{
    auto* root = ShowValue(Evaluate("{1, 2}"));
    auto* first = Child(root, "item 1");
    ASSERT_NE(first, nullptr);
    SOSAThreadLocker scripting;
    // A number cannot be turned into this type. The row keeps its stored value and only its
    // description fails, so clearing the type brings "1" back.
    first->SetDesiredType(FOUR_CHAR_CODE("fsrf"));
    TCLString text;
    bool isError = false;
    first->GetDescription(text, isError);
    EXPECT_TRUE(isError);
    first->ClearDesiredType();
    // Reset so that a true after the next call can only come from that call.
    isError = false;
    first->GetDescription(text, isError);
    EXPECT_FALSE(isError);
    EXPECT_EQ(Q(text), "1");
}

TEST_F(RowModel, ChangedMarksFollowChecksumAndType)
{
    auto* root = ShowValue(Evaluate("{1, 2, 3, 4, 5}"));
    SOSAThreadLocker scripting;
    ASSERT_EQ(root->GetSubItems().size(), 5u);
    // Kept to compare pointers later: an update must reuse rows by position instead of building
    // new ones, or their expansion and viewers would be lost.
    const std::vector<CBrowserAbstractItem*> before = root->GetSubItems();

    // Equal data in a new handle: replaced, not marked.
    CAEDesc same = Evaluate("{1, 2, 3, 4, 5}");
    root->SetValueDesc(static_cast<AEDesc&>(same), true, true);
    EXPECT_FALSE(root->IsChanged());

    // Shrinking keeps the first rows and marks only what changed.
    CAEDesc shorter = Evaluate("{1, 20, 3}");
    root->SetValueDesc(static_cast<AEDesc&>(shorter), true, true);
    // Rows 4 and 5 are gone. Row 2 went from 2 to 20 and is marked, row 1 is equal and is not, and
    // the list is marked because its own data differ.
    ASSERT_EQ(root->GetSubItems().size(), 3u);
    EXPECT_EQ(root->GetSubItems()[0], before[0]);
    EXPECT_EQ(root->GetSubItems()[1], before[1]);
    EXPECT_FALSE(root->GetSubItems()[0]->IsChanged());
    EXPECT_TRUE(root->GetSubItems()[1]->IsChanged());
    EXPECT_TRUE(root->IsChanged());

    // Growing adds rows 4 and 5 after the kept ones, marked as new.
    CAEDesc longer = Evaluate("{1, 20, 3, 4, 5}");
    // Without this the marks from the shrinking step would still be set, and they could not be
    // told from those of the growing step.
    root->ClearChanged();
    root->SetValueDesc(static_cast<AEDesc&>(longer), true, true);
    ASSERT_EQ(root->GetSubItems().size(), 5u);
    EXPECT_EQ(root->GetSubItems()[2], before[2]);
    EXPECT_TRUE(root->GetSubItems()[4]->IsChanged());
    EXPECT_EQ(Q(root->GetSubItems()[4]->GetTitle()), "item 5");

    // An element that turns into a list gets a row that can be opened; list to text collapses,
    // list to record stays open.
    auto* second = CBrowserValueItem::ValueRowOf(root->GetSubItems()[1], BrowserValueSource::Descriptor);
    ASSERT_NE(second, nullptr);
    CAEDesc list = Evaluate("{7, 8}");
    second->SetValueDesc(static_cast<AEDesc&>(list), true, true);
    second->SetExpanded(true, false);
    CAEDesc record = Evaluate("{a:1}");
    second->SetValueDesc(static_cast<AEDesc&>(record), true, true);
    EXPECT_TRUE(second->IsExpanded());
    CAEDesc text = Text("plain");
    second->SetValueDesc(static_cast<AEDesc&>(text), true, true);
    EXPECT_FALSE(second->IsExpanded());

    // Two values without data differ by type alone.
    CAEDesc yes;
    yes.Set(typeTrue, nullptr, 0);
    second->SetValueDesc(static_cast<AEDesc&>(yes), true, true);
    CAEDesc no;
    no.Set(typeFalse, nullptr, 0);
    second->SetValueDesc(static_cast<AEDesc&>(no), true, true);
    EXPECT_EQ(Q(second->GetValueText(false)), "false");
}

TEST_F(RowModel, UserFieldsAreMatchedCaseBlindAndHiddenByName)
{
    SOSAThreadLocker scripting;
    auto* root = ShowValue(Evaluate("{a:1}"));
    CAEDesc record = Evaluate("{name:\"x\"}");
    CAEDesc one = Long(1), two = Long(2), three = Long(3);
    // The third call names the same field as the first in another case, so it replaces the value 1
    // with 3 and adds nothing.
    root->PutUserField(record, u"Alpha", one);
    root->PutUserField(record, u"beta", two);
    root->PutUserField(record, u"ALPHA", three);
    CAEDesc fields;
    record.GetProperty(keyAEUserFields, fields);
    // Names and values alternate in this list, so two fields make 4 items: item 1 is a name, item
    // 2 its value. The name is stored in lower case, though it was given as Alpha and ALPHA.
    ASSERT_EQ(fields.CountItems(), 4);
    CAEDesc item;
    fields.GetItem(1, item);
    QString name;
    item.GetString(name);
    EXPECT_EQ(name, "alpha");
    fields.GetItem(2, item);
    EXPECT_EQ(item.GetLong(), 3);

    // A name is hidden when it starts with an underscore followed by another underscore, & or %,
    // and has something after that. Two underscores alone are an ordinary name.
    const struct {
        const char* name;
        bool hidden;
    } names[] = {{"__x", true}, {"_&x", true}, {"_%x", true}, {"__", false}, {"_x", false}, {"a__b", false}};
    for (const auto& entry : names)
        EXPECT_EQ(CBrowserAbstractItem::IsHiddenName(ToTCLString(QString::fromLatin1(entry.name))), entry.hidden) << entry.name;

    auto& defaults = Foundation::UserDefaults::standardUserDefaults();
    // A star at the end matches a beginning, one at the start matches an ending, and it may stand
    // for nothing, so tmp* also skips "tmp". Matching respects case. The number and the empty
    // entry must be passed over: an empty pattern must not skip every name.
    defaults.setArray("PrefSkipVariables", {"tmp*", "*Cache", "exact", 5, ""});
    const struct {
        const char* name;
        bool skipped;
    } skips[] = {{"tmpFile", true}, {"myCache", true}, {"exact", true}, {"Exact", false},
                 {"a_tmp", false}, {"CacheIt", false}, {"other", false}, {"tmp", true}};
    for (const auto& entry : skips)
        EXPECT_EQ(root->IsSkippedVariable(ToTCLString(QString::fromLatin1(entry.name))), entry.skipped) << entry.name;

    // Shown fields of a record: hidden and skipped names leave no row.
    auto* shown = ShowValue(Evaluate("{|tmpA|:1, |__secret|:2, |kept|:3, |__|:4}"));
    QStringList titles;
    for (auto* child : shown->GetSubItems()) {
        TCLString childName;
        if (child->GetName(childName))
            titles << Q(childName);
    }
    titles.sort();
    EXPECT_EQ(titles, QStringList({"__", "kept"}));
    defaults.removeObjectForKey("PrefSkipVariables");
}

TEST_F(RowModel, SavedExpansionComesBackWhenTheTreeIsRebuilt)
{
    CBrowserItemStateMap map;
    view->setItemStateMap(&map, "vars");
    view->setTitle("Variables");
    // Each call replaces the whole tree with new rows, so expansion can survive only through the
    // map, and rows must be looked up again after every build.
    auto build = [&] { return ShowValue(Evaluate("{{1, {2, 3}}, 4}")); };
    auto* root = build();
    {
        SOSAThreadLocker scripting;
        auto* outer = Child(root, "item 1");
        outer->SetExpanded(true, false);
        Child(outer, "item 2")->SetExpanded(true, false);
        // The path starts with the name given along with the map and goes down to the row. The
        // viewer's title runs the other way, from the row out to the title of the view.
        EXPECT_EQ(Q(Child(outer, "item 2")->GetItemPath()), "vars|item|item 1|item 2");
        EXPECT_EQ(Q(Child(outer, "item 2")->GetViewerTitle()), "item 2 of item 1 of Variables");
    }
    root = build();
    SOSAThreadLocker scripting;
    auto* outer = Child(root, "item 1");
    ASSERT_NE(outer, nullptr);
    EXPECT_TRUE(outer->IsExpanded());
    EXPECT_TRUE(Child(outer, "item 2")->IsExpanded());
    EXPECT_FALSE(Child(root, "item 2")->IsExpanded());

    // Without a map nothing is kept.
    view->setItemStateMap(nullptr, {});
    root = build();
    Child(root, "item 1")->SetExpanded(true, false);
    root = build();
    EXPECT_FALSE(Child(root, "item 1")->IsExpanded());
}

// A script thread holds a row three times (and the scripting lock) and asks for a reload of
// the row with its children while the main thread draws and expands rows of the same outline.
TEST_F(RowModel, ARefreshFromAnotherThreadReleasesEveryLevelWhileItWaits)
{
    auto* root = ShowValue(Evaluate("{{1, 2}, {3, {4, 5}}, 6}"));
    view->show();
    auto* second = Child(root, "item 2");
    ASSERT_NE(second, nullptr);

    std::atomic<bool> done{false};
    std::atomic<unsigned> levelsAfter{0};
    std::atomic<int> rounds{0};
    std::thread worker([&] {
        SOSAThreadLocker scripting;
        for (int round = 0; round < 20; ++round) {
            second->GetMutex().lock();
            second->GetMutex().lock();
            second->GetMutex().lock();
            second->Refresh(true);
            second->Refresh();
            // Read before the unlocks: the wait must give back exactly the three levels it
            // released, or the unlocks below would not match. Each round overwrites the value, so
            // the check at the end sees the last round.
            levelsAfter = second->GetMutex().LevelsHeldByCurrentThread();
            second->GetMutex().unlock();
            second->GetMutex().unlock();
            second->GetMutex().unlock();
            ++rounds;
        }
        done = true;
    });
    int expansions = 0;
    // The condition doubles as the main thread's work: each time it is polled it toggles the row
    // and repaints at once, until the worker is done.
    ASSERT_TRUE(RunMainLoopUntil([&] {
        // Draw and expand while the worker reloads.
        const QModelIndex index = view->indexForItem(second);
        if (index.isValid()) {
            if (view->isExpanded(index))
                view->collapse(index);
            else
                view->expand(index);
            ++expansions;
        }
        view->viewport()->repaint();
        return done.load();
    }));
    worker.join();
    EXPECT_EQ(rounds, 20);
    EXPECT_EQ(levelsAfter, 3u);
    // Shows that the main thread did toggle the row, without which the test would prove nothing
    // about the two threads together.
    EXPECT_GT(expansions, 0);
    EXPECT_FALSE(second->GetMutex().HeldByCurrentThread());
}

}  // namespace
