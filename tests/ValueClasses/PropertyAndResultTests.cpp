// Property rows of records and scripts (order, titles, tints, write-back) and the result row
// behind a script document's result viewer window.

#include "BrowserTestSupport.h"

#include "CResultBrowserItem.h"
#include "BrowserView.h"
#include "ValueView.h"
#include "ValueViewer.h"

#include "services/OSALock.h"

#include <QTest>

using namespace browsertest;

namespace {

// Builds records and scripts with the AppleScript component, hangs them as rows in the fixture's
// view and checks what the rows report about themselves. RecordOf makes the record, ShowValue
// turns it into a root row, and the tests then walk GetSubItems while they hold a
// SOSAThreadLocker. The edit test gives the lock up before it commits the new text and takes it
// again to read the value back. The result test hands its row a ResultDocument, which carries the
// viewer's state from one window to the next.
class PropertyRows : public BrowserTest {};

CAEDesc RecordOf(std::initializer_list<std::pair<DescType, CAEDesc>> fields)
{
    // The true argument asks for a record instead of a plain list, which lets the fields below be
    // stored by keyword.
    CAEDesc record;
    ::FailOSErr(AECreateList(nullptr, 0, true, &record));
    for (const auto& [key, value] : fields)
        record.SetProperty(key, value);
    return record;
}

TEST_F(PropertyRows, ScriptPropertiesFirstThenByCode)
{
    // The fields go in as the exact reverse of the expected order, so rows that merely kept the
    // order of insertion would fail.
    auto* root = ShowValue(RecordOf({{FOUR_CHAR_CODE("pnam"), Text("box")},
                                     {FOUR_CHAR_CODE("ID  "), Long(3)},
                                     {FOUR_CHAR_CODE("ascr"), Long(4)},
                                     {FOUR_CHAR_CODE("pare"), Long(5)},
                                     {FOUR_CHAR_CODE("me  "), Long(6)},
                                     {FOUR_CHAR_CODE("rslt"), Long(7)}}));
    SOSAThreadLocker scripting;
    std::vector<DescType> codes;
    for (auto* row : root->GetSubItems())
        codes.push_back(row->GetPropertyID());
    // A plain sort by code would give ID, ascr, me, pare, pnam, rslt. The four script properties
    // therefore follow a ranking of their own, and only the last two are in code order ('I' is
    // below 'p').
    const std::vector<DescType> expected = {FOUR_CHAR_CODE("rslt"), FOUR_CHAR_CODE("me  "), FOUR_CHAR_CODE("pare"),
                                            FOUR_CHAR_CODE("ascr"), FOUR_CHAR_CODE("ID  "), FOUR_CHAR_CODE("pnam")};
    EXPECT_EQ(codes, expected);
    // Titles as the component writes the properties in source; me without asking it.
    EXPECT_EQ(Q(root->GetSubItems()[1]->GetTitle()), "me");
    EXPECT_EQ(Q(root->GetSubItems()[4]->GetTitle()), "id");
    EXPECT_EQ(Q(root->GetSubItems()[5]->GetTitle()), "name");
}

TEST_F(PropertyRows, TintsFollowTheGrayBackground)
{
    auto* root = ShowValue(RecordOf({{FOUR_CHAR_CODE("pnam"), Text("box")}}));
    SOSAThreadLocker scripting;
    CBrowserAbstractItem* row = root->GetSubItems().front();
    EXPECT_EQ(row->GetRowColor(1), root->GetRowColor(1));
    EXPECT_EQ(row->GetRowColor(1), QColor(Qt::white));
    row->SetHasGrayBackground(true);
    EXPECT_NE(row->GetRowColor(1), row->GetRowColor(2));
    // The channels are 16 bits wide. Each channel of row 2 is 0x06A4 below that of row 1, for
    // example 0xDE00 - 0xD75C.
    EXPECT_EQ(row->GetRowColor(1), QColor::fromRgba64(0xDE00, 0xE400, 0xF900));
    EXPECT_EQ(row->GetRowColor(2), QColor::fromRgba64(0xD75C, 0xDD5C, 0xF25C));
}

TEST_F(PropertyRows, EditedFieldGoesBackIntoARecordOfAnotherType)
{
    // A record-shaped value typed as a class of its own: the field is put into a record copy
    // and the value keeps its type.
    CAEDesc value = RecordOf({{FOUR_CHAR_CODE("pnam"), Text("box")}, {FOUR_CHAR_CODE("ID  "), Long(3)}});
    value.descriptorType = FOUR_CHAR_CODE("cBox");
    auto* root = ShowValue(std::move(value));
    CBrowserAbstractItem* name = nullptr;
    {
        SOSAThreadLocker scripting;
        for (auto* row : root->GetSubItems())
            if (row->GetPropertyID() == FOUR_CHAR_CODE("pnam"))
                name = row;
    }
    ASSERT_NE(name, nullptr);
    // The new text is AppleScript source, quotes included. The value stored is the bare word, as
    // the comparison with crate below shows.
    EXPECT_TRUE(view->commitEditedText(name, "\"crate\""));
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join("\n").toStdString();
    SOSAThreadLocker scripting;
    EXPECT_EQ(root->GetValueDesc().GetType(), FOUR_CHAR_CODE("cBox"));
    CAEDesc field;
    root->GetValueDesc().GetProperty(FOUR_CHAR_CODE("pnam"), field, typeUnicodeText);
    QString text;
    field.GetString(text);
    EXPECT_EQ(text, "crate");
    // Still two fields: the edit replaced the name and did not add a third entry.
    EXPECT_EQ(root->GetValueDesc().CountItems(), 2);
}

TEST_F(PropertyRows, MeOfAScriptIsLocked)
{
    // The variables of a paused script show "me" as a property of the script.
    SOSAThreadLocker scripting;
    COSAID script(GetAppleScriptComponent().GetComponent());
    CAEDesc source = Text("property alpha : 1\nscript Inner\nend script\n");
    script.Compile(&source, kOSAModeNull);
    COSAID me(GetAppleScriptComponent().GetComponent());
    me.Copy(script);
    auto* root = new CBrowserOSAIDRootItem(view.get(), script);
    view->setRootItem(root);
    auto* meRow = root->MakePropertyOSAIDSubItem(me, FOUR_CHAR_CODE("me  "), true);
    ASSERT_NE(meRow, nullptr);
    EXPECT_EQ(Q(meRow->GetTitle()), "me");
    EXPECT_TRUE(meRow->IsLocked());
    EXPECT_FALSE(meRow->IsEditable());
    EXPECT_EQ(root->GetSubItems().front(), meRow);
    // The view belongs to the fixture and outlives this test, so the root row is taken out while
    // the script ids and the lock still exist.
    view->setRootItem(nullptr);
}

// The script document's side of the result viewer: it remembers the window's state.
class ResultDocument : public ResultViewerDocument {
public:
    QVariantMap resultInViewerState() override
    {
        ++asked;
        // Without an open viewer the map from the last call is returned. That is how a closed
        // window's state reaches the next one.
        if (item && item->GetViewer())
            remembered = item->GetViewer()->saveState();
        return remembered;
    }
    // Set after construction, because the row's constructor already needs the document's address.
    CResultBrowserItem* item = nullptr;
    QVariantMap remembered;
    int asked = 0;
};

class ResultRow : public BrowserTest {};

TEST_F(ResultRow, OneWindowWhoseStateSurvivesClosing)
{
    SOSAThreadLocker scripting;
    COSAID script(GetAppleScriptComponent().GetComponent());
    CAEDesc source = Text("{1, {2, 3}, \"four\"}");
    script.Compile(&source, kOSAModeNull);
    COSAID result(GetAppleScriptComponent().GetComponent());
    script.Execute(result, kOSAModeNull);

    ResultDocument document;
    auto* item = new CResultBrowserItem(&document, view.get(), result);
    document.item = item;
    EXPECT_EQ(Q(item->GetViewerTitle()), "the result");
    item->SetExpanded(true, false);
    EXPECT_TRUE(item->GetSubItems().empty()) << "the row never has children";

    item->OpenViewer(true, nullptr);
    ValueViewer* viewer = item->GetViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(document.asked, 1);
    EXPECT_TRUE(viewer->window()->windowTitle().endsWith("the result")) << viewer->window()->windowTitle().toStdString();
    item->OpenViewer(true, nullptr);
    EXPECT_EQ(item->GetViewer(), viewer) << "a second request brings the same window forward";
    EXPECT_EQ(document.asked, 1);

    // A changed column width marks this window's state, so it can be recognised in the next
    // window.
    viewer->valueView()->browserView()->setColumnWidth(BrowserView::kNameColumn, 173);
    viewer->closeWindow(nullptr);
    EXPECT_EQ(item->GetViewer(), nullptr);
    EXPECT_EQ(document.asked, 2) << "closing hands the window's state to the document";
    QCoreApplication::processEvents();

    item->OpenViewer(true, nullptr);
    ASSERT_NE(item->GetViewer(), nullptr);
    EXPECT_EQ(item->GetViewer()->valueView()->browserView()->columnWidth(BrowserView::kNameColumn), 173)
        << "the window's state came back from the document";
    item->GetViewer()->closeWindow(nullptr);
    // The row was given the address of the local document, so it is deleted before that document
    // goes out of scope.
    delete item;
}

}  // namespace
