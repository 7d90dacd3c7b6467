// The rows of a paused script's locals: made from what the debugging component reports of a
// real paused frame, ordered, keyed, referenced, taken out of the outline and put back.

#include "PausedRun.h"

#include "CStackLocalItem.h"
#include "ValueView.h"
#include "ValueViewer.h"

#include "services/OSALock.h"

#include "AppleEvents/AEObjects.h"

using namespace browsertest;
using namespace valuetest;

namespace {

class Frame : public StackLocalFrame {
public:
    explicit Frame(QString name) : mName(std::move(name)) {}
    QString name() const override { return mName; }

private:
    QString mName;
};

class StackLocals : public BrowserTest {
protected:
    // An outline root the locals hang under, as the variables pane's root.
    CBrowserAEDescItem* MakeRoot()
    {
        SOSAThreadLocker scripting;
        CAEDesc none;
        auto* root = new CBrowserAEDescItem(view.get(), static_cast<AEDesc&>(none), true, 0);
        view->setRootItem(root);
        root->SetExpanded(true, false);
        return root;
    }
    QStringList Titles(CBrowserAbstractItem* root)
    {
        SOSAThreadLocker scripting;
        QStringList titles;
        for (auto* row : root->GetSubItems())
            titles << Q(row->GetTitle());
        return titles;
    }
};

TEST_F(StackLocals, RowsOfAPausedFrame)
{
    PausedRun run("on compute(bar, Foo)\n"
                  "\tset ab to {bar, Foo}\n"
                  "\tset a to \"x\"\n"
                  "\treturn ab\n"
                  "end compute\n"
                  "compute(1, {2, 3})\n",
                  {"return ab"});
    ASSERT_TRUE(run.Start()) << run.Status();
    const std::vector<long> frames = run.Frames();
    ASSERT_EQ(frames.size(), 2u);
    Frame frame(run.FrameName(frames.back()));
    EXPECT_EQ(frame.name().toLower(), "compute");

    auto* root = MakeRoot();
    std::map<QString, CStackLocalItem*> rows;
    for (const QString& name : run.LocalNames(frames.back())) {
        CAEDesc value = run.LocalValue(frames.back(), name);
        SOSAThreadLocker scripting;
        CStackLocalItem* row = MakeStackLocalItem(root, &frame, name.toStdU16String(), value);
        EXPECT_EQ(value.GetType(), typeNull) << "the row takes the value over";
        EXPECT_TRUE(row->IsChanged()) << "a variable seen first is shown as changed";
        rows[name] = row;
    }
    // Case-blind order, a prefix first.
    EXPECT_EQ(Titles(root), QStringList({"a", "ab", "bar", "Foo"}));
    view->reloadData();
    EXPECT_EQ(view->model()->rowCount(), 4);

    CStackLocalItem* ab = rows["ab"];
    ASSERT_NE(ab, nullptr);
    EXPECT_EQ(ValueText(ab), "list of 2 items");
    EXPECT_EQ(Q(ab->GetItemPathKey()), frame.name() + "|ab");
    // A list local expands by the descriptor row's rules.
    {
        SOSAThreadLocker scripting;
        ab->SetExpanded(true, false);
        ASSERT_EQ(ab->GetSubItems().size(), 2u);
    }
    EXPECT_EQ(ValueText(ab->GetSubItems()[1]), "list of 2 items");

    // Locals are not edited in the outline.
    EXPECT_FALSE(ab->IsEditable());
    EXPECT_TRUE(ab->IsLocked());
    view->setCurrentIndex(view->indexForItem(rows["a"], BrowserView::kValueColumn));
    view->doEditValue(nullptr);
    EXPECT_EQ(view->fieldEditor(), nullptr);
    EXPECT_EQ(Beeps(), 1);

    // Odd and even rows are tinted apart.
    EXPECT_NE(ab->GetRowColor(1), ab->GetRowColor(2));
    EXPECT_EQ(ab->GetRowColor(1), ab->GetRowColor(3));

    // Another frame shown: the rows leave the outline and come back as they were.
    for (auto& [name, row] : rows) {
        row->DetachFromView();
        row->DetachFromView();
        EXPECT_FALSE(row->IsAttached());
        EXPECT_EQ(row->GetView(), nullptr);
    }
    EXPECT_TRUE(Titles(root).isEmpty());
    for (auto& [name, row] : rows) {
        row->AttachToView(view.get());
        row->AttachToView(view.get());
    }
    view->reloadData();
    EXPECT_EQ(Titles(root), QStringList({"a", "ab", "bar", "Foo"}));
    EXPECT_EQ(root->GetSubItems()[1], ab);
    EXPECT_TRUE(ab->IsExpanded());
    EXPECT_EQ(view->model()->rowCount(), 4);

    ASSERT_TRUE(run.Continue());
    EXPECT_TRUE(run.Ended());
    EXPECT_EQ(run.Status(), 0);
    view->setRootItem(nullptr);
}

// A viewer is as editable as the row it is opened from: the rows of a local's list or record
// shown in a viewer refuse an edit, which would change only the viewer's copy; a row that may
// be edited opens a viewer whose rows may be edited too.
TEST_F(StackLocals, AViewerOfALocalCannotBeEdited)
{
    PausedRun run("on compute()\n"
                  "\tset big to {1, 2, 3}\n"
                  "\tset box to {label:\"box\", width:2}\n"
                  "\treturn big\n"
                  "end compute\n"
                  "compute()\n",
                  {"return big"});
    ASSERT_TRUE(run.Start()) << run.Status();
    const std::vector<long> frames = run.Frames();
    ASSERT_EQ(frames.size(), 2u);
    Frame frame(run.FrameName(frames.back()));
    auto* root = MakeRoot();
    std::map<QString, CStackLocalItem*> rows;
    for (const QString& name : {QStringLiteral("big"), QStringLiteral("box")}) {
        CAEDesc value = run.LocalValue(frames.back(), name);
        SOSAThreadLocker scripting;
        rows[name] = MakeStackLocalItem(root, &frame, name.toStdU16String(), value);
    }
    view->reloadData();

    // Each row of a viewer's outline, tried as the user edits: selected, then Edit Value.
    auto triesToEdit = [&](CBrowserAbstractItem* owner, const QString& title) {
        {
            SOSAThreadLocker scripting;
            owner->OpenViewer(true, nullptr);
        }
        ValueViewer* viewer = owner->GetViewer();
        EXPECT_NE(viewer, nullptr);
        if (!viewer)
            return false;
        BrowserView* outline = viewer->valueView()->browserView();
        EXPECT_EQ(viewer->valueView()->currentPage(), "browser");
        CBrowserAbstractItem* row = Child(outline->rootItem(), title);
        EXPECT_NE(row, nullptr) << title.toStdString();
        if (!row)
            return false;
        outline->setCurrentIndex(outline->indexForItem(row, BrowserView::kValueColumn));
        outline->doEditValue(nullptr);
        const bool editing = outline->fieldEditor() != nullptr;
        outline->cancelOperation(nullptr);
        {
            SOSAThreadLocker scripting;
            EXPECT_EQ(row->IsEditable(), editing) << title.toStdString();
        }
        viewer->closeWindow(nullptr);
        return editing;
    };
    EXPECT_FALSE(triesToEdit(rows["big"], "item 1")) << "the viewer of a local list took an edit";
    EXPECT_FALSE(triesToEdit(rows["box"], "width")) << "the viewer of a local record took an edit";
    EXPECT_EQ(Beeps(), 2);
    EXPECT_EQ(ValueText(rows["big"]), "list of 3 items");

    // A row that may be edited: its viewer's rows may be edited too.
    CAEDesc list = Evaluate("{1, 2, 3}");
    CBrowserAEDescItem* open = nullptr;
    {
        SOSAThreadLocker scripting;
        open = new CBrowserAEDescItem(view.get(), static_cast<AEDesc&>(list), true, 0);
        root->AddSubItem(open);
        EXPECT_TRUE(open->IsEditable());
    }
    EXPECT_TRUE(triesToEdit(open, "item 1")) << "the viewer of an editable row refused an edit";

    ASSERT_TRUE(run.Continue());
    EXPECT_TRUE(run.Ended());
    view->setRootItem(nullptr);
}

TEST_F(StackLocals, ReferenceIsTheUserPropertyOfTheName)
{
    auto* root = MakeRoot();
    Frame frame("run");
    CAEDesc value = Long(4);
    SOSAThreadLocker scripting;
    CStackLocalItem* row = MakeStackLocalItem(root, &frame, u"MyVar", value);
    EXPECT_EQ(Q(row->GetItemPathKey()), "run|MyVar");

    CAEDesc reference;
    row->GetContainerDesc(reference);
    ASSERT_EQ(reference.GetType(), typeObjectSpecifier);
    CAEDesc part;
    reference.GetProperty(keyAEDesiredClass, part, typeType);
    DescType code = 0;
    part.GetData(&code, sizeof code);
    EXPECT_EQ(code, FOUR_CHAR_CODE("cobj"));
    reference.GetProperty(keyAEKeyForm, part, typeEnumerated);
    part.GetData(&code, sizeof code);
    EXPECT_EQ(code, FOUR_CHAR_CODE("usrp"));
    reference.GetProperty(keyAEKeyData, part);
    EXPECT_EQ(part.GetType(), FOUR_CHAR_CODE("utxt"));
    QString name;
    part.GetString(name);
    EXPECT_EQ(name, "MyVar") << "the name keeps the case the script wrote it in";
    reference.GetProperty(keyAEContainer, part);
    EXPECT_EQ(part.GetType(), typeNull);
    EXPECT_EQ(Q(row->GetReferenceText()), "MyVar");
}

}  // namespace
