#include "DemoWindows.h"

#include "AppKit/Alert.h"
#include "Application/QVXWindow.h"
#include "Views/BarViews/QVXHBarView.h"
#include "Views/BarViews/QVXSmallSplitView.h"
#include "Views/BarViews/QVXSplitView.h"
#include "Views/QVXExcelTabView/QVXExcelTabView.h"
#include "Views/QVXExcelTabView/QVXExcelTabViewItem.h"
#include "Views/QVXExcelTabView/QVXExcelTabsView.h"
#include "Views/QVXSourceList/QVXSourceListButton.h"
#include "Views/QVXSourceList/QVXSourceListResizeView.h"
#include "Views/QVXSourceList/QVXSourceListRoles.h"
#include "Views/QVXSourceList/QVXSourceListView.h"
#include "Views/SmallViews/QVXApplicationBadgeView.h"
#include "Views/SmallViews/QVXPlacardView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QStyle>
#include <QVBoxLayout>

// The demo's artwork lives in this library: linked in, not left out as unused.
static void LoadDemoImages()
{
    Q_INIT_RESOURCE(DemoImages);
}

namespace Demo {

namespace {

QVXWindow* MakeWindow(const QString& title, QWidget* content, const QSize& size)
{
    auto* window = new QVXWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title);
    window->setCentralWidget(content);
    window->resize(size);
    return window;
}

QWidget* Page(const QString& text)
{
    auto* page = new QPlainTextEdit(text);
    page->setFrameShape(QFrame::NoFrame);
    return page;
}

// The bar view of the demo keeps its bar along the bottom edge, as a status line.
class StatusBarView : public QVXHBarView {
public:
    using QVXHBarView::QVXHBarView;
    bool positionBarAtTop() const override { return false; }
};

QStandardItem* Group(const QString& title)
{
    auto* group = new QStandardItem(title);
    group->setData(true, QVX::SourceGroupRole);
    group->setEditable(false);
    return group;
}

QStandardItem* Source(const QString& name, QStyle::StandardPixmap icon)
{
    auto* item = new QStandardItem(QApplication::style()->standardIcon(icon), name);
    item->setEditable(false);
    return item;
}

}  // namespace

QVXWindow* MakeTabsWindow()
{
    auto* tabs = new QVXExcelTabView;
    const std::pair<const char*, const char*> pages[] = {
        {"Main", "on run\n\tdisplay dialog \"Hello\"\nend run\n"},
        {"Handlers", "on greet(someone)\n\treturn \"Hello, \" & someone\nend greet\n"},
        {"Notes", "Pages of one script, each on its own tab.\n"},
    };
    for (const auto& [label, text] : pages) {
        auto* item = new QVXExcelTabViewItem(QString::fromLatin1(label));
        item->setLabel(QString::fromLatin1(label));
        item->setView(Page(QString::fromLatin1(text)));
        tabs->addTabViewItem(item);
    }
    for (int i = 0; i < tabs->numberOfTabViewItems(); ++i)
        tabs->excelTabs()->setClosable(QVXExcelTabsView::ClosablePlain, i);
    tabs->selectTabViewItemAtIndex(1);
    return MakeWindow(QObject::tr("Tabs"), tabs, QSize(460, 300));
}

QVXWindow* MakeSourceListWindow()
{
    auto* model = new QStandardItemModel;
    QStandardItem* library = Group(QObject::tr("Library"));
    library->appendRow(Source(QObject::tr("Scripts"), QStyle::SP_FileIcon));
    library->appendRow(Source(QObject::tr("Dictionaries"), QStyle::SP_FileDialogDetailedView));
    library->appendRow(Source(QObject::tr("Clippings"), QStyle::SP_FileDialogContentsView));
    QStandardItem* places = Group(QObject::tr("Places"));
    places->appendRow(Source(QObject::tr("Home"), QStyle::SP_DirHomeIcon));
    places->appendRow(Source(QObject::tr("Desktop"), QStyle::SP_DesktopIcon));
    model->appendRow(library);
    model->appendRow(places);

    auto* list = new QVXSourceListView;
    model->setParent(list);
    list->setModel(model);
    list->expandAll();
    list->selectionModel()->select(model->index(0, 0, library->index()), QItemSelectionModel::ClearAndSelect);
    list->setCurrentIndex(model->index(0, 0, library->index()));
    return MakeWindow(QObject::tr("Source List"), list, QSize(260, 320));
}

QVXWindow* MakeBarViewWindow()
{
    auto* split = new QVXSplitView(Qt::Horizontal);
    auto* handlers = new QListWidget;
    handlers->addItems({QStringLiteral("run"), QStringLiteral("greet"), QStringLiteral("idle"), QStringLiteral("quit")});
    handlers->setCurrentRow(1);
    split->addWidget(handlers);
    split->addWidget(Page(QStringLiteral("on greet(someone)\n\treturn \"Hello, \" & someone\nend greet\n")));
    split->setSizes({140, 320});

    auto* placard = new QVXPlacardView;
    placard->setString(QObject::tr("Compiled · 4 handlers"));
    placard->setFixedHeight(22);

    auto* bars = new StatusBarView;
    bars->setBarView(placard);
    bars->setContentView(split);
    return MakeWindow(QObject::tr("Bar View"), bars, QSize(480, 300));
}

QVXWindow* MakeSmallViewsWindow()
{
    LoadDemoImages();
    // The list's pane: the list, and below it an add button, its disabled twin, an action
    // button that opens its menu as it is pressed, and the handle that drags the pane's width.
    auto* pane = new QWidget;
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* scripts = new QListWidget;
    scripts->addItems({QObject::tr("Open TextPad"), QObject::tr("Count Documents"), QObject::tr("Quit TextPad")});
    scripts->setCurrentRow(0);
    column->addWidget(scripts, 1);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(4, 2, 0, 0);
    row->setSpacing(2);
    for (const bool enabled : {true, false}) {
        auto* add = new QVXSourceListButton;
        add->setObjectName(enabled ? QStringLiteral("addButton") : QStringLiteral("disabledAddButton"));
        add->setImageName(QStringLiteral("DemoAdd"));
        add->setFlat(true);
        add->setFixedSize(22, 22);
        add->setEnabled(enabled);
        add->setToolTip(enabled ? QObject::tr("Add a script") : QObject::tr("Add (unavailable)"));
        row->addWidget(add);
    }
    auto* action = new QVXSourceListPopUpButton;
    action->setText(QStringLiteral("⚙"));
    action->setFixedSize(28, 22);
    auto* actionMenu = new QMenu(action);
    actionMenu->addAction(QObject::tr("Invoke"));
    actionMenu->addAction(QObject::tr("Edit"));
    QObject::connect(action, &QVXSourceListPopUpButton::clicked, action,
                     [action, actionMenu] { actionMenu->popup(action->mapToGlobal(QPoint(0, action->height()))); });
    row->addWidget(action);
    row->addStretch(1);
    auto* handle = new QVXSourceListResizeView;
    handle->setFixedSize(QVXSourceListResizeView::kHandleWidth, QVXSourceListResizeView::kHandleHeight);
    row->addWidget(handle);
    column->addLayout(row);

    auto* split = new QVXSmallSplitView(Qt::Horizontal);
    split->addWidget(pane);
    split->addWidget(new QVXApplicationBadgeView);
    split->setSizes({140, 320});
    return MakeWindow(QObject::tr("Small Views"), split, QSize(460, 300));
}

QVXWindow* MakeSheetWindow()
{
    auto* content = new QLabel(QObject::tr("A window with a sheet."));
    content->setAlignment(Qt::AlignCenter);
    return MakeWindow(QObject::tr("Sheet"), content, QSize(480, 320));
}

void BeginDemoSheet(QVXWindow* window)
{
    AppKit::Alert* alert = AppKit::Alert::withMessage(QObject::tr("Do you want to keep the changes to this script?"),
        QObject::tr("Keep"), QObject::tr("Cancel"), QString(),
        QObject::tr("A sheet belongs to its window: the rest of the program stays free to use."));
    alert->setParent(window);
    alert->beginSheetModalForWindow(window, [alert](int) { alert->deleteLater(); });
}

}  // namespace Demo
