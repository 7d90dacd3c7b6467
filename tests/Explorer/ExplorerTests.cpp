// The application object explorer over a running TextPad: the application object and its
// properties, element lists counted and narrowed, property edits that reach TextPad (and the
// refusals that come back), enumerated values, object-valued properties, the element-count
// scan, and a stopped TextPad that keeps the window responsive.

#include "TextPadProcess.h"
#include "support/ComponentBundles.h"

#include "explorer/CClassElementsItem.h"
#include "explorer/CClassPropertyItem.h"
#include "explorer/CClassReferenceItem.h"
#include "explorer/ElementSheets.h"
#include "explorer/ExplorerView.h"
#include "ValueView.h"

#include "languages/ApplicationModel.h"
#include "languages/COSAComponent.h"
#include "services/ErrorText.h"
#include "services/OSALock.h"
#include "services/ObjectSpecifiers.h"


#include "MacToolboxLib/MessageTemplates.h"

#include "Application/QVXApplication.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "AppKit/MainMenu.h"
#include "AppleEvents/AEObjects.h"
#include "OSA/OSA.h"
#include "CarbonCore/MacErrors.h"
#include "Files/Folders.h"
#include "Foundation/MainThread.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPaintEvent>
#include <QPointer>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace dictionarytest;

namespace {

namespace fs = std::filesystem;

constexpr DescType kDocument = FOUR_CHAR_CODE("docu");

QString Q(const TCLString& text)
{
    return QString::fromStdU16String(text);
}

CAEDesc Text(const QString& text)
{
    CAEDesc desc;
    desc.SetString(text);
    return desc;
}

// Turns the event loop for `ms` milliseconds.
void Pump(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

CAEDesc Enum(DescType code)
{
    CAEDesc desc;
    desc.Set(typeEnumerated, &code, sizeof code);
    return desc;
}

void InstallAppleScript()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // The debugging component too: without it the scan alerts that it is missing.
    testsupport::InstallComponentBundles();
    gApplicationModel.ScanOSAComponents();
}

class ExplorerOnTextPad : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Foundation::SetMainThread();
        InitOSALock();
        InstallAppleScript();
        if (!AppKit::Application::shared())
            new AppKit::Application;
        // As the program does when it starts: value views show specifiers as explorer rows.
        ValueView::setSpecifierRowMaker(&CClassReferenceItem::MakeSpecifierRow);
    }

    void SetUp() override
    {
        AppKit::Alert::setTestHook([this](AppKit::Alert& alert) -> std::optional<int> {
            alerts.push_back(alert.messageText());
            return 1000;
        });
        ASSERT_NO_FATAL_FAILURE(textPad.Start());
        auto* dictionary = new Dictionary;
        std::ifstream sdef(textPad.SdefPath(), std::ios::binary);
        dictionary->SetFile(sdef, textPad.Application());
        this->dictionary = dictionary;
        view = std::make_unique<ExplorerView>();
        view->setOSAComponent(&GetAppleScriptComponent());
        view->resize(600, 500);
    }

    void TearDown() override
    {
        textPad.Continue();
        view.reset();
        dictionary.Free();
        AppKit::Alert::setTestHook(nullptr);
    }

    // A new document in TextPad, made with a real event.
    void MakeDocument(const QString& name, const QString& text)
    {
        CAEDesc properties;
        properties.MakeRecord();
        properties.SetProperty(pName, Text(name));
        properties.SetProperty(FOUR_CHAR_CODE("ctxt"), Text(text));
        CAEDesc type;
        const DescType document = kDocument;
        type.Set(typeType, &document, sizeof document);
        const QVX::CAEParameter cls(keyAEObjectClass, &type);
        const QVX::CAEParameter with(keyAEPropData, &properties);
        dictionary->SendEventIgnoreReply(kAEWaitReply, kAECoreSuite, kAECreateElement, &cls, &with);
    }

    // A property of document `index` as TextPad answers it now.
    CAEDesc DocumentProperty(SInt32 index, FourCharCode property)
    {
        CAEDesc key;
        key.Set(typeSInt32, &index, sizeof index);
        CAEDesc null;
        CAEDesc document;
        EXPECT_EQ(CreateObjSpecifier(kDocument, &null, formAbsolutePosition, &key, false, &document), noErr);
        CAEDesc code;
        code.Set(typeType, &property, sizeof property);
        CAEDesc specifier;
        EXPECT_EQ(CreateObjSpecifier(cProperty, &document, formPropertyID, &code, false, &specifier), noErr);
        const QVX::CAEParameter direct(keyDirectObject, &specifier);
        CAEDesc reply;
        dictionary->SendEvent(reply, kAEWaitReply, kAECoreSuite, kAEGetData, &direct);
        return reply;
    }

    ExplorerRootItem* ShowApplication()
    {
        auto* root = new ExplorerRootItem(view.get(), dictionary);
        view->setRootItem(root);
        Expand(root);
        return root;
    }

    void Expand(CBrowserAbstractItem* row)
    {
        SOSAThreadLocker scripting;
        ItemLock lock(row->GetMutex());
        row->SetExpanded(true, false);
    }

    static CBrowserAbstractItem* Child(CBrowserAbstractItem* row, const QString& title)
    {
        if (!row)
            return nullptr;
        SOSAThreadLocker scripting;
        ItemLock lock(row->GetMutex());
        for (CBrowserAbstractItem* child : row->CBrowserAbstractItem::GetSubItems())
            if (Q(child->GetTitle()) == title)
                return child;
        return nullptr;
    }

    // How many children `row` has, read under its mutex: the worker adds a list's element
    // rows as their count comes in.
    static std::size_t ChildCount(CBrowserAbstractItem* row)
    {
        SOSAThreadLocker scripting;
        ItemLock lock(row->GetMutex());
        return row->CBrowserAbstractItem::GetSubItems().size();
    }

    static QString Value(CBrowserAbstractItem* row)
    {
        SOSAThreadLocker scripting;
        TCLString text;
        bool isError = false;
        row->GetDescription(text, isError);
        return Q(text);
    }

    static bool IsError(CBrowserAbstractItem* row)
    {
        SOSAThreadLocker scripting;
        TCLString text;
        bool isError = false;
        row->GetDescription(text, isError);
        return isError;
    }

    // Waits until the row's value column shows something other than "-".
    static bool WaitForValue(CBrowserAbstractItem* row)
    {
        return RunMainLoopUntil([&] { return Value(row) != QLatin1String("-"); });
    }

    // Waits for the child `title` of `row` to appear and be fetched.
    static CBrowserAbstractItem* WaitForChild(CBrowserAbstractItem* row, const QString& title)
    {
        CBrowserAbstractItem* child = nullptr;
        RunMainLoopUntil([&] { return (child = Child(row, title)) != nullptr; });
        if (child && !WaitForValue(child))
            return nullptr;
        return child;
    }

    // Selects `row` as a click on it does, once the outline shows it: a row joins its parent
    // first, and the outline learns of it on a later turn of the main loop.
    bool SelectRow(CBrowserAbstractItem* row)
    {
        QModelIndex index;
        if (!RunMainLoopUntil([&] { return (index = view->indexForItem(row)).isValid(); }))
            return false;
        view->setCurrentIndex(index);
        return view->selectedBrowserItem() == row;
    }

    static QStringList Titles(QMenu* menu)
    {
        QStringList titles;
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                titles << action->text();
        return titles;
    }
    // The submenu of the element pop-up with `tag` (1 the names, 2 the indexes).
    static QMenu* ElementSubmenu(QMenu* popup, int tag)
    {
        if (popup)
            for (QAction* action : popup->actions())
                if (action->menu() && action->data().toInt() == tag)
                    return action->menu();
        return nullptr;
    }

    TextPadProcess textPad;
    aux::smart_ptr<Dictionary> dictionary;
    std::unique_ptr<ExplorerView> view;
    QStringList alerts;
};

TEST_F(ExplorerOnTextPad, TheApplicationObjectShowsItsPropertiesAndCountsItsDocuments)
{
    MakeDocument(QStringLiteral("Notes"), QStringLiteral("one"));
    MakeDocument(QStringLiteral("Plans"), QStringLiteral("two"));
    ExplorerRootItem* root = ShowApplication();

    CBrowserAbstractItem* name = WaitForChild(root, QStringLiteral("name"));
    ASSERT_TRUE(name);
    EXPECT_EQ(Value(name), QStringLiteral("\"TextPad\""));
    CBrowserAbstractItem* documents = WaitForChild(root, QStringLiteral("documents"));
    ASSERT_TRUE(documents);
    EXPECT_EQ(Value(documents), QStringLiteral("2 elements"));
    // No event is sent for the application object itself: its value stays empty.
    EXPECT_FALSE(root->GetValueDesc().HasData());
    // Property rows sort before element lists; the inheritance pseudo-property and hidden
    // entries give no rows.
    SOSAThreadLocker scripting;
    const auto& children = root->CBrowserAbstractItem::GetSubItems();
    ASSERT_FALSE(children.empty());
    EXPECT_TRUE(dynamic_cast<CClassElementsItem*>(children.back()));
    EXPECT_TRUE(Child(root, QStringLiteral("front document")));
    EXPECT_TRUE(Child(root, QStringLiteral("class")));
}

TEST_F(ExplorerOnTextPad, ADocumentExpandsIntoItsPropertiesAndParagraphs)
{
    MakeDocument(QStringLiteral("Notes"), QStringLiteral("alpha\nbeta\ngamma"));
    ExplorerRootItem* root = ShowApplication();
    CBrowserAbstractItem* documents = WaitForChild(root, QStringLiteral("documents"));
    ASSERT_TRUE(documents);
    Expand(documents);
    CBrowserAbstractItem* document = WaitForChild(documents, QStringLiteral("document 1"));
    ASSERT_TRUE(document);
    Expand(document);

    for (const char* title : {"name", "text", "modified", "id", "class", "line ending"})
        EXPECT_TRUE(WaitForChild(document, QString::fromLatin1(title))) << title;
    EXPECT_EQ(Value(Child(document, QStringLiteral("name"))), QStringLiteral("\"Notes\""));
    CBrowserAbstractItem* paragraphs = WaitForChild(document, QStringLiteral("paragraphs"));
    ASSERT_TRUE(paragraphs);
    EXPECT_EQ(Value(paragraphs), QStringLiteral("3 elements"));

    // Expanded, the list has one row per paragraph, each with its text.
    Expand(paragraphs);
    CBrowserAbstractItem* third = WaitForChild(paragraphs, QStringLiteral("paragraph 3"));
    ASSERT_TRUE(third);
    EXPECT_EQ(Value(third), QStringLiteral("\"gamma\""));

    // A picture of the tree for whoever asks for one (under a real display).
    if (const QByteArray path = qgetenv("TRACELEAF_EXPLORER_SCREENSHOT"); !path.isEmpty()) {
        view->setWindowTitle(QStringLiteral("TextPad"));
        view->resize(640, 480);
        view->header()->resizeSection(0, 260);
        view->show();
        root->SyncExpandedWithView();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(qEnvironmentVariableIntValue("TRACELEAF_EXPLORER_SCREENSHOT_HOLD"));
        RunMainLoopUntil([&] { return std::chrono::steady_clock::now() > end; });
        EXPECT_TRUE(view->grab().save(QString::fromLocal8Bit(path)));
    }
}

TEST_F(ExplorerOnTextPad, AnObjectSpecifierInAValueIsALiveRowOfItsApplication)
{
    MakeDocument(QStringLiteral("Notes"), QStringLiteral("alpha\nbeta"));
    // A list holding document 1 of the running TextPad, named by its process.
    CAEDesc address;
    address.Copy(&dictionary->GetTargetAddress());
    CAEDesc key;
    const SInt32 first = 1;
    key.Set(typeSInt32, &first, sizeof first);
    CAEDesc specifier;
    ASSERT_EQ(CreateObjSpecifier(kDocument, &address, formAbsolutePosition, &key, false, &specifier), noErr);
    CAEDesc list;
    list.MakeList();
    list.AppendItem(specifier);
    CBrowserAEDescItem* root = nullptr;
    {
        SOSAThreadLocker scripting;
        root = new CBrowserAEDescItem(view.get(), static_cast<AEDesc&>(list), true, 0);
        view->setRootItem(root);
    }
    Expand(root);
    auto* item = dynamic_cast<CClassReferenceItem*>(Child(root, QStringLiteral("item 1")));
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->GetAddress().HasData());
    Expand(item);
    CBrowserAbstractItem* name = WaitForChild(item, QStringLiteral("name"));
    ASSERT_TRUE(name);
    EXPECT_EQ(Value(name), QStringLiteral("\"Notes\""));
    CBrowserAbstractItem* paragraphs = WaitForChild(item, QStringLiteral("paragraphs"));
    ASSERT_TRUE(paragraphs);
    EXPECT_EQ(Value(paragraphs), QStringLiteral("2 elements"));
}

TEST_F(ExplorerOnTextPad, TheIndexMenuNarrowsAListToOneElementAndEveryWidensItAgain)
{
    MakeDocument(QStringLiteral("Notes"), QStringLiteral("alpha\nbeta\ngamma"));
    ExplorerRootItem* root = ShowApplication();
    auto* documents = dynamic_cast<CClassElementsItem*>(WaitForChild(root, QStringLiteral("documents")));
    ASSERT_TRUE(documents);
    Expand(documents);
    CBrowserAbstractItem* document = WaitForChild(documents, QStringLiteral("document 1"));
    ASSERT_TRUE(document);
    Expand(document);
    auto* paragraphs = dynamic_cast<CClassElementsItem*>(WaitForChild(document, QStringLiteral("paragraphs")));
    ASSERT_TRUE(paragraphs);

    // The element pop-up of the row's name cell: its index submenu.
    std::unique_ptr<QMenu> popup(view->elementsMenuForItem(paragraphs));
    QMenu* menu = ElementSubmenu(popup.get(), 2);
    ASSERT_TRUE(menu);
    EXPECT_EQ(Titles(menu),
              (QStringList{QStringLiteral("1 st"), QStringLiteral("2 nd"), QStringLiteral("3 rd"), QStringLiteral("Other Index\u2026")}));
    EXPECT_EQ(menu->title(), QStringLiteral("By Index"));

    // The outline's index command, as the element pop-up sends it.
    ASSERT_TRUE(SelectRow(paragraphs));
    AppKit::MenuItem third(QStringLiteral("3rd"), QStringLiteral("doElementByIndex:"));
    third.setTag(3);
    view->doElementByIndex(&third);
    EXPECT_TRUE(paragraphs->GetSingular());
    EXPECT_EQ(Q(paragraphs->GetTitle()), QStringLiteral("paragraph 3"));
    ASSERT_TRUE(WaitForValue(paragraphs));
    EXPECT_EQ(Value(paragraphs), QStringLiteral("\"gamma\""));
    // The validation marks the chosen index.
    EXPECT_TRUE(view->validateMenuItem(third));
    EXPECT_EQ(third.state(), AppKit::OnState);

    view->doEveryElement(nullptr);
    EXPECT_FALSE(paragraphs->GetSingular());
    EXPECT_EQ(Q(paragraphs->GetTitle()), QStringLiteral("paragraphs"));
    ASSERT_TRUE(WaitForValue(paragraphs));
    EXPECT_EQ(Value(paragraphs), QStringLiteral("3 elements"));
}

TEST_F(ExplorerOnTextPad, TheNameMenuListsTheElementsNamesAndChoosesOneByName)
{
    MakeDocument(QStringLiteral("Notes"), QStringLiteral("alpha"));
    MakeDocument(QString(61, QLatin1Char('x')), QStringLiteral("beta"));
    ExplorerRootItem* root = ShowApplication();
    auto* documents = dynamic_cast<CClassElementsItem*>(WaitForChild(root, QStringLiteral("documents")));
    ASSERT_TRUE(documents);

    std::unique_ptr<QMenu> popup(view->elementsMenuForItem(documents));
    QMenu* menu = ElementSubmenu(popup.get(), 1);
    ASSERT_TRUE(menu);
    const QList<QAction*> actions = menu->actions();
    // The names, a separator and the command that asks for a name in a sheet.
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[3]->text(), QStringLiteral("Other Name\u2026"));
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Notes"));
    // A long name is cut to 60 units in the menu and carried whole.
    auto* longName = qobject_cast<AppKit::MenuItem*>(actions[1]);
    ASSERT_TRUE(longName);
    EXPECT_EQ(longName->title(), QString(60, QLatin1Char('x')) + QStringLiteral("..."));
    EXPECT_EQ(longName->representedObject().toString(), QString(61, QLatin1Char('x')));

    ASSERT_TRUE(SelectRow(documents));
    view->doElementByName(longName);
    EXPECT_EQ(documents->GetKeyForm(), DescType(formName));
    ASSERT_TRUE(WaitForValue(documents));
    EXPECT_FALSE(IsError(documents)) << Value(documents).toStdString();
}

TEST_F(ExplorerOnTextPad, EditingTheNameRenamesTheDocumentAndKeepsANamedListOnIt)
{
    MakeDocument(QStringLiteral("Notes"), QStringLiteral("alpha"));
    ExplorerRootItem* root = ShowApplication();
    auto* documents = dynamic_cast<CClassElementsItem*>(WaitForChild(root, QStringLiteral("documents")));
    ASSERT_TRUE(documents);
    documents->SetName(u"Notes");
    ASSERT_TRUE(WaitForValue(documents));
    Expand(documents);
    CBrowserAbstractItem* name = WaitForChild(documents, QStringLiteral("name"));
    ASSERT_TRUE(name);
    ASSERT_TRUE(name->IsEditable());

    name->SetItemValue(Text(QStringLiteral("Renamed")));
    TCLString renamed;
    DocumentProperty(1, pName).GetString(renamed);
    EXPECT_EQ(Q(renamed), QStringLiteral("Renamed"));
    // The list follows its element to the new name, and the row fetches it again.
    EXPECT_EQ(Q(documents->GetTitle()), QStringLiteral("document \"Renamed\""));
    ASSERT_TRUE(RunMainLoopUntil([&] { return Value(Child(documents, QStringLiteral("name"))) == QStringLiteral("\"Renamed\""); }));
}

TEST_F(ExplorerOnTextPad, AnEnumeratedPropertyOffersItsEnumeratorsAndARefusalShowsInTheRow)
{
    MakeDocument(QStringLiteral("Notes"), QStringLiteral("alpha"));
    ExplorerRootItem* root = ShowApplication();
    auto* documents = dynamic_cast<CClassElementsItem*>(WaitForChild(root, QStringLiteral("documents")));
    ASSERT_TRUE(documents);
    Expand(documents);
    CBrowserAbstractItem* document = WaitForChild(documents, QStringLiteral("document 1"));
    ASSERT_TRUE(document);
    Expand(document);
    CBrowserAbstractItem* ending = WaitForChild(document, QStringLiteral("line ending"));
    ASSERT_TRUE(ending);

    ASSERT_TRUE(ending->HasValueMenu());
    std::unique_ptr<QMenu> menu(ending->GetValueMenu());
    ASSERT_EQ(menu->actions().size(), 3);
    auto* unix = qobject_cast<AppKit::MenuItem*>(menu->actions()[0]);
    auto* classic = qobject_cast<AppKit::MenuItem*>(menu->actions()[1]);
    ASSERT_TRUE(unix && classic);
    EXPECT_EQ(unix->title(), QStringLiteral("unix line endings"));
    EXPECT_EQ(unix->state(), AppKit::OnState);
    EXPECT_EQ(classic->state(), AppKit::OffState);
    EXPECT_EQ(classic->toolTip(), QStringLiteral("Each line ends with a carriage return."));
    EXPECT_EQ(Q(ending->GetValueComment()), QStringLiteral("Each line ends with a line feed."));
    // The value reads as TextPad's dictionary names it, not as a raw constant.
    EXPECT_EQ(Value(ending), QStringLiteral("unix line endings"));

    ending->SetItemValue(Enum(FOUR_CHAR_CODE("LEcl")));
    EXPECT_EQ(DocumentProperty(1, FOUR_CHAR_CODE("plen")).GetEnumeration(), DescType(FOUR_CHAR_CODE("LEcl")));
    ASSERT_TRUE(RunMainLoopUntil([&] { return Value(ending) != QLatin1String("-") && Q(ending->GetValueComment()).contains(QLatin1String("carriage return.")); }));
    EXPECT_EQ(Value(ending), QStringLiteral("classic line endings"));

    // TextPad refuses an enumerator it does not know: an alert names the set, and the row goes
    // on showing the value TextPad keeps.
    ending->SetItemValue(Enum(FOUR_CHAR_CODE("LEzz")));
    ASSERT_TRUE(RunMainLoopUntil([&] { return !alerts.isEmpty(); }));
    EXPECT_EQ(alerts, QStringList{QStringLiteral("Setting line ending failed")});
    ASSERT_TRUE(RunMainLoopUntil([&] { return Value(ending) == QLatin1String("classic line endings"); }))
        << Value(ending).toStdString();
    EXPECT_FALSE(IsError(ending));
    EXPECT_EQ(DocumentProperty(1, FOUR_CHAR_CODE("plen")).GetEnumeration(), DescType(FOUR_CHAR_CODE("LEcl")));
}

// After a set, accepted or refused, the rows show what TextPad holds: a refused text keeps the
// row on the document's text (the error is the set's, in an alert), and a rename reaches every
// row that names the document, not only the name row that was edited.
TEST_F(ExplorerOnTextPad, AfterASetTheRowsShowWhatTheApplicationHolds)
{
    MakeDocument(QStringLiteral("Notes"), QStringLiteral("alpha"));
    ExplorerRootItem* root = ShowApplication();
    CBrowserAbstractItem* front = WaitForChild(root, QStringLiteral("front document"));
    ASSERT_TRUE(front);
    EXPECT_EQ(Q(front->GetDescriptionExtra()), QStringLiteral(" (Named \"Notes\")"));
    auto* documents = dynamic_cast<CClassElementsItem*>(WaitForChild(root, QStringLiteral("documents")));
    ASSERT_TRUE(documents);
    Expand(documents);
    CBrowserAbstractItem* document = WaitForChild(documents, QStringLiteral("document 1"));
    ASSERT_TRUE(document);
    Expand(document);
    CBrowserAbstractItem* text = WaitForChild(document, QStringLiteral("text"));
    ASSERT_TRUE(text);
    ASSERT_EQ(Value(text), QStringLiteral("\"alpha\""));

    CAEDesc list;
    list.MakeList();
    for (const SInt32 number : {1, 2}) {
        CAEDesc item;
        item.Set(typeSInt32, &number, sizeof number);
        list.AppendItem(item);
    }
    text->SetItemValue(list);
    ASSERT_TRUE(RunMainLoopUntil([&] { return !alerts.isEmpty(); }));
    EXPECT_EQ(alerts, QStringList{QStringLiteral("Setting text failed")});
    ASSERT_TRUE(RunMainLoopUntil([&] { return Value(text) == QLatin1String("\"alpha\""); })) << Value(text).toStdString();
    EXPECT_FALSE(IsError(text));

    CBrowserAbstractItem* name = WaitForChild(document, QStringLiteral("name"));
    ASSERT_TRUE(name);
    name->SetItemValue(Text(QStringLiteral("Renamed")));
    EXPECT_TRUE(RunMainLoopUntil([&] {
        return Q(front->GetDescriptionExtra()) == QLatin1String(" (Named \"Renamed\")");
    })) << Q(front->GetDescriptionExtra()).toStdString();
    EXPECT_EQ(alerts.size(), 1);
}

// A list narrowed to one element, then to a range: the range row names no element.
TEST_F(ExplorerOnTextPad, ARangePickedAfterOneElementKeepsNoNameOfIt)
{
    MakeDocument(QStringLiteral("Notes"), QStringLiteral("alpha"));
    MakeDocument(QStringLiteral("Plans"), QStringLiteral("beta"));
    ExplorerRootItem* root = ShowApplication();
    auto* documents = dynamic_cast<CClassElementsItem*>(WaitForChild(root, QStringLiteral("documents")));
    ASSERT_TRUE(documents);
    documents->SetIndex(1);
    ASSERT_TRUE(WaitForValue(documents));
    ASSERT_FALSE(documents->GetDescriptionExtra().empty()) << "the element's name is shown";

    documents->SetRange(1, 2);
    ASSERT_TRUE(WaitForValue(documents));
    EXPECT_EQ(Q(documents->GetTitle()), QStringLiteral("document 1 thru 2"));
    EXPECT_EQ(Q(documents->GetDescriptionExtra()), QString());
}

TEST_F(ExplorerOnTextPad, AnObjectValuedPropertyExpandsAsTheObjectsClass)
{
    MakeDocument(QStringLiteral("Notes"), QStringLiteral("alpha\nbeta"));
    ExplorerRootItem* root = ShowApplication();
    CBrowserAbstractItem* front = WaitForChild(root, QStringLiteral("front document"));
    ASSERT_TRUE(front);
    EXPECT_TRUE(front->IsExpandable());
    EXPECT_EQ(front->GetRealValueType(), kDocument);
    // The name of the object the value designates comes along.
    EXPECT_EQ(Q(front->GetDescriptionExtra()), QStringLiteral(" (Named \"Notes\")"));
    Expand(front);
    CBrowserAbstractItem* paragraphs = WaitForChild(front, QStringLiteral("paragraphs"));
    ASSERT_TRUE(paragraphs);
    EXPECT_EQ(Value(paragraphs), QStringLiteral("2 elements"));
    EXPECT_TRUE(WaitForChild(front, QStringLiteral("text")));
}

TEST_F(ExplorerOnTextPad, TheScanFindsTheCountWithExistenceTests)
{
    MakeDocument(QStringLiteral("Notes"), QStringLiteral("1\n2\n3\n4\n5"));
    ExplorerRootItem* root = ShowApplication();
    auto* documents = dynamic_cast<CClassElementsItem*>(WaitForChild(root, QStringLiteral("documents")));
    ASSERT_TRUE(documents);
    documents->SetIndex(1);
    ASSERT_TRUE(WaitForValue(documents));
    Expand(documents);
    auto* paragraphs = dynamic_cast<CClassElementsItem*>(WaitForChild(documents, QStringLiteral("paragraphs")));
    ASSERT_TRUE(paragraphs);
    CAEDesc container;
    paragraphs->GetParentContainerDesc(container);
    // On the main thread the events go out while the event loop keeps turning.
    EXPECT_TRUE(paragraphs->ScanElements(container, FOUR_CHAR_CODE("cpar")));
    EXPECT_EQ(paragraphs->GetCount(), 5);
    EXPECT_EQ(paragraphs->GetCountError(), 0);
}

TEST_F(ExplorerOnTextPad, AStoppedApplicationLeavesTheWindowLiveAndCollapsingAbortsTheFetch)
{
    MakeDocument(QStringLiteral("Notes"), QStringLiteral("alpha\nbeta"));
    ExplorerRootItem* root = ShowApplication();
    auto* documents = dynamic_cast<CClassElementsItem*>(WaitForChild(root, QStringLiteral("documents")));
    ASSERT_TRUE(documents);
    Expand(documents);
    CBrowserAbstractItem* document = WaitForChild(documents, QStringLiteral("document 1"));
    ASSERT_TRUE(document);

    textPad.Pause();
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);
    Expand(document);
    CBrowserAbstractItem* paragraphs = nullptr;
    ASSERT_TRUE(RunMainLoopUntil([&] {
        paragraphs = Child(document, QStringLiteral("paragraphs"));
        return paragraphs && view->statusItem() != nullptr;
    }));
    EXPECT_TRUE(view->status().startsWith(QLatin1String("Getting")) || view->status().startsWith(QLatin1String("Counting")))
        << view->status().toStdString();
    const int before = ticks;
    ASSERT_TRUE(RunMainLoopUntil([&] { return ticks > before + 3; }));

    // Collapsing the document takes its rows off the worker and aborts the event under way.
    {
        SOSAThreadLocker scripting;
        ItemLock lock(document->GetMutex());
        document->SetExpanded(false, false);
    }
    EXPECT_TRUE(document->CBrowserAbstractItem::GetSubItems().empty());

    textPad.Continue();
    Expand(document);
    paragraphs = WaitForChild(document, QStringLiteral("paragraphs"));
    ASSERT_TRUE(paragraphs);
    EXPECT_EQ(Value(paragraphs), QStringLiteral("2 elements"));
}

TEST_F(ExplorerOnTextPad, TheSheetsStartFromTheCurrentFormAndNarrowTheList)
{
    MakeDocument(QStringLiteral("Notes"), QStringLiteral("alpha"));
    MakeDocument(QStringLiteral("Plans"), QStringLiteral("beta"));
    ExplorerRootItem* root = ShowApplication();
    auto* documents = dynamic_cast<CClassElementsItem*>(WaitForChild(root, QStringLiteral("documents")));
    ASSERT_TRUE(documents);

    // From every element the range covers them all; a range stays a list.
    QPointer<DictRangeSheetController> range = new DictRangeSheetController;
    range->showSheet(view.get(), documents);
    // The first field takes the keys as the sheet opens.
    EXPECT_EQ(range->focusWidget(), range->loIndexField());
    EXPECT_EQ(range->loIndexField()->value(), 1);
    EXPECT_EQ(range->hiIndexField()->value(), 2);
    range->loIndexField()->setValue(2);
    range->accept();
    EXPECT_EQ(Q(documents->GetTitle()), QStringLiteral("document 2 thru 2"));
    ASSERT_TRUE(WaitForValue(documents));
    EXPECT_EQ(Value(documents), QStringLiteral("1 of 2 elements"));

    // The index sheet of the last element starts at the count.
    CAEDesc last;
    const DescType lastCode = kAELast;
    last.Set(typeAbsoluteOrdinal, &lastCode, sizeof lastCode);
    documents->SetKeyForm(formAbsolutePosition, last, true);
    QPointer<DictIndexSheetController> index = new DictIndexSheetController;
    index->showSheet(view.get(), documents);
    EXPECT_EQ(index->focusWidget(), index->indexField());
    EXPECT_EQ(index->indexField()->value(), 2);
    EXPECT_FALSE(index->warningLabel()->isVisibleTo(index));
    index->reject();

    // The name sheet lists the names; choosing one narrows the list to it.
    QPointer<DictNameSheetController> names = new DictNameSheetController;
    names->showSheet(view.get(), documents);
    // Opened from a range, the name field still takes the keys.
    EXPECT_EQ(names->focusWidget(), names->nameField());
    ASSERT_EQ(names->namesTable()->count(), 2);
    names->namesTable()->setCurrentRow(1);
    EXPECT_EQ(names->nameField()->text(), QStringLiteral("Plans"));
    names->accept();
    EXPECT_EQ(Q(documents->GetTitle()), QStringLiteral("document \"Plans\""));

    // An ID expression that does not compile is alerted and the sheet stays; a good one is
    // evaluated once and becomes the key.
    QPointer<DictIDSheetController> ids = new DictIDSheetController;
    ids->showSheet(view.get(), documents);
    // Opened from a name, the ID field takes the keys.
    EXPECT_EQ(ids->focusWidget(), ids->idField());
    EXPECT_EQ(ids->idsTable()->count(), 2);
    ids->idField()->setText(QStringLiteral("1 +"));
    ids->accept();
    EXPECT_EQ(alerts.size(), 1);
    ASSERT_TRUE(ids);
    EXPECT_TRUE(ids->isVisible());
    ids->idField()->setText(QStringLiteral("1 + 1"));
    ids->accept();
    EXPECT_EQ(documents->GetKeyForm(), DescType(formUniqueID));
    EXPECT_EQ(Q(documents->GetTitle()), QStringLiteral("document ID 2"));
    ASSERT_TRUE(WaitForValue(documents));
    EXPECT_EQ(Q(documents->GetDescriptionExtra()), QStringLiteral(" (Named \"Plans\")"));

    // Quitting while a sheet is up cancels it: nothing is applied.
    QPointer<DictIndexSheetController> cancelled = new DictIndexSheetController;
    cancelled->showSheet(view.get(), documents);
    cancelled->indexField()->setValue(1);
    Foundation::NotificationCenter::defaultCenter().postNotificationName(QVXApplicationTerminatingNotification, nullptr);
    EXPECT_EQ(documents->GetKeyForm(), DescType(formUniqueID));
    RunMainLoopUntil([&] { return cancelled.isNull(); });
    EXPECT_TRUE(cancelled.isNull());
}

TEST_F(ExplorerOnTextPad, AnApplicationThatQuitIsShownAsNotRunning)
{
    MakeDocument(QStringLiteral("Notes"), QStringLiteral("alpha"));
    ExplorerRootItem* root = ShowApplication();
    CBrowserAbstractItem* version = WaitForChild(root, QStringLiteral("version"));
    CBrowserAbstractItem* documents = WaitForChild(root, QStringLiteral("documents"));
    ASSERT_TRUE(version && documents);

    textPad.End();
    version->ScheduleUpdate();
    documents->ScheduleUpdate();
    ASSERT_TRUE(WaitForValue(version) && WaitForValue(documents));
    EXPECT_TRUE(IsError(version));
    EXPECT_EQ(Value(version), QStringLiteral("TextPad is not running"));
    // The old count is not shown as if it were current.
    EXPECT_TRUE(IsError(documents));
    EXPECT_EQ(Value(documents), QStringLiteral("TextPad is not running"));
}

TEST_F(ExplorerOnTextPad, AReferenceRootedInTheApplicationObjectIsALiveRow)
{
    MakeDocument(QStringLiteral("Notes"), QStringLiteral("alpha\nbeta\ngamma"));
    // `document 1 of application "TextPad"` as the scripting component writes it when the
    // application is named rather than addressed: the root is the application object.
    CAEDesc null, name, application, key, result;
    name.SetString(QStringLiteral("TextPad"));
    ASSERT_EQ(CreateObjSpecifier(cApplication, &null, formName, &name, false, &application), noErr);
    const SInt32 first = 1;
    key.Set(typeSInt32, &first, sizeof first);
    ASSERT_EQ(CreateObjSpecifier(kDocument, &application, formAbsolutePosition, &key, false, &result), noErr);
    {
        FSRef found;
        bool isObject = false;
        EXPECT_TRUE(CBrowserAbstractItem::FindSpecifierApplication(result, found, isObject));
        EXPECT_TRUE(isObject);
    }
    CAEDesc list;
    list.MakeList();
    list.AppendItem(result);
    CBrowserAEDescItem* root = nullptr;
    {
        SOSAThreadLocker scripting;
        root = new CBrowserAEDescItem(view.get(), static_cast<AEDesc&>(list), true, 0);
        view->setRootItem(root);
    }
    Expand(root);
    auto* document = dynamic_cast<CClassReferenceItem*>(Child(root, QStringLiteral("item 1")));
    ASSERT_TRUE(document);
    Expand(document);
    for (const char* title : {"name", "text", "modified", "id", "class"})
        EXPECT_TRUE(WaitForChild(document, QString::fromLatin1(title))) << title;
    EXPECT_EQ(Value(Child(document, QStringLiteral("name"))), QStringLiteral("\"Notes\""));
    auto* paragraphs = dynamic_cast<CClassElementsItem*>(WaitForChild(document, QStringLiteral("paragraphs")));
    ASSERT_TRUE(paragraphs);
    EXPECT_EQ(Value(paragraphs), QStringLiteral("3 elements"));
    paragraphs->SetIndex(3);
    ASSERT_TRUE(WaitForValue(paragraphs));
    EXPECT_EQ(Q(paragraphs->GetTitle()), QStringLiteral("paragraph 3"));
    EXPECT_EQ(Value(paragraphs), QStringLiteral("\"gamma\""));
}

// The result of a real run, as the value view shows it: the component names the application
// by name at the specifier's root (`document id 1 of application "TextPad"`), and the view's
// root row explores the running TextPad.
TEST_F(ExplorerOnTextPad, AScriptsResultInTheValueViewIsALiveRowOfTheRunningApplication)
{
    MakeDocument(QStringLiteral("Notes"), QStringLiteral("alpha\nbeta"));
    COSAID result(GetAppleScriptComponent().GetComponent());
    {
        SOSAThreadLocker scripting;
        COSAID script(GetAppleScriptComponent().GetComponent());
        CAEDesc source;
        source.SetString(QStringLiteral("tell application \"TextPad\" to get document 1"));
        script.Compile(&source, kOSAModeCompileIntoContext);
        script.Execute(result, kOSAModeNull);
    }
    ValueView valueView;
    valueView.setOSAIDValue(result, false);
    EXPECT_EQ(valueView.currentPage(), QStringLiteral("browser"));
    auto* document = dynamic_cast<CClassReferenceItem*>(valueView.browserView()->rootItem());
    ASSERT_TRUE(document);
    {
        // Rooted in 'null', its events going to the running TextPad.
        SOSAThreadLocker scripting;
        CAEDesc address;
        EXPECT_FALSE(GetObjectSpecifierApplication(document->GetObjectDesc(), address));
        EXPECT_EQ(document->GetAddress().GetType(), dictionary->GetTargetAddress().GetType());
    }
    Expand(document);
    CBrowserAbstractItem* name = WaitForChild(document, QStringLiteral("name"));
    ASSERT_TRUE(name);
    EXPECT_EQ(Value(name), QStringLiteral("\"Notes\""));
    CBrowserAbstractItem* paragraphs = WaitForChild(document, QStringLiteral("paragraphs"));
    ASSERT_TRUE(paragraphs);
    EXPECT_EQ(Value(paragraphs), QStringLiteral("2 elements"));
}

TEST_F(ExplorerOnTextPad, AListShowsItsSpecifierAsItsValueAndOneElementItsFetchedValue)
{
    MakeDocument(QStringLiteral("Notes"), QStringLiteral("alpha\nbeta"));
    ExplorerRootItem* root = ShowApplication();
    auto* documents = dynamic_cast<CClassElementsItem*>(WaitForChild(root, QStringLiteral("documents")));
    ASSERT_TRUE(documents);
    documents->SetIndex(1);
    ASSERT_TRUE(WaitForValue(documents));
    Expand(documents);
    auto* paragraphs = dynamic_cast<CClassElementsItem*>(WaitForChild(documents, QStringLiteral("paragraphs")));
    ASSERT_TRUE(paragraphs);

    // In list form: every paragraph of the document, as an object specifier.
    EXPECT_EQ(paragraphs->GetValueType(), DescType(typeObjectSpecifier));
    {
        SOSAThreadLocker scripting;
        CAEDesc record;
        paragraphs->GetValueDesc().CoerceTo(typeAERecord, record);
        CAEDesc wanted, key, container;
        record.GetProperty(keyAEDesiredClass, wanted);
        record.GetProperty(keyAEKeyData, key);
        record.GetProperty(keyAEContainer, container);
        EXPECT_EQ(wanted.GetTypeType(), DescType(FOUR_CHAR_CODE("cpar")));
        EXPECT_EQ(key.GetTypeType(), DescType(kAEAll));
        EXPECT_EQ(container.GetType(), DescType(typeObjectSpecifier));
    }
    // One paragraph: its text.
    paragraphs->SetIndex(2);
    ASSERT_TRUE(WaitForValue(paragraphs));
    EXPECT_TRUE(paragraphs->GetValueDesc().IsText());
    EXPECT_EQ(Value(paragraphs), QStringLiteral("\"beta\""));
}

TEST_F(ExplorerOnTextPad, RowsScrolledAwayBeforeTheirTurnLeaveTheQueue)
{
    QString text;
    for (int i = 1; i <= 300; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    MakeDocument(QStringLiteral("Long"), text);
    ExplorerRootItem* root = ShowApplication();
    auto* documents = dynamic_cast<CClassElementsItem*>(WaitForChild(root, QStringLiteral("documents")));
    ASSERT_TRUE(documents);
    documents->SetIndex(1);
    ASSERT_TRUE(WaitForValue(documents));
    Expand(documents);
    auto* paragraphs = dynamic_cast<CClassElementsItem*>(WaitForChild(documents, QStringLiteral("paragraphs")));
    ASSERT_TRUE(paragraphs);
    view->resize(500, 300);
    view->show();
    Expand(paragraphs);
    ASSERT_TRUE(RunMainLoopUntil([&] { return ChildCount(paragraphs) == 300; }));
    view->reloadData();
    root->SyncExpandedWithView();
    auto row = [&](std::size_t index) {
        SOSAThreadLocker scripting;
        ItemLock lock(paragraphs->GetMutex());
        return paragraphs->CBrowserAbstractItem::GetSubItems()[index];
    };
    // Only the first screenful is fetched at once: events follow what is shown.
    ASSERT_TRUE(RunMainLoopUntil([&] { return !row(0)->ValueNeedsUpdating(); }));
    ASSERT_TRUE(RunMainLoopUntil([&] { return dictionary->GetThread().GetCurrentItem() == nullptr; }));
    EXPECT_TRUE(row(200)->ValueNeedsUpdating());

    // With TextPad stopped, rows shown in the middle queue themselves and wait.
    textPad.Pause();
    view->scrollTo(view->indexForItem(row(200)), QAbstractItemView::PositionAtTop);
    (void)view->grab();
    ASSERT_TRUE(RunMainLoopUntil([&] { return dictionary->GetThread().GetCurrentItem() != nullptr; }));
    // Scrolled back to the top before their turn, they give up their places.
    view->scrollToTop();
    (void)view->grab();
    Pump(200);
    textPad.Continue();
    ASSERT_TRUE(RunMainLoopUntil([&] { return dictionary->GetThread().GetCurrentItem() == nullptr; }));
    Pump(300);
    int fetched = 0;
    for (std::size_t index = 150; index < 300; ++index)
        fetched += row(index)->ValueNeedsUpdating() ? 0 : 1;
    // The one row the worker was on when TextPad stopped may finish; no other is fetched.
    EXPECT_LE(fetched, 1);

    // Shown again, a row is fetched.
    view->scrollTo(view->indexForItem(row(200)), QAbstractItemView::PositionAtTop);
    (void)view->grab();
    ASSERT_TRUE(RunMainLoopUntil([&] { return !row(200)->ValueNeedsUpdating(); }));
    EXPECT_EQ(Value(row(200)), QStringLiteral("\"line 201\""));
}

TEST(ExplorerFileRows, ObjectsOfClassesThatInheritFromFileReferToFiles)
{
    if (!AppKit::Application::shared())
        new AppKit::Application;
    const char* sdef = R"(<?xml version="1.0" encoding="UTF-8"?>
<dictionary title="Files"><suite name="Files" code="Fils">
  <class name="item" code="cobj"><property name="name" code="pnam" type="text"/></class>
  <class name="file" code="file" inherits="item"/>
  <class name="alias file" code="alia" inherits="file"/>
  <class name="window" code="cwin" inherits="item"/>
  <class name="application" code="capp" inherits="item">
    <element type="file"/><element type="window"/>
    <property name="home file" code="phfl" type="file"/>
  </class>
</suite></dictionary>)";
    aux::smart_ptr<Dictionary> dictionary(new Dictionary);
    std::istringstream stream(sdef);
    dictionary->ParseStream(stream);
    ASSERT_FALSE(dictionary->IsFinder());
    ExplorerView view;
    auto specifier = [](DescType wanted) {
        CAEDesc key, null, out;
        const SInt32 one = 1;
        key.Set(typeSInt32, &one, sizeof one);
        CreateObjSpecifier(wanted, &null, formAbsolutePosition, &key, false, &out);
        return out;
    };
    const struct {
        DescType wanted;
        bool isFile;
    } cases[] = {{FOUR_CHAR_CODE("file"), true}, {FOUR_CHAR_CODE("alia"), true}, {FOUR_CHAR_CODE("cwin"), false}, {cObject, false}};
    for (const auto& entry : cases) {
        CAEDesc value = specifier(entry.wanted);
        ExplorerClassEntry* classEntry = dictionary->FindClassByCode(entry.wanted);
        ASSERT_TRUE(classEntry);
        auto* row = new CClassReferenceItem(&view, dictionary, classEntry, value, 1);
        view.setRootItem(row);
        EXPECT_EQ(row->IsFileSpecValue(), entry.isFile) << entry.wanted;
    }
    view.setRootItem(nullptr);
}

TEST(ExplorerTexts, OrdinalSuffixesAndMenuNames)
{
    const struct {
        SInt32 index;
        const char16_t* key;
    } cases[] = {{1, u"st"},   {2, u"nd"},   {3, u"rd"},   {4, u"th"},   {11, u"th"}, {12, u"th"}, {13, u"th"},
                 {21, u"st"},  {22, u"nd"},  {23, u"rd"},  {101, u"st"}, {111, u"th"}, {112, u"th"}, {113, u"th"}};
    for (const auto& entry : cases)
        EXPECT_EQ(TCLString(ExplorerView::ordinalSuffixKey(entry.index)), TCLString(entry.key)) << entry.index;

    bool shortened = true;
    EXPECT_EQ(ExplorerView::menuName(TCLString(60, u'a'), shortened), TCLString(60, u'a'));
    EXPECT_FALSE(shortened);
    EXPECT_EQ(ExplorerView::menuName(TCLString(61, u'a'), shortened), TCLString(60, u'a') + u"...");
    EXPECT_TRUE(shortened);
}

}  // namespace


// An expanded row whose object is fetched again stays expanded and is drawn while its value is
// on the way (it can expand as long as it is expanded, until the value tells): Reload from its
// contextual menu, and a value chosen from the pop-up of one of its properties, a few times each,
// the outline drawn before the worker fetches anything.
TEST_F(ExplorerOnTextPad, AnExpandedObjectRowFetchedAgainStaysExpanded)
{
    MakeDocument(QStringLiteral("Notes"), QStringLiteral("alpha\nbeta"));
    ExplorerRootItem* root = ShowApplication();
    view->show();
    CBrowserAbstractItem* front = WaitForChild(root, QStringLiteral("front document"));
    ASSERT_TRUE(front);
    Expand(front);
    ASSERT_TRUE(WaitForChild(front, QStringLiteral("line ending")));
    // The outline opens the row on its next turn.
    ASSERT_TRUE(RunMainLoopUntil([&] { return view->isExpanded(view->indexForItem(front)); }));
    const auto settled = [&] {
        return RunMainLoopUntil([&] {
            CBrowserAbstractItem* ending = Child(front, QStringLiteral("line ending"));
            return !front->ValueNeedsUpdating() && front->IsExpanded() && ending && !ending->ValueNeedsUpdating();
        });
    };
    // The outline drawn while the worker waits, the row's value still to come; then the worker
    // goes on.
    const auto drawnWhileFetching = [&] {
        ASSERT_TRUE(RunMainLoopUntil([&] { return front->ValueNeedsUpdating(); }));
        view->reloadData();
        (void)view->grab();
        EXPECT_TRUE(view->isExpanded(view->indexForItem(front)));
        dictionary->GetThread().Resume();
        ASSERT_TRUE(settled());
    };

    for (int reload = 0; reload < 3; ++reload) {
        SCOPED_TRACE(reload);
        ASSERT_TRUE(SelectRow(front));
        std::unique_ptr<QMenu> menu(view->menuForPosition(view->visualRect(view->indexForItem(front)).center()));
        AppKit::MenuItem* item = nullptr;
        for (QAction* action : menu->actions())
            if (auto* entry = qobject_cast<AppKit::MenuItem*>(action); entry && entry->action() == QLatin1String("doUpdateExplorer:"))
                item = entry;
        ASSERT_TRUE(item && item->isEnabled());
        dictionary->GetThread().Suspend();
        item->trigger();
        drawnWhileFetching();
        EXPECT_EQ(Q(front->GetDescriptionExtra()), QStringLiteral(" (Named \"Notes\")"));
    }

    const struct {
        const char* title;
        DescType code;
    } choices[] = {{"classic line endings", FOUR_CHAR_CODE("LEcl")}, {"unix line endings", FOUR_CHAR_CODE("LEun")},
                   {"classic line endings", FOUR_CHAR_CODE("LEcl")}};
    for (const auto& choice : choices) {
        SCOPED_TRACE(choice.title);
        // The pop-up is offered once the row's value is in: the refresh the last choice started
        // may still be under way.
        ASSERT_TRUE(settled());
        CBrowserAbstractItem* ending = Child(front, QStringLiteral("line ending"));
        ASSERT_TRUE(ending);
        QModelIndex cell;
        ASSERT_TRUE(RunMainLoopUntil([&] { return (cell = view->indexForItem(ending, BrowserView::kValueColumn)).isValid(); }));
        view->scrollTo(cell);
        // The pop-up opens on a click at the start of the value; its item is chosen once it shows.
        bool chosen = false;
        QTimer picker;
        QObject::connect(&picker, &QTimer::timeout, [&] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!popup)
                return;
            for (QAction* action : popup->actions())
                if (action->text() == QLatin1String(choice.title)) {
                    chosen = true;
                    popup->close();
                    dictionary->GetThread().Suspend();
                    action->trigger();
                    return;
                }
            popup->close();
        });
        picker.start(10);
        const QRect rect = view->visualRect(cell);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 4, rect.center().y()));
        picker.stop();
        ASSERT_TRUE(chosen);
        drawnWhileFetching();
        ASSERT_TRUE(RunMainLoopUntil([&] {
            return DocumentProperty(1, FOUR_CHAR_CODE("plen")).GetEnumeration() == choice.code;
        }));
    }
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join('\n').toStdString();
}

namespace {

// Collects the parts of a widget that are drawn again.
class PaintedRegion : public QObject {
public:
    explicit PaintedRegion(QWidget* widget) { widget->installEventFilter(this); }
    QRegion region;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

}  // namespace

// A row whose value comes to be an object gets its disclosure triangle drawn at once: the
// outline redraws the whole row, not only its cells, when the value comes in (here after the
// user fetched the row again from its contextual menu).
TEST_F(ExplorerOnTextPad, AnObjectRowFetchedAgainDrawsItsTriangle)
{
    MakeDocument(QStringLiteral("Notes"), QStringLiteral("alpha\nbeta"));
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    ExplorerRootItem* root = ShowApplication();
    CBrowserAbstractItem* front = WaitForChild(root, QStringLiteral("front document"));
    ASSERT_TRUE(front);
    ASSERT_TRUE(SelectRow(front));
    ASSERT_TRUE(RunMainLoopUntil([&] { return front->IsExpandable(); }));

    std::unique_ptr<QMenu> menu(view->menuForPosition(view->visualRect(view->indexForItem(front)).center()));
    AppKit::MenuItem* reload = nullptr;
    for (QAction* action : menu->actions())
        if (auto* entry = qobject_cast<AppKit::MenuItem*>(action); entry && entry->action() == QLatin1String("doUpdateExplorer:"))
            reload = entry;
    ASSERT_TRUE(reload && reload->isEnabled());
    dictionary->GetThread().Suspend();
    reload->trigger();
    ASSERT_TRUE(front->ValueNeedsUpdating());
    Pump(100);

    PaintedRegion painted(view->viewport());
    dictionary->GetThread().Resume();
    ASSERT_TRUE(RunMainLoopUntil([&] { return !front->ValueNeedsUpdating() && front->IsExpandable(); }));
    Pump(100);
    const QRect rect = view->visualRect(view->indexForItem(front));
    const QPoint triangle(rect.left() - view->indentation() / 2, rect.center().y());
    EXPECT_TRUE(painted.region.contains(triangle)) << "the row's triangle was not drawn again";
}
