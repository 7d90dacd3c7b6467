/*
 * Runs two kinds of window on top of DictionaryViewer: one for a single application's scripting
 * dictionary, one for the scripting additions taken together. An application window stacks the
 * dictionary page and an object explorer, and adds a drawer with two class diagrams that follow
 * the page through pageLoaded. awakeFromNib builds these parts before restoreState sets them from
 * the user defaults, and the window's Close event writes them back. A timer shows a badge when the
 * dictionary is out of date; its sheet leads to reloadDictionary, which drops entries, history and
 * explorer rows before the old dictionary goes. Additions windows share one defaults record and a
 * list of open viewers, and their factory must be installed before the application model is asked
 * for their dictionary.
 */
#include "PellamKit/DictionaryViewer/ApplicationViewer.h"
#include "AppKit/TextResources.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "AppKit/MainMenu.h"
#include "AppKit/Exceptions.h"
#include "CocoaAdditions/QVXWindowAdditions.h"
#include "CocoaAdditions/QVXEventAdditions.h"
#include "AppKit/Window.h"
#include "Files/Folders.h"
#include "Foundation/CaughtFailure.h"
#include "Foundation/UserDefaults.h"
#include "PellamKit/Application/PellamMainController.h"
#include "PellamKit/DictionaryViewer/OSAXConflicts.h"
#include "explorer/CClassItem.h"
#include "explorer/ExplorerView.h"
#include "BrowserModel.h"
#include "services/EventSourceTexts.h"
#include "services/OSALock.h"
#include "PellamKit/DictionaryViewer/ScriptingAdditionsDictionary.h"
#include "dictionary/Dictionary.h"
#include "services/SProgressDialog.h"
#include "languages/ApplicationModel.h"
#include "languages/COSAComponent.h"
#include "services/ErrorAlert.h"

#include "CarbonCore/TryOr.h"
#include "MacToolboxLib/DisplayNameOr.h"
#include "MacToolboxLib/TCLString.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QGuiApplication>
#include <QPainter>
#include <QMenuBar>
#include <QMainWindow>
#include <QScreen>
#include <QUrl>

#include <cmath>

namespace {

// The application's name: its display name, without the extension of a bundle.
QString DisplayNameOf(const CFileSpec& file, const QString& path)
{
    // An empty fallback marks a file without a display name, and the last part of the path then
    // serves instead.
    QString name = DisplayNameOr(file, QString());
    if (name.isEmpty())
        name = QFileInfo(path).fileName();
    // For a folder "Mail.app" the suffix is "app", so 3 + 1 characters go and "Mail" is left. The
    // endsWith test leaves a display name alone that already lacks the extension, and a plain file
    // keeps its extension because it is not a folder.
    const QString suffix = QFileInfo(path).suffix();
    if (QFileInfo(path).isDir() && !suffix.isEmpty() && name.endsWith(QLatin1Char('.') + suffix))
        name.chop(suffix.size() + 1);
    return name;
}

}  // namespace

// --- ApplicationViewer -------------------------------------------------------------------------

ApplicationViewer::ApplicationViewer(aux::smart_ptr<Dictionary> dictionary, const CFileSpec& file, const QString& path)
    : DictionaryViewer(std::move(dictionary), DisplayNameOf(file, path), QString()),
      m_file(file), m_path(path)
{
    // A file whose type cannot be read counts as not launchable, so the window still opens with
    // its dictionary and canShowExplorer refuses the explorer.
    try {
        OSType type = 0;
        GetFileTypeAndCreator(&m_file, &type, nullptr);
        mIsLaunchable = type == FOUR_CHAR_CODE("APPL") || type == FOUR_CHAR_CODE("appe") || type == FOUR_CHAR_CODE("FNDR");
    } catch (...) {
        mIsLaunchable = false;
    }
}

ApplicationViewer::~ApplicationViewer()
{
    // The explorer's rows leave the dictionary's worker queue while the dictionary is held.
    if (mExplorerView)
        mExplorerView->setRootItem(nullptr);
    // The diagram views are missing when the window was no AppKit::Window, since makeDiagramDrawer
    // then returns before it makes them.
    for (DictionaryDiagramScrollView* view : {mContainmentView.data(), mInheritanceView.data()}) {
        if (view)
            view->setModel(nullptr);
    }
}

// The order matters. The base class comes first, and the tabs and the drawer must exist before
// restoreState, which sets the drawer's width, the column width and the mode. The first page loads
// after that with no entries, so the pageLoaded handler does not pull a restored explorer back to
// the dictionary.
void ApplicationViewer::awakeFromNib()
{
    DictionaryViewer::awakeFromNib();
    // The four options go into the dictionary before the browser loads its first column, so that
    // the column is filled under the user's settings.
    if (Dictionary* shown = dictionary()) {
        const Foundation::UserDefaults& defaults = Foundation::UserDefaults::standardUserDefaults();
        shown->SetShowSynonymsInBrowser(defaults.boolForKey(QStringLiteral("PrefDictShowSynonymsInBrowser")));
        shown->SetShowHiddenInBrowser(defaults.boolForKey(QStringLiteral("PrefDictShowHiddenInBrowser")));
        shown->SetStrictSDEFInterpretation(defaults.boolForKey(QStringLiteral("kPrefDictStrictSDEFInterpretation")));
        shown->SetReportHarmlessErrors(defaults.boolForKey(QStringLiteral("kPrefDictReportHarmlessErrors")));
        browserView()->loadColumnZero();
    }
    // Gives periodic a first value of the running state to compare with.
    updateRunningState();
    makeModeTabs();
    makeDiagramDrawer();
    // The default frame fits the toolbar; a frame the user left is kept.
    widenToShowToolbar();
    restoreState();
    // The first page: the dictionary's own documentation.
    showDocumentation({});
    if (auto* kitWindow = qobject_cast<AppKit::Window*>(window()))
        kitWindow->installEventFilter(this);
    // The interval is in milliseconds, so the running state and the dictionary are looked at every
    // four seconds.
    mPeriodic.setInterval(4000);
    connect(&mPeriodic, &QTimer::timeout, this, &ApplicationViewer::periodic);
    mPeriodic.start();
}

// --- Modes ---------------------------------------------------------------------------------------

namespace {

const QString kToggleDiagramItem = QStringLiteral("dictionaryToolbar.toggleDiagram");
const QString kModeItem = QStringLiteral("dictionaryToolbar.mode");

// The explorer rows' open and closed states, shared by every window of the run.
CBrowserItemStateMap& ExplorerStateMap()
{
    // Allocated once and never deleted, so the pointer handed to each explorer view stays valid
    // until the process ends.
    static CBrowserItemStateMap* map = new CBrowserItemStateMap;
    return *map;
}

}  // namespace

// Puts the window's content into a stack in which page 0 is the dictionary and page 1 the
// explorer. The same numbers serve as the button ids in mTBModeControl and as the saved
// displayMode, so they have to change together.
void ApplicationViewer::makeModeTabs()
{
    auto* kitWindow = qobject_cast<AppKit::Window*>(window());
    if (!kitWindow)
        return;
    // Taking the central widget hands it over without deleting it. Setting the stack as central
    // widget while the page was still in that place would make Qt delete the page.
    QWidget* page = kitWindow->takeCentralWidget();
    mModeTabs = new QStackedWidget(kitWindow);
    mModeTabs->addWidget(page);
    mExplorerView = new ExplorerView(mModeTabs);
    try {
        mExplorerView->setOSAComponent(&PellamMainController::appleScriptComponent());
    } catch (...) {
        // Without AppleScript the explorer shows values as raw descriptors.
        Foundation::LogCaughtFailure(QStringLiteral("The AppleScript component was not given to the explorer; it shows values as raw descriptors"));
    }
    // Every explorer view gets the same map, so rows opened in one window can be found open in
    // another.
    mExplorerView->setItemStateMap(&ExplorerStateMap(), QStringLiteral("dict"));
    mExplorerView->setOwnerController(this);
    // The explorer's tab: the object tree, and below it the selected row's specifier.
    auto* explorerTab = new QWidget(mModeTabs);
    auto* explorerColumn = new QVBoxLayout(explorerTab);
    explorerColumn->setContentsMargins(0, 0, 0, 0);
    explorerColumn->setSpacing(2);
    mExplorerView->setParent(explorerTab);
    explorerColumn->addWidget(mExplorerView, 1);
    mExplorerObjectSpec = new QLineEdit(explorerTab);
    mExplorerObjectSpec->setReadOnly(true);
    mExplorerObjectSpec->setAccessibleName(DictionaryPages::Text("ObjectSpecifierField", QStringLiteral("Object Specifier")));
    explorerColumn->addWidget(mExplorerObjectSpec);
    connect(mExplorerView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ApplicationViewer::explorerSelectionChanged);
    // The field follows the selected row's object, also when the row itself changes: another
    // element form chosen from its menu, a new name, a refresh.
    connect(mExplorerView->browserModel(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                // Only the first selected row counts here. A change to rows 2 to 5 refreshes the
                // field when the selected row is row 4 under the same parent, but not for row 7,
                // nor for row 4 under another parent.
                const QModelIndexList selected = mExplorerView->selectionModel()->selectedRows();
                if (selected.isEmpty())
                    return;
                const QModelIndex row = selected.first();
                if (row.parent() == topLeft.parent() && row.row() >= topLeft.row() && row.row() <= bottomRight.row())
                    explorerSelectionChanged();
            });
    // A model reset empties the selection without a selectionChanged signal, so the field would
    // otherwise keep the specifier of a row that is gone.
    connect(mExplorerView->browserModel(), &QAbstractItemModel::modelReset, this,
            &ApplicationViewer::explorerSelectionChanged);
    mModeTabs->addWidget(explorerTab);
    mModeTabs->setCurrentIndex(0);
    kitWindow->setCentralWidget(mModeTabs);
    // The toolbar may have made its buttons before the tabs or may do so later. The button is
    // enabled here in the first case and in toolbarItemForItemIdentifier in the second.
    if (QAbstractButton* explorer = mTBModeControl.button(1))
        explorer->setEnabled(canShowExplorer());
    // Showing a page, from a link or a search, brings the page back to view. The dictionary's
    // own page, which a new or reloaded window shows first, names no entry and leaves the
    // explorer in front when the settings open the window there.
    connect(this, &DictionaryViewer::pageLoaded, this, [this] {
        if (showingExplorer() && mModeTabs && !currentPage().mEntries.empty()) {
            if (QAbstractButton* segment = mTBModeControl.button(0))
                segment->setChecked(true);
            // Checking a button from code does not send idClicked, so modeChanged does not run and
            // the stack has to be switched here.
            mModeTabs->setCurrentIndex(0);
            configureModeControls();
        }
    });
}

// The explorer needs a launchable file and a dictionary that either has an application class or
// asks for the explorer itself. The answer can change with a reload, so reloadDictionary asks
// again.
bool ApplicationViewer::canShowExplorer() const
{
    Dictionary* shown = dictionary();
    return mIsLaunchable && shown && (shown->GetApplicationClass() != nullptr || shown->ShouldShowExplorer());
}

// A window whose tabs were not made counts as showing the dictionary, the only content it has.
bool ApplicationViewer::showingDictionary() const
{
    return !mModeTabs || mModeTabs->currentIndex() == 0;
}

// Switches the mode from code, for restoreState and reloadDictionary. Asking for the mode already
// shown does nothing, and asking for the explorer where there can be none is ignored.
void ApplicationViewer::setShowingDictionary(bool showDictionary)
{
    if (showDictionary == showingDictionary())
        return;
    if (!showDictionary && !canShowExplorer())
        return;
    // This only moves the pressed look of the button; idClicked is sent for user clicks alone, so
    // modeChanged is called directly below.
    if (QAbstractButton* segment = mTBModeControl.button(showDictionary ? 0 : 1))
        segment->setChecked(true);
    modeChanged(showDictionary ? 0 : 1);
}

// Reached from a click on the mode buttons and from code. Segment 1 is the explorer, and any other
// value leads to the dictionary page.
void ApplicationViewer::modeChanged(int segment)
{
    if (!mModeTabs || !mExplorerView)
        return;
    // The root row is made on the first switch to the explorer, so a window that stays on the
    // dictionary does none of this work. After a reload the root is null again, and the same test
    // builds a new one for the new dictionary.
    if (segment == 1 && !mExplorerView->rootItem() && dictionary()) {
        auto* root = new ExplorerRootItem(mExplorerView, aux::smart_ptr<Dictionary>(dictionary()));
        mExplorerView->setRootItem(root);
        // The scripting lock is taken before the row's own lock, and both are held while the root
        // opens. They are released in the reverse order at the end of the block.
        SOSAThreadLocker scripting;
        ItemLock lock(root->GetMutex());
        root->SetExpanded(true, false);
    }
    mModeTabs->setCurrentIndex(segment == 1 ? 1 : 0);
    configureModeControls();
}

// Writes the selected row's object specifier into the field below the tree. With no row, no
// component, an empty specifier or a failure the text stays empty, so the field never keeps the
// specifier of an earlier row.
void ApplicationViewer::explorerSelectionChanged()
{
    if (!mExplorerObjectSpec)
        return;
    CBrowserAbstractItem* row = mExplorerView ? mExplorerView->selectedBrowserItem() : nullptr;
    COSAComponent* component = mExplorerView ? mExplorerView->osaComponent() : nullptr;
    QString text;
    if (row && component) {
        try {
            // Held while the specifier is built and written out as source, and released before the
            // field is changed.
            SOSAThreadLocker scripting;
            SProgressDialog progress(DictionaryPages::Text("DisplayingObjectSpecifier", QStringLiteral("Displaying Object Specifier")),
                                     *component, 0);
            CAEDesc specifier;
            row->GetContainerDesc(specifier);
            // Written as the component aimed at the application writes it, whether or not the
            // explorer has aimed its own component there yet: the same text every time.
            if (specifier.GetType() != typeNull && specifier.HasData()) {
                const CFileSpec application = dictionary()->GetFileSpec();
                text = QString::fromStdU16String(
                    GetSourceTextInApplication(specifier, application, component->GetComponent()));
            }
        } catch (...) {
            // A row without a specifier, or one the component cannot write, shows nothing.
            text.clear();
        }
    }
    mExplorerObjectSpec->setText(text);
    // A long specifier then shows its beginning; setText leaves the cursor at the end, which would
    // scroll the start out of view.
    mExplorerObjectSpec->setCursorPosition(0);
}

// The base class first sets the buttons from the page history and the text size, then the explorer
// turns all four off. The order must stay, or the base class would enable them again. Back in the
// dictionary the same call restores their proper state.
void ApplicationViewer::configureModeControls()
{
    configureForwardAndBackward();
    configureLargerAndSmaller();
    if (showingExplorer()) {
        for (QToolButton* button : {backButton(), forwardButton(), smallerButton(), largerButton()}) {
            if (button)
                button->setEnabled(false);
        }
    }
}

void ApplicationViewer::doUpdateExplorer(QObject* sender)
{
    if (mExplorerView)
        mExplorerView->doUpdateExplorer(sender);
}

// --- Class diagrams ------------------------------------------------------------------------------

void ApplicationViewer::makeDiagramDrawer()
{
    // Without an AppKit::Window there is no drawer, and the methods below test for its null
    // pointers.
    auto* kitWindow = qobject_cast<AppKit::Window*>(window());
    if (!kitWindow)
        return;
    mDiagramDrawer = new QDockWidget(DictionaryPages::Text("ClassDiagrams", QStringLiteral("Class Diagrams")), kitWindow);
    mDiagramDrawer->setObjectName(QStringLiteral("diagramDrawer"));
    mDiagramDrawer->setFeatures(QDockWidget::DockWidgetClosable);
    auto* content = new QWidget(mDiagramDrawer);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    const struct {
        const char* key;
        const char* label;
        const char* tipKey;
        const char* tip;
    } modes[] = {{"Containment", "Containment", "ContainmentToolTip", "Classes by what they contain"},
                 {"Inheritance", "Inheritance", "InheritanceToolTip", "Classes by what they inherit from"}};
    // The button ids 0 and 1 are also the page indexes in mDiagramTabs, where the containment view
    // is added first. The idClicked handler passes the id straight on as the page index.
    for (int segment = 0; segment < 2; ++segment) {
        auto* button = new QToolButton(content);
        button->setText(DictionaryPages::Text(modes[segment].key, QString::fromLatin1(modes[segment].label)));
        button->setToolTip(DictionaryPages::Text(modes[segment].tipKey, QString::fromLatin1(modes[segment].tip)));
        button->setCheckable(true);
        QFont font = button->font();
        font.setPointSizeF(10);
        button->setFont(font);
        mDiagramModeControl.addButton(button, segment);
        segments->addWidget(button);
    }
    segments->addStretch(1);
    mDiagramModeControl.button(0)->setChecked(true);
    layout->addLayout(segments);
    mDiagramTabs = new QStackedWidget(content);
    mContainmentView = new DictionaryDiagramScrollView(mDiagramTabs);
    mInheritanceView = new DictionaryDiagramScrollView(mDiagramTabs);
    mDiagramTabs->addWidget(mContainmentView);
    mDiagramTabs->addWidget(mInheritanceView);
    layout->addWidget(mDiagramTabs, 1);
    mDiagramDrawer->setWidget(content);
    mDiagramDrawer->setMinimumWidth(260);
    kitWindow->addDockWidget(Qt::RightDockWidgetArea, mDiagramDrawer);
    // Starts hidden; restoreState opens it when the saved record says so.
    mDiagramDrawer->hide();

    mContainmentView->setShowContainment(true);
    mContainmentView->setModel(dictionary());
    mInheritanceView->setShowContainment(false);
    mInheritanceView->setModel(dictionary());
    connect(&mDiagramModeControl, &QButtonGroup::idClicked, this,
            [this](int segment) { mDiagramTabs->setCurrentIndex(segment); });
    // A click in either diagram shows the class's page, and once a page is loaded
    // selectPageClassInDiagrams sets the selection in both views, so the hidden diagram is already
    // right when the user switches to it.
    for (DictionaryDiagramScrollView* view : {mContainmentView.data(), mInheritanceView.data()})
        connect(view->diagramView(), &DictionaryDiagramView::classClicked, this, &ApplicationViewer::diagramSelectionChanged);
    connect(this, &DictionaryViewer::pageLoaded, this, &ApplicationViewer::selectPageClassInDiagrams);
}

// isHidden tells the drawer's own state, while isVisible would be false for as long as the window
// around it is not shown.
bool ApplicationViewer::diagramVisible() const
{
    // Asked of a window not shown yet too (its state is restored before it shows).
    return mDiagramDrawer && !mDiagramDrawer->isHidden();
}

void ApplicationViewer::setDiagramVisible(bool visible)
{
    if (mDiagramDrawer && visible != diagramVisible())
        mDiagramDrawer->setVisible(visible);
}

// Containment is the default: before the buttons exist checkedId is -1, which is not 1 and so
// counts as containment.
bool ApplicationViewer::showingContainment() const
{
    return mDiagramModeControl.checkedId() != 1;
}

// Changes the button and the page together, because setChecked does not send the idClicked signal
// that turns the page for a click.
void ApplicationViewer::setShowingContainment(bool containment)
{
    if (containment == showingContainment() || !mDiagramTabs)
        return;
    mDiagramModeControl.button(containment ? 0 : 1)->setChecked(true);
    mDiagramTabs->setCurrentIndex(containment ? 0 : 1);
}

void ApplicationViewer::doToggleDiagramDrawer(QObject*)
{
    setDiagramVisible(!diagramVisible());
}

void ApplicationViewer::diagramSelectionChanged(SDEFDictionary::ClassEntry* classEntry)
{
    if (classEntry)
        showDocumentationForEntry(classEntry);
}

// Marks a class in the diagrams only when the page shows exactly one entry and that entry is a
// class. A page with no entry, with several, or with another kind of entry passes null to both
// views.
void ApplicationViewer::selectPageClassInDiagrams()
{
    const EntryList& shown = currentPage().mEntries;
    auto* classEntry = shown.size() == 1 ? dynamic_cast<const SDEFDictionary::ClassEntry*>(shown.front()) : nullptr;
    for (DictionaryDiagramScrollView* view : {mContainmentView.data(), mInheritanceView.data()}) {
        if (view)
            view->diagramView()->selectClass(const_cast<SDEFDictionary::ClassEntry*>(classEntry));
    }
}

// Makes the mode switch, the command items and the diagram button here and leaves other
// identifiers to the base class. It can be called more than once for the same identifier, for
// instance to fill a customization palette, so each call returns a new item.
AppKit::ToolbarItem* ApplicationViewer::toolbarItemForItemIdentifier(AppKit::Toolbar* toolbar, const QString& identifier,
                                                                     bool willBeInserted)
{
    if (identifier == kModeItem) {
        auto* item = new AppKit::ToolbarItem(identifier);
        const QString label = DictionaryPages::Text("View", QStringLiteral("View"));
        item->setLabel(label);
        item->setPaletteLabel(label);
        auto* control = new QWidget;
        auto* layout = new QHBoxLayout(control);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        const char* keys[] = {"Dictionary", "Explorer"};
        const char* tips[] = {"DictionaryToolTip", "ExplorerToolTip"};
        const QString tipTexts[] = {QStringLiteral("Show the dictionary"),
                                    QStringLiteral("Show the objects of the running application")};
        // Only the first item really inserted in the toolbar joins mTBModeControl. A copy for the
        // palette looks the same but stays unconnected; if it joined the group, two buttons would
        // share each id and button(0) could return the wrong one.
        const bool live = willBeInserted && mTBModeControl.buttons().isEmpty();
        for (int segment = 0; segment < 2; ++segment) {
            auto* button = new QToolButton(control);
            button->setText(DictionaryPages::Text(keys[segment], QString::fromLatin1(keys[segment])));
            button->setToolTip(DictionaryPages::Text(tips[segment], tipTexts[segment]));
            button->setCheckable(true);
            button->setObjectName(QStringLiteral("segment%1").arg(segment));
            button->setFixedHeight(26);
            layout->addWidget(button);
            if (live)
                mTBModeControl.addButton(button, segment);
        }
        if (live) {
            mTBModeControl.button(0)->setChecked(true);
            mTBModeControl.button(1)->setEnabled(canShowExplorer());
            connect(&mTBModeControl, &QButtonGroup::idClicked, this, &ApplicationViewer::modeChanged);
        }
        control->adjustSize();
        item->setView(control);
        // Equal minimum and maximum sizes keep the toolbar from stretching or squeezing the two
        // segments.
        item->setMinSize(control->size());
        item->setMaxSize(control->size());
        return item;
    }
    if (identifier == QLatin1String("dictionaryToolbar.tell") || identifier == QLatin1String("dictionaryToolbar.activate") ||
        identifier == QLatin1String("dictionaryToolbar.kill") || identifier == QLatin1String("dictionaryToolbar.reload"))
        return makeCommandToolbarItem(identifier);
    if (identifier != kToggleDiagramItem)
        return DictionaryViewer::toolbarItemForItemIdentifier(toolbar, identifier, willBeInserted);
    auto* item = new AppKit::ToolbarItem(identifier);
    const QString label = DictionaryPages::Text("ToggleDiagram", QStringLiteral("Diagram"));
    item->setLabel(label);
    item->setPaletteLabel(label);
    item->setToolTip(DictionaryPages::Text("ToggleDiagramToolTip", QStringLiteral("Show or hide the class diagrams")));
    // A plain button that sends its command to this window, which enables it only for a
    // dictionary with an application class to draw and titles it Show or Hide Diagram.
    item->setTarget(this);
    item->setAction(QStringLiteral("doToggleDiagramDrawer:"));
    item->setImage(diagramItemImage(isWindowLoaded() && diagramVisible()));
    return item;
}

namespace {

// Draws a yellow warning triangle with an exclamation mark, so no image resource is needed. On the
// 16 by 16 canvas the stroke runs from y 5.5 to 10 and the dot sits at 12.3, above the triangle's
// base at 14.5.
QImage OutOfDateImage()
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPolygonF triangle;
    triangle << QPointF(8, 1) << QPointF(15, 14.5) << QPointF(1, 14.5);
    painter.setPen(QPen(QColor(0x9a, 0x6a, 0x00), 1));
    painter.setBrush(QColor(0xf2, 0xc0, 0x2c));
    painter.drawPolygon(triangle);
    painter.setPen(QPen(Qt::black, 1.6));
    painter.drawLine(QPointF(8, 5.5), QPointF(8, 10));
    painter.drawPoint(QPointF(8, 12.3));
    return image;
}

// The badge beside the window's menu bar, which is always seen; the end of the toolbar row,
// where title-bar accessories usually go, falls behind the toolbar's overflow button when the
// window is narrower than its toolbar. Null when the window shows no menu bar of its own or
// another accessory holds that corner.
QToolButton* AddBadgeBesideMenuBar(QWidget* window, const QImage& image)
{
    auto* main = qobject_cast<QMainWindow*>(window ? window->window() : nullptr);
    auto* bar = main ? qobject_cast<QMenuBar*>(main->menuWidget()) : nullptr;
    // A native menu bar is drawn by the system and has no room for a widget. A corner that is
    // taken is left alone, since a new corner widget would push out the one already there.
    if (!bar || bar->isNativeMenuBar() || bar->cornerWidget(Qt::TopRightCorner))
        return nullptr;
    auto* button = new QToolButton;
    button->setIcon(QIcon(QPixmap::fromImage(image)));
    button->setIconSize(image.size());
    button->setFixedSize(image.size());
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    // The menu bar becomes the button's parent, so the button goes with the window if clear has
    // not deleted it before.
    bar->setCornerWidget(button, Qt::TopRightCorner);
    // A child added to a parent that is already visible stays hidden until it is shown itself.
    button->show();
    return button;
}

}  // namespace

// Tries the menu bar corner first and the title bar second. The badge counts as shown even if
// neither has room for it, which keeps the periodic check from trying again every four seconds.
void OutOfDateBadge::show(QWidget* window, const QString& toolTip, QObject* receiver, std::function<void()> explain)
{
    mShown = true;
    mButton = AddBadgeBesideMenuBar(window, OutOfDateImage());
    if (!mButton)
        mButton = QVX::AddButtonToTitleBar(window, OutOfDateImage());
    if (mButton) {
        mButton->setToolTip(AppKit::PlainToolTip(toolTip));
        // With the receiver as context the connection ends when the viewer is destroyed, so the
        // callback cannot run on a viewer that is gone.
        QObject::connect(mButton, &QToolButton::clicked, receiver, std::move(explain));
    }
}

// Resets the flag as well as the button, so the periodic check starts to watch the reloaded
// dictionary. Deleting a null pointer does nothing, so a call without a badge is fine.
void OutOfDateBadge::clear()
{
    delete mButton.data();
    mShown = false;
}

void ApplicationViewer::periodic()
{
    // The toolbar is validated again only when the application was started or has quit since the
    // last tick, not on each tick.
    const bool wasRunning = mIsRunning;
    updateRunningState();
    if (wasRunning != mIsRunning && toolbar())
        toolbar()->validateVisibleItems();
    // Once the badge is up the dictionary is not asked again; a successful reload clears the badge
    // and the asking resumes.
    if (mOutOfDate.isShown() || !dictionary() || !isWindowLoaded())
        return;
    if (!dictionary()->IsOutOfDate())
        return;
    mOutOfDate.show(window(), DictionaryPages::Text("DictionaryOutOfDateAlert", QStringLiteral("The dictionary has changed")),
                    this, [this] { doExplainWarning(); });
}

void ApplicationViewer::doExplainWarning(QObject*)
{
    const QString name = DisplayNameOf(m_file, m_path);
    auto* alert = new AppKit::Alert;
    alert->setMessageText(DictionaryPages::Text("DictionaryOutOfDateAlert", QStringLiteral("The dictionary has changed")));
    // The three texts are put in by one arg call, which replaces the places in a single pass. With
    // separate calls, a name that itself contains "%2" would be taken for a place to fill.
    alert->setInformativeText(
        DictionaryPages::Text("DictionaryOutOfDateMessage",
                              QStringLiteral("The dictionary of “%1” has changed since it was read. Reload “%2” into %3?"))
            .arg(name, name, QStringLiteral("Traceleaf")));
    alert->addButtonWithTitle(DictionaryPages::Text("Reload", QStringLiteral("Reload")));
    alert->addButtonWithTitle(DictionaryPages::Text("Cancel", QStringLiteral("Cancel")));
    // The sheet is answered later, when the window may already be gone. The guarded pointer turns
    // null in that case, and the answer is dropped.
    QPointer<ApplicationViewer> self = this;
    alert->beginSheetModalForWindow(window(), [self, alert](int code) {
        // Deleted through the event loop because this handler is called on behalf of the alert
        // itself.
        alert->deleteLater();
        if (self && code == AppKit::AlertFirstButtonReturn)
            self->reloadDictionary();
    });
}

// The key is made of the signature and the bundle identifier, not the path, so a copy of the
// application in another folder finds the same window state. Without a dictionary the key is
// empty.
QString ApplicationViewer::stateKey() const
{
    Dictionary* shown = dictionary();
    if (!shown)
        return {};
    return QStringLiteral("dictionary:%1:%2")
        .arg(QString::fromStdU16String(OSTypeToKeyText(shown->GetSignature())),
             QString::fromStdU16String(shown->GetBundleID()));
}

// Extends the record of the base class with the explorer and diagram settings that restoreState
// reads back. The numbers follow the page indexes: displayMode 1 is the explorer, diagramMode 1 is
// inheritance.
void ApplicationViewer::saveState()
{
    if (!isWindowLoaded() || !dictionary())
        return;
    try {
        QVariantMap record = stateRecord();
        record.insert(QStringLiteral("displayMode"), showingExplorer() ? 1 : 0);
        record.insert(QStringLiteral("diagramOpen"), diagramVisible());
        record.insert(QStringLiteral("diagramEdge"), 2);
        record.insert(QStringLiteral("diagramWidth"), mDiagramDrawer ? double(mDiagramDrawer->width()) : 0.0);
        record.insert(QStringLiteral("diagramMode"), showingContainment() ? 0 : 1);
        if (mExplorerView)
            record.insert(QStringLiteral("explorerWidth"), double(mExplorerView->columnWidth(0)));
        Foundation::UserDefaults::standardUserDefaults().setObject(stateKey(), record);
    } catch (...) {
        // The defaults stay as they were.
        Foundation::LogCaughtFailure(QStringLiteral("The dictionary window's state was not saved"));
    }
}

void ApplicationViewer::restoreState()
{
    const QVariant stored = Foundation::UserDefaults::standardUserDefaults().objectForKey(stateKey());
    const QVariantMap record = stored.toMap();
    // Anything but a map counts as no record. A window 640 wide then grows to 725, while one 710
    // wide stays as it is; the height is kept in both cases.
    if (stored.typeId() != QMetaType::QVariantMap) {
        // The application's first window: its frame fits the toolbar.
        if (window()->width() < 700)
            window()->resize(725, window()->height());
    } else {
        applyStateRecord(record);
    }
    // Reads a number from the record and leaves the caller's value alone when there is none. Text
    // is refused even if it spells a number. An infinite or undefined number also leaves the value
    // unchanged, so the caller's 0 stands, which fails both width tests below.
    auto number = [&record](const char* key, double& value) {
        const QVariant stored = record.value(QString::fromLatin1(key));
        bool ok = false;
        const double read = stored.typeId() == QMetaType::QString ? 0 : stored.toDouble(&ok);
        if (ok && std::isfinite(read))
            value = read;
        return ok;
    };
    double width = 0;
    // A stored width of 300 is used, while 40 or 5000 is ignored and the drawer keeps its default.
    // The test comes before the conversion to int, so only values that fit are converted.
    if (mDiagramDrawer && number("diagramWidth", width) && width >= 100 && width <= 4000)
        mDiagramDrawer->resize(int(width), mDiagramDrawer->height());
    // Only a true stored as a boolean opens the drawer; otherwise it stays hidden, as
    // makeDiagramDrawer left it.
    if (record.value(QStringLiteral("diagramOpen")).typeId() == QMetaType::Bool &&
        record.value(QStringLiteral("diagramOpen")).toBool())
        setDiagramVisible(true);
    double diagramMode = 0;
    if (number("diagramMode", diagramMode))
        setShowingContainment(int(diagramMode) != 1);
    double explorerWidth = 0;
    if (mExplorerView && number("explorerWidth", explorerWidth) && explorerWidth >= 20 && explorerWidth <= 4000)
        mExplorerView->setColumnWidth(0, int(explorerWidth));
    // The mode the settings ask for; Explorer only where there can be one.
    const int preference = Foundation::UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("kPrefDictMode.5"));
    double saved = 0;
    int mode = -1;
    if (preference == 0 || preference == 1)
        mode = preference;
    else if (preference == 2 && number("displayMode", saved))
        mode = int(saved) == 1 ? 1 : 0;
    if (mode == 1 && canShowExplorer())
        setShowingDictionary(false);
}

// awakeFromNib installs this filter on the window. State is saved while the window is still
// complete, and the event then goes on to the base class, so closing is not held up.
bool ApplicationViewer::eventFilter(QObject* watched, QEvent* event)
{
    // Closing the window keeps its state for the application's next window.
    if (event->type() == QEvent::Close && isWindowLoaded() && watched == window())
        saveState();
    return DictionaryViewer::eventFilter(watched, event);
}

// Does nothing while the reference still leads to a file, when no path is known, or when nothing
// lies at the path. Called before each reload, so that the dictionary is read from the new copy.
void ApplicationViewer::followReplacedFile()
{
    // A reference follows its file when it moves, but not to a new copy put in its place, as
    // an update installs an application: the copy where the file lay is the window's file.
    if (TryOr(false, [&] { return m_file.GetNodeID() != 0; }) || m_path.isEmpty() || !QFileInfo::exists(m_path))
        return;
    // If the new reference cannot be made, m_file keeps its old value and the reload goes on with
    // that.
    try {
        m_file = CFileSpec(QUrl::fromLocalFile(m_path));
    } catch (...) {
        Foundation::LogCaughtFailure(QStringLiteral("The file put in place of a dictionary window's file was not taken"));
    }
}

// Loads the new dictionary completely before it touches the window. If that fails, the method
// returns false and the window goes on with the old dictionary, its page and its history.
bool ApplicationViewer::reloadDictionary()
{
    followReplacedFile();
    aux::smart_ptr<Dictionary> reloaded;
    try {
        reloaded = gApplicationModel.GetDictionary(m_file, true, false);
    } catch (long status) {
        ShowErrorAlert(DictionaryPages::Text("CannotReloadDictionary", QStringLiteral("The dictionary cannot be reloaded.")),
                       status, window());
        return false;
    } catch (...) {
        ShowErrorAlert(DictionaryPages::Text("CannotReloadDictionary", QStringLiteral("The dictionary cannot be reloaded.")),
                       -50, window());
        return false;
    }
    if (!reloaded)
        return false;
    // Nothing may refer to the old dictionary's entries once it is let go.
    clearSearch();
    // The current page and both history lists hold pointers to entries of the old dictionary, so
    // they are emptied before setDictionary replaces it.
    mCurrentPage = HistoryEntry();
    mBackwardList.clear();
    mForwardList.clear();
    // The explorer and the diagrams let go of the old dictionary's objects first.
    if (mExplorerView)
        mExplorerView->setRootItem(nullptr);
    // The diagrams move to the new dictionary while the old one is still held by the viewer, so
    // they never point to a freed one.
    for (DictionaryDiagramScrollView* view : {mContainmentView.data(), mInheritanceView.data()}) {
        if (view)
            view->setModel(reloaded.get());
    }
    setDictionary(reloaded);
    const Foundation::UserDefaults& defaults = Foundation::UserDefaults::standardUserDefaults();
    // The options belong to the dictionary object, so the new one needs them again before the
    // browser loads from it.
    reloaded->SetShowSynonymsInBrowser(defaults.boolForKey(QStringLiteral("PrefDictShowSynonymsInBrowser")));
    reloaded->SetShowHiddenInBrowser(defaults.boolForKey(QStringLiteral("PrefDictShowHiddenInBrowser")));
    reloaded->SetStrictSDEFInterpretation(defaults.boolForKey(QStringLiteral("kPrefDictStrictSDEFInterpretation")));
    reloaded->SetReportHarmlessErrors(defaults.boolForKey(QStringLiteral("kPrefDictReportHarmlessErrors")));
    browserView()->loadColumnZero();
    // The changed dictionary may have gained or lost its application class, and with it the right
    // to an explorer.
    if (QAbstractButton* explorer = mTBModeControl.button(1))
        explorer->setEnabled(canShowExplorer());
    // The stack still shows the explorer, but its root was removed above. modeChanged builds a
    // root for the new dictionary; if the explorer is no longer possible, the window returns to
    // the dictionary page.
    if (showingExplorer()) {
        if (canShowExplorer())
            modeChanged(1);
        else
            setShowingDictionary(true);
    }
    // A null entry stands for the dictionary's own page, which is also what a new window shows
    // first.
    showDocumentationForEntry(nullptr);
    configureForwardAndBackward();
    configureLargerAndSmaller();
    mOutOfDate.clear();
    return true;
}

// Logs who asked, then compares the scripting additions with this dictionary and writes the
// findings to the same log. Failures end in an alert under one title, whether they come from
// loading or from the search.
void ApplicationViewer::doFindOSAXConflicts(QObject* sender)
{
    const ConflictLog& log = ConflictLogSink();
    QString description = QStringLiteral("(null)");
    // A sender of class QAction named "find" is logged as QAction "find"; one without an object
    // name is logged by its class alone, and no sender as (null).
    if (sender) {
        description = QString::fromLatin1(sender->metaObject()->className());
        if (!sender->objectName().isEmpty())
            description += QStringLiteral(" \"%1\"").arg(sender->objectName());
    }
    log(QStringLiteral("doFindOSAXConflicts: %1").arg(description));
    const QString title = DictionaryPages::Text("FindingOSAXConflicts", QStringLiteral("Finding scripting addition conflicts"));
    try {
        // The application model needs the factory to make the additions dictionary, so it is
        // installed first; later calls cost nothing.
        InstallScriptingAdditionsFactory();
        aux::smart_ptr<Dictionary> additions = gApplicationModel.GetScriptingAdditionsDictionary(true);
        auto* combined = dynamic_cast<ScriptingAdditionsDictionary*>(additions.get());
        // A missing or unexpected dictionary takes the same way out as a failed load. The code is
        // thrown as a long because the handler below matches that type exactly; an int would fall
        // through to the general handler and lose its status.
        if (!combined || !dictionary())
            throw long(fnfErr);
        FindOSAXConflicts(*combined, *dictionary(), log, DisplayNameOf(m_file, m_path));
    } catch (long status) {
        ShowErrorAlert(title, status, isWindowLoaded() ? window() : nullptr);
    } catch (...) {
        ShowErrorAlert(title, -50, isWindowLoaded() ? window() : nullptr);
    }
}

// Returns null when no dictionary could be had, and an initialized viewer otherwise. Loading comes
// before the viewer is made, so a failure leaves no half-built window behind.
ApplicationViewer* ApplicationViewer::withContentsOfFileSpec(const FSRef& fileRef)
{
    const CFileSpec file(fileRef);
    aux::smart_ptr<Dictionary> dictionary;
    try {
        // The loader explains a dictionary it cannot read in an alert of its own.
        dictionary = gApplicationModel.GetDictionary(file, true, false);
    } catch (long status) {
        ShowErrorAlert(QCoreApplication::translate("DictionaryViewer", "The dictionary cannot be read."), status, nullptr);
        return nullptr;
    } catch (...) {
        ShowErrorAlert(QCoreApplication::translate("DictionaryViewer", "The dictionary cannot be read."), -50, nullptr);
        return nullptr;
    }
    if (!dictionary)
        return nullptr;
    // A path that cannot be had becomes empty. The viewer still works, but followReplacedFile then
    // has no place to look for a new copy.
    const QString path = TryOr(QString(), [&] { return QString::fromStdString(file.GetPath()); });
    auto* viewer = new ApplicationViewer(dictionary, file, path);
    viewer->init();
    return viewer;
}

// Unlike withContentsOfFileSpec, this never returns null: each failure becomes one exception. The
// catch is there for a path that cannot be turned into a file reference, since the inner method
// handles its own loading errors.
ApplicationViewer* ApplicationViewer::withContentsOfFile(const QString& path)
{
    ApplicationViewer* viewer = nullptr;
    try {
        // A relative path is made absolute first, so the file URL does not depend on the current
        // folder later.
        viewer = withContentsOfFileSpec(CFileSpec(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())));
    } catch (...) {
        viewer = nullptr;
    }
    if (!viewer)
        throw AppKit::Exception(QStringLiteral("NSAppKitIgnoredException"),
                                QCoreApplication::translate("DictionaryViewer", "The dictionary cannot be read."));
    // The caller's own path replaces the one derived from the reference, and followReplacedFile
    // looks for a new copy there.
    viewer->m_path = path;
    return viewer;
}

// --- ScriptingAdditionsViewer ------------------------------------------------------------------

namespace {

// Open additions viewers in the order they were made. The list does not own them: each takes
// itself out in forget, when its window closes or when it is destroyed.
QList<ScriptingAdditionsViewer*>& AdditionsViewers()
{
    static QList<ScriptingAdditionsViewer*> viewers;
    return viewers;
}

// Sets the same four options that an application window sets, from the same keys, so both kinds of
// window follow one group of settings.
void ApplyDictionaryDefaults(Dictionary* shown)
{
    const Foundation::UserDefaults& defaults = Foundation::UserDefaults::standardUserDefaults();
    shown->SetShowSynonymsInBrowser(defaults.boolForKey(QStringLiteral("PrefDictShowSynonymsInBrowser")));
    shown->SetShowHiddenInBrowser(defaults.boolForKey(QStringLiteral("PrefDictShowHiddenInBrowser")));
    shown->SetStrictSDEFInterpretation(defaults.boolForKey(QStringLiteral("kPrefDictStrictSDEFInterpretation")));
    shown->SetReportHarmlessErrors(defaults.boolForKey(QStringLiteral("kPrefDictReportHarmlessErrors")));
}

}  // namespace

void InstallScriptingAdditionsFactory()
{
    // The initializer of a local static runs once, even with several threads, so the factory is
    // set on the first call and later calls return at once.
    static const bool installed = [] {
        gApplicationModel.SetScriptingAdditionsFactory([](bool interactive) -> Dictionary* {
            // The unique pointer frees the dictionary if Load throws; after a successful load,
            // release gives ownership to the caller of the factory.
            auto dictionary = std::make_unique<ScriptingAdditionsDictionary>();
            dictionary->Load(interactive);
            return dictionary.release();
        });
        return true;
    }();
    (void)installed;
}

ScriptingAdditionsViewer::ScriptingAdditionsViewer(aux::smart_ptr<Dictionary> dictionary)
    : DictionaryViewer(std::move(dictionary), DictionaryPages::Text("OSAXen", QStringLiteral("Scripting Additions")),
                       QString())
{
}

QString ScriptingAdditionsViewer::displayName() const
{
    return DictionaryPages::Text("OSAXen", QStringLiteral("Scripting Additions"));
}

void ScriptingAdditionsViewer::applyDictionaryDefaults()
{
    if (Dictionary* shown = dictionary())
        ApplyDictionaryDefaults(shown);
}

// The settings go in before the browser loads its first column. The saved state comes after the
// toolbar has been given its room, so a frame from the record has the last word over the default
// one.
void ScriptingAdditionsViewer::awakeFromNib()
{
    DictionaryViewer::awakeFromNib();
    applyDictionaryDefaults();
    browserView()->loadColumnZero();
    showDocumentation({});
    // The default frame fits the toolbar; a frame the user left is kept.
    widenToShowToolbar();
    restoreState();
    if (auto* kitWindow = qobject_cast<AppKit::Window*>(window()))
        kitWindow->installEventFilter(this);
    mPeriodic.setInterval(4000);
    connect(&mPeriodic, &QTimer::timeout, this, &ScriptingAdditionsViewer::periodic);
    mPeriodic.start();
    configureLargerAndSmaller();
}

QString ScriptingAdditionsViewer::documentationPageName() const
{
    return displayName();
}

// Returns null if the window's dictionary is not a combined additions dictionary. An entry that is
// returned belongs to that dictionary, so it must not be kept across a reload.
const SDEFDictionary::EntryBase* ScriptingAdditionsViewer::entryForScriptingAddition(const QString& name)
{
    auto* additions = dynamic_cast<ScriptingAdditionsDictionary*>(dictionary());
    if (!additions)
        return nullptr;
    const SDEFDictionary::EntryBase* found = additions->FindAddition(name.toStdU16String());
    return found;
}

// There is no single application to follow here, so only the dictionary's age is checked, and only
// until the badge is up.
void ScriptingAdditionsViewer::periodic()
{
    if (mOutOfDate.isShown() || !dictionary() || !isWindowLoaded())
        return;
    if (!dictionary()->IsOutOfDate())
        return;
    mOutOfDate.show(window(), DictionaryPages::Text("OSAXenOutOfDateAlert", QStringLiteral("The scripting additions have changed")),
                    this, [this] { doExplainWarning(); });
}

void ScriptingAdditionsViewer::doExplainWarning(QObject*)
{
    auto* alert = new AppKit::Alert;
    alert->setMessageText(DictionaryPages::Text("OSAXenOutOfDateAlert", QStringLiteral("The scripting additions have changed")));
    alert->setInformativeText(DictionaryPages::Text(
        "OSAXenOutOfDateMessage",
        QStringLiteral("Scripting additions were installed, removed or changed since this window read them. Reload them?")));
    alert->addButtonWithTitle(DictionaryPages::Text("Reload", QStringLiteral("Reload")));
    alert->addButtonWithTitle(DictionaryPages::Text("Cancel", QStringLiteral("Cancel")));
    // The window may close before the sheet is answered; the guarded pointer is then null and no
    // reload is tried.
    QPointer<ScriptingAdditionsViewer> self = this;
    alert->beginSheetModalForWindow(window(), [self, alert](int code) {
        alert->deleteLater();
        if (self && code == AppKit::AlertFirstButtonReturn)
            self->reloadDictionary();
    });
}

// A failure returns false without an alert, and the window keeps its old dictionary, since nothing
// in it changes before the new one has arrived.
bool ScriptingAdditionsViewer::reloadDictionary()
{
    aux::smart_ptr<Dictionary> reloaded;
    try {
        // The progress dialog lives only inside the try block, so it is gone before the window is
        // rebuilt and also when loading throws.
        SProgressDialog progress(DictionaryPages::Text("ReloadOSAXen", QStringLiteral("Reloading Scripting Additions")));
        InstallScriptingAdditionsFactory();
        reloaded = gApplicationModel.GetScriptingAdditionsDictionary(true);
    } catch (...) {
        return false;
    }
    if (!reloaded)
        return false;
    // Nothing may refer to the old dictionary's entries once it is let go.
    clearSearch();
    // The result rows, the current page and the history refer to entries of the old dictionary, so
    // all are emptied before setDictionary lets it go.
    searchResultsView()->clearResults();
    mCurrentPage = HistoryEntry();
    mBackwardList.clear();
    mForwardList.clear();
    setDictionary(reloaded);
    applyDictionaryDefaults();
    browserView()->loadColumnZero();
    showDocumentationForEntry(nullptr);
    configureForwardAndBackward();
    configureLargerAndSmaller();
    mOutOfDate.clear();
    return true;
}

// All additions windows write to one fixed key, so the window saved last decides how the next one
// opens.
void ScriptingAdditionsViewer::saveState()
{
    if (!isWindowLoaded() || !dictionary())
        return;
    try {
        Foundation::UserDefaults::standardUserDefaults().setObject(QStringLiteral("osaxViewer"), stateRecord());
    } catch (...) {
        // The defaults stay as they were.
        Foundation::LogCaughtFailure(QStringLiteral("The scripting additions window's state was not saved"));
    }
}

void ScriptingAdditionsViewer::restoreState()
{
    const QVariant stored = Foundation::UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("osaxViewer"));
    // A missing record or one of another type is ignored, and the window keeps its default frame.
    if (stored.typeId() == QMetaType::QVariantMap)
        applyStateRecord(stored.toMap());
}

// The return value tells whether the item is enabled. Opening a further window is always possible
// and gets its own title here; the two tell commands depend on the page, and the rest goes to the
// base class.
bool ScriptingAdditionsViewer::validateMenuItem(AppKit::ValidatedItem& item)
{
    if (item.action() == QLatin1String("doOpenInNewWindow:")) {
        if (auto* menuItem = qobject_cast<AppKit::MenuItem*>(item.itemObject()))
            menuItem->setText(DictionaryPages::Text("OpenISAXenInNewWindow", QStringLiteral("Open Scripting Additions in New Window")));
        return true;
    }
    if (item.action() == QLatin1String("doTell:") || item.action() == QLatin1String("doTellNewDocument:"))
        return pageShowsOneCommand();
    return DictionaryViewer::validateMenuItem(item);
}

bool ScriptingAdditionsViewer::pageShowsOneCommand() const
{
    const EntryList& shown = currentPage().mEntries;
    // The size is tested first, so front is never called on an empty list. A page with two
    // commands is refused as well, because the tell block is written for a single entry.
    return shown.size() == 1 && tellKindOf(shown.front()) != TellKind::TellBlock;
}

// Holding the Option key makes this command act like doTellNewDocument and write to a new script.
void ScriptingAdditionsViewer::doTell(QObject*)
{
    tell(QVX::IsOptionKeyDown());
}

void ScriptingAdditionsViewer::doTellNewDocument(QObject*)
{
    tell(true);
}

// A page that does not show one command and a writer that fails with a status code both end in a
// beep here, without an alert.
void ScriptingAdditionsViewer::tell(bool newScript)
{
    // The writer beeps itself when it writes nothing.
    bool refused = !pageShowsOneCommand();
    try {
        if (!refused)
            insertTellBlockFor(currentPage().mEntries.front(), dictionary(), newScript);
    } catch (long) {
        refused = true;
    }
    if (refused) {
        if (AppKit::Application* app = AppKit::Application::shared())
            app->beep();
    }
}

void ScriptingAdditionsViewer::doOpenInNewWindow(QObject*)
{
    // Saved first because the new window reads the same record while it is made, and so opens with
    // this window's settings.
    saveState();
    ScriptingAdditionsViewer* other = makeScriptingAdditionsViewer();
    if (!other) {
        if (AppKit::Application* app = AppKit::Application::shared())
            app->beep();
        return;
    }
    // The new window restores the frame just saved, so it is shifted before it shows; otherwise it
    // would lie exactly over this one.
    other->cascadeWindowPosition();
    other->showWindow();
}

bool ScriptingAdditionsViewer::eventFilter(QObject* watched, QEvent* event)
{
    // The timer stops first, so no check puts a badge on a closing window. Leaving the list at
    // once keeps scriptingAdditionsViewer from returning a viewer whose window is closed but which
    // is not yet destroyed.
    if (event->type() == QEvent::Close && isWindowLoaded() && watched == window()) {
        mPeriodic.stop();
        saveState();
        forget();
    }
    return DictionaryViewer::eventFilter(watched, event);
}

void ScriptingAdditionsViewer::forget()
{
    AdditionsViewers().removeAll(this);
}

// Covers a viewer destroyed without a Close event, such as one whose init failed. For a viewer
// that has already left the list, removeAll finds nothing and does no harm.
ScriptingAdditionsViewer::~ScriptingAdditionsViewer()
{
    forget();
}

// Always makes a new viewer and returns null on failure, leaving it to the caller to tell the
// user; doOpenInNewWindow beeps.
ScriptingAdditionsViewer* ScriptingAdditionsViewer::makeScriptingAdditionsViewer()
{
    InstallScriptingAdditionsFactory();
    aux::smart_ptr<Dictionary> dictionary;
    try {
        SProgressDialog progress(DictionaryPages::Text("OpenOSAXen", QStringLiteral("Opening Scripting Additions")));
        dictionary = gApplicationModel.GetScriptingAdditionsDictionary(true);
    } catch (...) {
        return nullptr;
    }
    if (!dictionary)
        return nullptr;
    auto* viewer = new ScriptingAdditionsViewer(dictionary);
    try {
        viewer->init();
    } catch (...) {
        delete viewer;
        return nullptr;
    }
    // Added only after init has succeeded, so the list holds no viewer that is not ready for use.
    AdditionsViewers().append(viewer);
    return viewer;
}

// Returns the viewer made last among those still open, or makes one if there is none, so the
// result is null only when that fails.
ScriptingAdditionsViewer* ScriptingAdditionsViewer::scriptingAdditionsViewer()
{
    if (!AdditionsViewers().isEmpty())
        return AdditionsViewers().last();
    return makeScriptingAdditionsViewer();
}

bool ScriptingAdditionsViewer::hasScriptingAdditionsViewer()
{
    return !AdditionsViewers().isEmpty();
}

// Returns a copy of the list, so a caller can close windows while it loops, although each closing
// viewer removes itself from the original.
QList<ScriptingAdditionsViewer*> ScriptingAdditionsViewer::scriptingAdditionsViewers()
{
    return AdditionsViewers();
}

#include "moc_ApplicationViewer.cpp"
