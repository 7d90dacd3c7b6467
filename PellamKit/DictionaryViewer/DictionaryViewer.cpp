/*
 * Runs a dictionary window: a column browser on top, a list of search hits below it, and an HTML
 * page for the entries chosen in either. Browser selections, hits and page links meet in
 * showDocumentation, which keeps the back and forward lists and hands the entries to showPageOf;
 * from there the XML goes through the chosen stylesheet into the page view. Loading ends later, in
 * webLoadEnded, which restores the scroll position held in mCurrentPage. The views exist only once
 * loadWindow has run and awakeFromNib has wired them, so methods that need them call window()
 * first. History and hits hold bare entry pointers owned by the dictionary.
 */
#include "PellamKit/DictionaryViewer/DictionaryViewer.h"
#include "PellamKit/DictionaryViewer/DictionaryWindow.h"

#include "PellamKit/DictionaryViewer/DictionaryBrowserView.h"
#include "PellamKit/DictionaryViewer/DictionaryPageView.h"
#include "PellamKit/DictionaryViewer/DictionarySearchResultView.h"

#include "AppKit/Application.h"
#include "AppKit/FilePanel.h"
#include "AppKit/MainMenu.h"
#include "AppKit/PrintInfo.h"
#include "AppKit/PrintOperation.h"
#include "AppKit/ScreenFit.h"
#include "AppKit/Sheets.h"
#include "AppKit/TextDocumentPages.h"
#include "AppKit/Window.h"
#include "CocoaAdditions/QVXWindowAdditions.h"
#include "Files/AtomicWrite.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "Processes/LaunchServices.h"
#include "dictionary/SDEFEntries.h"
#include "services/ErrorAlert.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSplitter>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QToolBar>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using DictionaryPages::Text;

// These strings tie together the allowed and default lists, the making of an item and the
// bookkeeping when it is added or removed.
const QString kSearchItem = QStringLiteral("dictionaryToolbar.search");
const QString kNavigationItem = QStringLiteral("dictionaryToolbar.forwardBackward");
const QString kTextSizeItem = QStringLiteral("dictionaryToolbar.textSize");

// The link schemes of pages.
const QStringList& LinkSchemes()
{
    // linkClicked looks up links with these schemes in the dictionary and beeps when nothing is
    // found; they are not passed to the system.
    static const QStringList schemes = {
        QStringLiteral("commandref"), QStringLiteral("suitecommandref"), QStringLiteral("typeref"),
        QStringLiteral("suiteref"),   QStringLiteral("osaxref"),         QStringLiteral("ref"),
        QStringLiteral("vlnotificationref"), QStringLiteral("vloperationref"),
    };
    return schemes;
}

TCLString ToTCL(const QString& text)
{
    return text.toStdU16String();
}

void Beep()
{
    // Without a running application object there is no sound and no failure.
    if (AppKit::Application* app = AppKit::Application::shared())
        app->beep();
}

QString HtmlEscaped(const QString& text)
{
    return text.toHtmlEscaped();
}

// A two-segment control: two buttons side by side.
QWidget* MakeSegments(QToolButton*& first, QToolButton*& second, const QString& firstText, const QString& secondText,
                      const QString& firstTip, const QString& secondTip)
{
    // The box is made without a parent; the toolbar item that receives it as its view places it.
    // The two buttons are handed back through the reference parameters so that the caller can
    // connect them.
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    first = new QToolButton(box);
    second = new QToolButton(box);
    first->setText(firstText);
    second->setText(secondText);
    first->setToolTip(firstTip);
    second->setToolTip(secondTip);
    for (QToolButton* button : {first, second}) {
        button->setAutoRaise(false);
        button->setFixedHeight(26);
        button->setMinimumWidth(30);
        layout->addWidget(button);
    }
    // The toolbar code reads the box's size as the item's smallest and largest size, so the layout
    // has to be applied before the box is shown.
    box->adjustSize();
    return box;
}

}  // namespace

// --- Set-up ----------------------------------------------------------------------------------------

void DictionaryViewer::registerDefaults()
{
    // Runs once per process, however many viewers are made. These are fallback values: a
    // preference the user has set wins over them.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    Foundation::UserDefaults::standardUserDefaults().registerDefaults(QVariantMap{
        {QStringLiteral("PrefDictShowHiddenInBrowser"), false},
        {QStringLiteral("PrefDictShowSynonymsInBrowser"), false},
        {QStringLiteral("kPrefDictShowAECodes"), false},
        {QStringLiteral("kPrefDictShowInheritedElements"), true},
        {QStringLiteral("kPrefDictShowInheritedProperties"), true},
        {QStringLiteral("PrefDictShowSynonyms"), true},
        {QStringLiteral("kPrefDictShowDocumentation"), true},
        {QStringLiteral("PrefDictCacheSdefs4.5"), true},
        {QStringLiteral("PrefDictScanForElements"), true},
        {QStringLiteral("PrefDictShowElementItems"), false},
        {QStringLiteral("PrefDictShowListsInBrowser"), false},
        {QStringLiteral("kPrefDictStrictSDEFInterpretation"), false},
        {QStringLiteral("kPrefDictReportHarmlessErrors"), false},
        {QStringLiteral("kPrefDictMode.5"), 0},
    });
}

DictionaryViewer::DictionaryViewer(aux::smart_ptr<Dictionary> dictionary, QString title, QString autosaveName)
    : mTitle(std::move(title)), mAutosaveName(std::move(autosaveName))
{
    // This has to come before the reads below: an unset preference whose registered value is true,
    // such as the one for inherited properties, would otherwise read as false.
    registerDefaults();
    const Foundation::UserDefaults& defaults = Foundation::UserDefaults::standardUserDefaults();
    mShowAECodes = defaults.boolForKey(QStringLiteral("kPrefDictShowAECodes"));
    // Hidden entries start out of the pages whatever the browser's preference says; setShowHidden
    // or a state record turns them on.
    mShowHidden = false;
    mShowInheritedProperties = defaults.boolForKey(QStringLiteral("kPrefDictShowInheritedProperties"));
    mShowInheritedElements = defaults.boolForKey(QStringLiteral("kPrefDictShowInheritedElements"));
    mShowExtraDocumentation = defaults.boolForKey(QStringLiteral("kPrefDictShowDocumentation"));
    mSearchLabel = Text("Search", QStringLiteral("Search"));
    mDictionary = std::move(dictionary);
    // Selections in the column browser render on the next turn of the event loop, so a held
    // arrow key renders one page per handled key rather than queueing pages up.
    mOutlineTimer.setSingleShot(true);
    mOutlineTimer.setInterval(0);
    connect(&mOutlineTimer, &QTimer::timeout, this, &DictionaryViewer::outlineSelectionChanged);
}

DictionaryViewer::~DictionaryViewer()
{
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
    // The window may outlive this controller until its deferred deletion; its browser must
    // not reach into a dictionary that goes with the controller.
    if (mOutlineView)
        mOutlineView->setModel(static_cast<SDEFDictionary*>(nullptr));
    // The rows point at entries of the dictionary, so they go as well.
    if (mSearchResultsView)
        mSearchResultsView->clearResults();
}

void DictionaryViewer::setDictionary(aux::smart_ptr<Dictionary> dictionary)
{
    // The browser lets go of the old dictionary's rows before the old dictionary may go.
    if (mOutlineView)
        mOutlineView->setModel(dictionary.get());
    mDictionary = std::move(dictionary);
}

// Builds the views and the search field but leaves them empty; awakeFromNib fills and connects
// them. The splitter's first pane is the hit list and its second the page, an order that widget(0)
// and the stored sizes elsewhere rely on.
void DictionaryViewer::loadWindow()
{
    // A palette window: the Windows palette lists dictionary windows with their icons.
    AppKit::Window* window = isScriptingAdditionsPane() ? static_cast<AppKit::Window*>(new ScriptingAdditionsWindow)
                                                         : new ApplicationWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(mTitle);

    auto* central = new QWidget(window);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* main = new QSplitter(Qt::Vertical, central);
    main->setChildrenCollapsible(false);
    mOutlineView = new DictionaryBrowserView(main);
    mOutlineView->setMinimumHeight(90);

    // The search results above the page, split in the source-list manner.
    mHTMLSplitView = new QVXSourceListSplitView(Qt::Vertical, main);
    mHTMLSplitView->setChildrenCollapsible(true);
    mSearchResultsView = new DictionarySearchResultView(mHTMLSplitView);
    auto* pageArea = new QWidget(mHTMLSplitView);
    auto* pageLayout = new QVBoxLayout(pageArea);
    // The layout has no margins, so the page reaches the edges of its pane; the style bar below
    // sets its own.
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(2);
    mHTMLView = new DictionaryPageView(pageArea);
    mHTMLView->setMinimumHeight(75);
    pageLayout->addWidget(mHTMLView, 1);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(6, 0, 6, 4);
    bar->addStretch(1);
    bar->addWidget(new QLabel(Text("Stylesheet", QStringLiteral("Style:")), pageArea));
    mHTMLSyntax = new QComboBox(pageArea);
    bar->addWidget(mHTMLSyntax);
    pageLayout->addLayout(bar);
    mHTMLSplitView->setStretchFactor(0, 0);
    mHTMLSplitView->setStretchFactor(1, 1);
    main->addWidget(mOutlineView);
    main->addWidget(mHTMLSplitView);
    // The browser keeps its height when the window grows, and the extra room goes to the lower
    // pane.
    main->setStretchFactor(0, 0);
    main->setStretchFactor(1, 1);
    main->setSizes({180, 460});
    layout->addWidget(main);
    window->setCentralWidget(central);
    window->resize(760, 680);

    mTBSearchField = new QLineEdit;
    mTBSearchField->setPlaceholderText(Text("Search", QStringLiteral("Search")));
    mTBSearchField->setClearButtonEnabled(true);
    mTBSearchField->setFixedWidth(200);
    // Both dimensions are fixed because the toolbar item takes its smallest and largest size from
    // the field's present size.
    mTBSearchField->setFixedHeight(mTBSearchField->sizeHint().height());
    connect(mTBSearchField, &QLineEdit::returnPressed, this, [this] { doSearch(); });
    installSearchOptionsMenu();
    // Typing only records the text; the search itself waits for Return. Emptying the field, also
    // with its clear button or down to blanks, closes the hit list at once.
    connect(mTBSearchField, &QLineEdit::textChanged, this, [this](const QString& text) {
        mSearchText = text;
        if (text.trimmed().isEmpty() && searchResultsVisible())
            clearSearch();
    });

    // The saved frame is applied last, so it replaces the default 760 by 680 where one is stored
    // under the name.
    setWindow(window);
    if (!mAutosaveName.isEmpty())
        window->setFrameUsingName(mAutosaveName);
}

void DictionaryViewer::awakeFromNib()
{
    mToolbar = new AppKit::Toolbar(toolbarIdentifier(), this);
    mToolbar->setAllowsUserCustomization(true);
    mToolbar->setAutosavesConfiguration(true);
    mToolbar->setDisplayMode(AppKit::Toolbar::DisplayModeDefault);
    mToolbar->setSizeMode(AppKit::Toolbar::SizeModeRegular);
    // The delegate is in place before the window receives the toolbar, since the viewer is what
    // makes the items.
    mToolbar->setDelegate(this);

    // The first pane is the hit list, which stays hidden until a search shows it.
    mHTMLSplitView->widget(0)->hide();
    if (const QVariant multiplier =
            Foundation::UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("PrefDictTextMultiplier"));
        multiplier.isValid() && multiplier.toDouble() > 0)
        mHTMLView->setTextSizeMultiplier(multiplier.toDouble());
    mOutlineView->setWebView(mHTMLView);
    mOutlineView->setModel(mDictionary.get());

    mHTMLSyntax->clear();
    int chosen = 0;
    const QList<DictionaryStylesheet>& sheets = GetDictionaryStylesheets();
    for (int i = 0; i < sheets.size(); ++i) {
        // Each item carries its index in the stylesheet list as data, and showDocumentationForXML
        // reads that index back. The sheet named "AppleScript" in any case is preselected,
        // otherwise the first one.
        mHTMLSyntax->addItem(sheets[i].name, i);
        if (sheets[i].name.compare(QLatin1String("AppleScript"), Qt::CaseInsensitive) == 0)
            chosen = i;
    }
    if (mHTMLSyntax->count() > 0)
        mHTMLSyntax->setCurrentIndex(chosen);
    // Connected after the menu is filled, because adding the first item and choosing one both
    // change the current index and would ask for a new page.
    connect(mHTMLSyntax, &QComboBox::currentIndexChanged, this, &DictionaryViewer::syntaxChanged);

    if (auto* window = qobject_cast<AppKit::Window*>(this->window()))
        window->setToolbar(mToolbar);

    // Restarting a running timer puts it off again, so several selections within one turn lead to
    // a single page.
    connect(mOutlineView, &DictionaryBrowserView::userSelectionChanged, this, [this] { mOutlineTimer.start(); });
    connect(mSearchResultsView, &DictionarySearchResultView::resultSelectionChanged, this,
            &DictionaryViewer::searchResultSelectionChanged);
    connect(mHTMLView, &DictionaryPageView::loadFinished, this, &DictionaryViewer::webLoadEnded);
    connect(mHTMLView, &DictionaryPageView::linkClicked, this, &DictionaryViewer::linkClicked);

    Foundation::NotificationCenter& center = Foundation::NotificationCenter::defaultCenter();
    center.addObserver(this, QStringLiteral("kPrefDictBrowserOptionsChanged"), nullptr,
                       [this](const Foundation::Notification&) { browserOptionsDidChange(); });
    center.addObserver(this, QStringLiteral("kPrefDictValidationOptionsChanged"), nullptr,
                       [this](const Foundation::Notification&) { validationOptionsDidChange(); });
}

DictionaryPageView* DictionaryViewer::webView()
{
    // Called for its effect: the window is loaded on demand, and only then is the member below
    // set. The other accessors work the same way.
    window();
    return mHTMLView;
}

DictionaryBrowserView* DictionaryViewer::browserView()
{
    window();
    return mOutlineView;
}

DictionarySearchResultView* DictionaryViewer::searchResultsView()
{
    window();
    return mSearchResultsView;
}

QComboBox* DictionaryViewer::stylesheetPopUp()
{
    window();
    return mHTMLSyntax;
}

QSplitter* DictionaryViewer::htmlSplitView()
{
    window();
    return mHTMLSplitView;
}

QLineEdit* DictionaryViewer::searchField()
{
    window();
    return mTBSearchField;
}

void DictionaryViewer::saveState()
{
    // Asks whether the window is loaded first, so that saving does not build a window just to
    // store its frame.
    if (auto* kitWindow = qobject_cast<AppKit::Window*>(isWindowLoaded() ? window() : nullptr);
        kitWindow && !mAutosaveName.isEmpty())
        kitWindow->saveFrameUsingName(mAutosaveName);
}

void DictionaryViewer::cascadeWindowPosition()
{
    // Back at the top-left corner of the free area once the window would leave it.
    QWidget* shown = window();
    QVX::CascadeTopLeftFromPoint(shown, QVX::NextCascadePoint(shown),
                                 QVX::UsableAreaAvoidingWindows(shown, QVX::VisiblePalettes(shown)));
}

// Collects what applyStateRecord reads back, under the same keys. The frame is written as "x y
// width height", for instance "100 80 760 680".
QVariantMap DictionaryViewer::stateRecord()
{
    const QRect frame = window()->geometry();
    QVariantMap record;
    record.insert(QStringLiteral("windowFrame"),
                  QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()));
    // Stored in 64 bits, so that a flag in the top bit of the 32 does not turn the number
    // negative.
    record.insert(QStringLiteral("searchFlags"), qlonglong(mSearchFlags));
    const QList<int> sizes = htmlSplitView()->sizes();
    // A hidden hit list is stored as 0, a height that applyStateRecord ignores.
    record.insert(QStringLiteral("htmlOutlineHeight"), searchResultsVisible() && !sizes.isEmpty() ? sizes.first() : 0);
    if (stylesheetPopUp()->currentIndex() >= 0)
        record.insert(QStringLiteral("dictSyntax"), stylesheetPopUp()->currentText());
    record.insert(QStringLiteral("showHidden"), mShowHidden);
    record.insert(QStringLiteral("showAECodes"), mShowAECodes);
    record.insert(QStringLiteral("showInheritedProperties"), mShowInheritedProperties);
    record.insert(QStringLiteral("showInheritedElements"), mShowInheritedElements);
    record.insert(QStringLiteral("showExtraDocumentation"), mShowExtraDocumentation);
    // While the preference sets the text size for every window, the record stores a neutral 1.0
    // instead of this window's size, and applyStateRecord likewise leaves the size alone.
    const bool fixedSize =
        Foundation::UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("PrefDictTextMultiplier")).isValid();
    record.insert(QStringLiteral("textMultiplier"), fixedSize ? 1.0 : webView()->textSizeMultiplier());
    return record;
}

// Each value is checked on its own, so a missing or damaged one leaves its setting unchanged while
// the others still apply. The options are written straight to the fields and not through their
// setters, so nothing here renders a page again.
void DictionaryViewer::applyStateRecord(const QVariantMap& record)
{
    QWidget* shown = window();
    auto boolean = [&record](const char* key, bool& field) {
        const QVariant value = record.value(QString::fromLatin1(key));
        // Only a true boolean counts; an absent key gives an invalid value and is passed over.
        if (value.typeId() == QMetaType::Bool)
            field = value.toBool();
    };
    // The frame, kept within the screens the window can be seen on.
    const QStringList parts = record.value(QStringLiteral("windowFrame")).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The frame is used only when all four parts are whole numbers and both width and height are
    // positive.
    if (parts.size() == 4) {
        bool ok[4] = {};
        const QRect frame(parts[0].toInt(&ok[0]), parts[1].toInt(&ok[1]), parts[2].toInt(&ok[2]), parts[3].toInt(&ok[3]));
        if (ok[0] && ok[1] && ok[2] && ok[3] && frame.width() > 0 && frame.height() > 0)
            shown->setGeometry(AppKit::FrameOnScreen(frame));
    }
    const QVariant flags = record.value(QStringLiteral("searchFlags"));
    // Texts and booleans would convert to a number as well, so they are ruled out by type.
    if (flags.canConvert<qlonglong>() && flags.typeId() != QMetaType::QString && flags.typeId() != QMetaType::Bool)
        mSearchFlags = UInt32(flags.toLongLong());
    const QVariant height = record.value(QStringLiteral("htmlOutlineHeight"));
    if (height.typeId() != QMetaType::QString && height.toInt() > 0) {
        const QList<int> sizes = htmlSplitView()->sizes();
        // The page keeps at least 75, its minimum height. With a stored height of 120 and present
        // sizes of 0 and 150 the total becomes 195, which gives 120 and 75.
        const int total = std::max(sizes.value(0) + sizes.value(1), height.toInt() + 75);
        htmlSplitView()->setSizes({height.toInt(), total - height.toInt()});
    }
    const QString syntax = record.value(QStringLiteral("dictSyntax")).toString();
    if (!syntax.isEmpty()) {
        const int index = stylesheetPopUp()->findText(syntax);
        if (index >= 0) {
            // Blocked so that the choice does not run syntaxChanged. A sheet that is no longer
            // installed is not found and the present choice stays.
            QSignalBlocker blocker(stylesheetPopUp());
            stylesheetPopUp()->setCurrentIndex(index);
        }
    }
    boolean("showHidden", mShowHidden);
    boolean("showAECodes", mShowAECodes);
    boolean("showInheritedProperties", mShowInheritedProperties);
    boolean("showInheritedElements", mShowInheritedElements);
    boolean("showExtraDocumentation", mShowExtraDocumentation);
    const QVariant multiplier = record.value(QStringLiteral("textMultiplier"));
    if (multiplier.isValid() && multiplier.typeId() != QMetaType::QString && multiplier.toDouble() > 0 &&
        !Foundation::UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("PrefDictTextMultiplier")).isValid())
        webView()->setTextSizeMultiplier(multiplier.toDouble());
}

QString DictionaryViewer::documentationPageName() const
{
    if (!mDictionary)
        return {};
    // A dictionary whose file cannot be named falls back to the window's title.
    try {
        return QString::fromStdU16String(mDictionary->GetFileSpec().GetDisplayName());
    } catch (...) {
        return mTitle;
    }
}

// --- Pages -------------------------------------------------------------------------------------------

void DictionaryViewer::loadErrorPage(const QString& name, const QString& failure, bool withText)
{
    const QString title = mHTMLSyntax ? mHTMLSyntax->currentText() : QString();
    QString text;
    if (withText) {
        // Names and failure texts are escaped because they go into HTML. All three go in with one
        // call, so a percent sign and digit in a failure text is not taken for a place.
        text = Text("CannotGenerateSDEFError",
                    QStringLiteral("The page “%1” cannot be made with the stylesheet “%2”: %3"))
                   .arg(HtmlEscaped(name), HtmlEscaped(title), HtmlEscaped(failure));
    } else {
        text = Text("CannotGenerateSDEF", QStringLiteral("The page “%1” cannot be made with the stylesheet “%2”."))
                   .arg(HtmlEscaped(name), HtmlEscaped(title));
    }
    mHTMLView->loadHTMLString(QStringLiteral("<html><body><p>%1</p></body></html>").arg(text));
}

// Checks the stylesheet step by step and ends each failing step with an error page instead of an
// exception, so callers always go on to update the history. A key that is absent, one of the wrong
// type and a missing file are told apart.
void DictionaryViewer::showDocumentationForXML(const QString& xml, const QString& name, const QString& signature,
                                               const QString& bundleID)
{
    window();
    const QList<DictionaryStylesheet>& sheets = GetDictionaryStylesheets();
    // With an empty menu the data is invalid and reads as 0; the size check then rejects it, as
    // the list of sheets is empty too.
    const int index = mHTMLSyntax->currentData().toInt();
    if (index < 0 || index >= sheets.size()) {
        loadErrorPage(name, QString(), false);
        return;
    }
    const DictionaryStylesheet& sheet = sheets[index];
    if (!sheet.stylesheet.isValid()) {
        loadErrorPage(name, QStringLiteral("Dictionary stylesheet bundle damaged, TLStylesheet bundle key missing"), true);
        return;
    }
    if (sheet.stylesheet.typeId() != QMetaType::QString) {
        loadErrorPage(name, QStringLiteral("Dictionary stylesheet bundle damaged, TLStylesheet bundle key must be a string"),
                      true);
        return;
    }
    const QString file = sheet.stylesheetPath();
    if (file.isEmpty()) {
        loadErrorPage(name, QString(), false);  // the stylesheet file is gone (-43)
        return;
    }
    try {
        const QByteArray html = TransformDictionaryXML(xml, file, mShowAECodes, mShowHidden, mShowExtraDocumentation,
                                                       mShowInheritedElements, mShowInheritedProperties, signature,
                                                       bundleID, isScriptingAdditionsPane());
        // Loading is not finished on return; webLoadEnded runs when it is.
        mHTMLView->loadHTML(html, QUrl::fromLocalFile(file));
    } catch (const DictionaryTransformError& error) {
        // The more special type has to be caught first, as it is a std::exception as well.
        loadErrorPage(name, error.text(), true);
    } catch (const std::exception& error) {
        loadErrorPage(name, QString::fromUtf8(error.what()), true);
    }
}

// Chooses between three pages: the given entries, the dictionary's own documentation when there
// are none or no stylesheet is installed, and a blank page when that documentation is empty. It
// only fills the view; the history is left to the callers.
void DictionaryViewer::showPageOf(const EntryList& entries, bool fromHistory)
{
    if (!entries.empty() && mHTMLSyntax->count() > 0) {
        const EntryBase* first = entries.front();
        QString signature;
        QString bundleID;
        // Signature and identifier come from the first entry's dictionary and stand for the whole
        // page. They stay empty in the scripting additions pane and for an entry without a
        // dictionary.
        if (!isScriptingAdditionsPane() && first->mDictionary) {
            signature = QString::fromStdU16String(first->mDictionary->GetSignatureString());
            bundleID = QString::fromStdU16String(first->mDictionary->GetBundleID());
        }
        QString xml;
        try {
            xml = MakeEntriesXML(entries);
        } catch (...) {
            // An entry the writer cannot write: the error page, as for a failed transform.
            loadErrorPage(QString::fromStdU16String(first->mName), QString(), false);
            return;
        }
        showDocumentationForXML(xml, QString::fromStdU16String(first->mName), signature, bundleID);
        return;
    }
    const QString documentation = mDictionary ? QString::fromStdU16String(mDictionary->GetDocumentation()) : QString();
    if (documentation.isEmpty()) {
        mHTMLView->loadHTMLString(fromHistory ? Text("EmptyHTML", QStringLiteral("<html><body> </body></html>"))
                                              : QStringLiteral("<html><body> </body></html>"));
        return;
    }
    QString signature;
    QString bundleID;
    if (!isScriptingAdditionsPane() && mDictionary) {
        signature = QString::fromStdU16String(mDictionary->GetSignatureString());
        bundleID = QString::fromStdU16String(mDictionary->GetBundleID());
    }
    showDocumentationForXML(MakeDocumentationXML(documentation), documentationPageName(), signature, bundleID);
}

// The way in for a page that is new to the history. With A and then B shown, the back list is [A]
// and the current page B; going back gives [] with B in the forward list, and showing C from there
// gives [A] again with an empty forward list.
void DictionaryViewer::showDocumentation(const EntryList& entries)
{
    window();
    // Entries already on show are not rendered again and add nothing to the history. An empty list
    // is not stopped here, so the documentation page is made anew each time.
    if (!entries.empty() && entries == mCurrentPage.mEntries) {
        configureForwardAndBackward();
        return;
    }
    // Taken before the browser and the page change, so that the outgoing page is stored with the
    // place the reader had reached.
    savePageLocation();
    mOutlineView->selectEntries(entries);
    showPageOf(entries, false);
    // The view still holds the outgoing page: its load completes on the next turn.
    savePageLocation();
    // A page without entries, such as the documentation page, is not put on the back list here.
    if (!mCurrentPage.mEntries.empty())
        mBackwardList.append(mCurrentPage);
    // webLoadEnded reads this position once the new page is in, so a new page opens at its top.
    mCurrentPage.mScrollPosition = QStringLiteral("0,0");
    mCurrentPage.mEntries = entries;
    // Read after selectEntries has moved the browser, so that the path belongs to the new page.
    mCurrentPage.mPath = mOutlineView->path();
    mForwardList.clear();
    configureForwardAndBackward();
}

// Shows a page that doGoBackward or doGoForward has already taken off its list, so neither list is
// changed here. Making the stored record the current page also brings back its scroll position,
// which webLoadEnded applies.
void DictionaryViewer::showDocumentationForHistory(const HistoryEntry& page)
{
    window();
    if (!page.mEntries.empty() && page.mEntries == mCurrentPage.mEntries) {
        configureForwardAndBackward();
        return;
    }
    mOutlineView->setPath(page.mPath);
    showPageOf(page.mEntries, true);
    mCurrentPage = page;
    configureForwardAndBackward();
}

void DictionaryViewer::showDocumentationForEntry(const EntryBase* entry, const QString& anchor)
{
    // A null entry leads to the documentation page. When the entry is already on show nothing is
    // loaded, and only the jump to the anchor below takes place.
    showDocumentation(entry ? EntryList{entry} : EntryList{});
    if (!anchor.isEmpty()) {
        // After the page has loaded.
        QPointer<DictionaryPageView> view = mHTMLView;
        QTimer::singleShot(0, this, [view, anchor] {
            if (view)
                view->goToAnchor(anchor);
        });
    }
}

void DictionaryViewer::showDocumentationForClass(const QString& className)
{
    // The hit list closes even when the class is not found.
    clearSearch();
    const EntryBase* entry = mDictionary ? mDictionary->FindClassByName(ToTCL(className)) : nullptr;
    if (!entry) {
        Beep();
        return;
    }
    showDocumentationForEntry(entry);
}

const SDEFDictionary::EntryBase* DictionaryViewer::entryForScriptingAddition(const QString&)
{
    // No scripting addition is found here, so for this implementation an "osaxref" link ends in a
    // beep.
    return nullptr;
}

const SDEFDictionary::EntryBase* DictionaryViewer::entryForURL(const QUrl& url)
{
    if (!mDictionary)
        return nullptr;
    // The path is decoded, so "%20" in a link matches a blank in a name, and a single leading
    // slash is dropped.
    QString name = url.path(QUrl::FullyDecoded);
    if (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    const QString scheme = url.scheme();
    const TCLString text = ToTCL(name);
    if (scheme == QLatin1String("commandref"))
        return mDictionary->FindCommandByName(text);
    if (scheme == QLatin1String("suitecommandref")) {
        // For "Standard Suite|open" the lookup receives "open" first and "Standard Suite" second.
        // Without a bar the whole name is passed as both.
        const qsizetype bar = name.indexOf(QLatin1Char('|'));
        if (bar < 0)
            return mDictionary->FindCommandInSuite(text, text);
        return mDictionary->FindCommandInSuite(ToTCL(name.mid(bar + 1)), ToTCL(name.left(bar)));
    }
    if (scheme == QLatin1String("typeref"))
        return mDictionary->FindTypeByName(text);
    if (scheme == QLatin1String("suiteref"))
        return mDictionary->FindSuiteByName(text);
    if (scheme == QLatin1String("osaxref"))
        return entryForScriptingAddition(name);
    if (scheme == QLatin1String("ref")) {
        SDEFDictionary::SearchResults results;
        mDictionary->Search(0x117F, text, results);
        // The first hit in the container's own order is taken; its rank is not looked at.
        return results.empty() ? nullptr : results.begin()->first;
    }
    return nullptr;
}

void DictionaryViewer::linkClicked(const QUrl& url)
{
    const QString scheme = url.scheme();
    // A link that is nothing but a fragment stays on the page and makes no history entry.
    if (scheme.isEmpty() && url.hasFragment() && url.path().isEmpty()) {
        mHTMLView->goToAnchor(url.fragment());
        return;
    }
    if (LinkSchemes().contains(scheme)) {
        if (const EntryBase* entry = entryForURL(url))
            showDocumentationForEntry(entry, url.fragment());
        else
            Beep();
        return;
    }
    // Only the web and mail go to the system; any other scheme (files, programs) beeps.
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")) {
        Processes::OpenWithSystemOpener(url);
        return;
    }
    Beep();
}

void DictionaryViewer::savePageLocation()
{
    // While a load is under way the view's position does not yet belong to the current page, so
    // the stored one is kept.
    if (mHTMLView && !mHTMLView->isLoading())
        mCurrentPage.mScrollPosition = mHTMLView->scrollPosition();
}

// Runs after the methods that show a page have updated mCurrentPage, so the position applied is
// the new page's: "0,0" for a fresh page, the stored place for one from the history.
void DictionaryViewer::webLoadEnded()
{
    mHTMLView->setScrollPosition(mCurrentPage.mScrollPosition);
    configureLargerAndSmaller();
    emit pageLoaded();
}

// --- Options ---------------------------------------------------------------------------------------------

void DictionaryViewer::rerender()
{
    // The documentation and blank pages have no entries and are left as they are.
    if (mCurrentPage.mEntries.empty())
        return;
    const EntryList entries = mCurrentPage.mEntries;
    // Emptied first for two reasons: showDocumentation would otherwise see the same entries and
    // return, and it would put the page on the back list. Because it runs as for a new page, the
    // text returns to the top and the forward list is emptied.
    mCurrentPage.mEntries.clear();
    showDocumentation(entries);
}

void DictionaryViewer::setShowAECodes(bool value)
{
    // An unchanged value must not render, since rendering loses the scroll position and the
    // forward list. The setters below check for the same reason.
    if (value == mShowAECodes)
        return;
    mShowAECodes = value;
    rerender();
}

void DictionaryViewer::setShowHidden(bool value)
{
    if (value == mShowHidden)
        return;
    mShowHidden = value;
    rerender();
}

void DictionaryViewer::setShowExtraDocumentation(bool value)
{
    if (value == mShowExtraDocumentation)
        return;
    mShowExtraDocumentation = value;
    rerender();
}

void DictionaryViewer::setShowInheritedElements(bool value)
{
    if (value == mShowInheritedElements)
        return;
    mShowInheritedElements = value;
    rerender();
}

void DictionaryViewer::setShowInheritedProperties(bool value)
{
    if (value == mShowInheritedProperties)
        return;
    mShowInheritedProperties = value;
    rerender();
}

void DictionaryViewer::doToggleShowAECodes(QObject*)
{
    setShowAECodes(!showAECodes());
}

void DictionaryViewer::doToggleChevronSyntax(QObject* sender)
{
    // Both actions switch the same option, and validateMenuItem gives both the same check mark.
    doToggleShowAECodes(sender);
}

void DictionaryViewer::doToggleShowExtraDocumentation(QObject*)
{
    setShowExtraDocumentation(!showExtraDocumentation());
}

void DictionaryViewer::doToggleShowInheritedElements(QObject*)
{
    setShowInheritedElements(!showInheritedElements());
}

void DictionaryViewer::doToggleShowInheritedProperties(QObject*)
{
    setShowInheritedProperties(!showInheritedProperties());
}

void DictionaryViewer::doToggleShowInherited(QObject*)
{
    // Both options follow the elements switch. With elements on and properties off, both end up
    // off, and only the elements setter renders the page.
    const bool value = !showInheritedElements();
    setShowInheritedElements(value);
    setShowInheritedProperties(value);
}

void DictionaryViewer::syntaxChanged()
{
    rerender();
}

void DictionaryViewer::browserOptionsDidChange()
{
    if (!mDictionary)
        return;
    const Foundation::UserDefaults& defaults = Foundation::UserDefaults::standardUserDefaults();
    // The dictionary holds these two options, so they are set before the browser loads its first
    // column again. The HTML page is not touched.
    mDictionary->SetShowSynonymsInBrowser(defaults.boolForKey(QStringLiteral("PrefDictShowSynonymsInBrowser")));
    mDictionary->SetShowHiddenInBrowser(defaults.boolForKey(QStringLiteral("PrefDictShowHiddenInBrowser")));
    if (mOutlineView)
        mOutlineView->loadColumnZero();
}

void DictionaryViewer::validationOptionsDidChange()
{
    if (!mDictionary)
        return;
    const Foundation::UserDefaults& defaults = Foundation::UserDefaults::standardUserDefaults();
    // The values are only handed to the dictionary; nothing is read or drawn again here.
    mDictionary->SetStrictSDEFInterpretation(defaults.boolForKey(QStringLiteral("kPrefDictStrictSDEFInterpretation")));
    mDictionary->SetReportHarmlessErrors(defaults.boolForKey(QStringLiteral("kPrefDictReportHarmlessErrors")));
}

// --- Search ------------------------------------------------------------------------------------------------

QString DictionaryViewer::searchString() const
{
    return mSearchText;
}

void DictionaryViewer::setSearchFieldText(const QString& text)
{
    mSearchText = text;
    if (mTBSearchField) {
        // Blocked because textChanged with an empty text would run clearSearch. This is what lets
        // a caller empty the field while the hit list stays open.
        QSignalBlocker blocker(mTBSearchField);
        mTBSearchField->setText(text);
    }
}

void DictionaryViewer::setSearchString(const QString& text)
{
    window();
    // The same text starts no new search; pressing Return in the field does, as it calls doSearch
    // directly.
    if (text == mSearchText)
        return;
    setSearchFieldText(text);
    doSearch();
}

void DictionaryViewer::setSearchOptions(UInt32 options)
{
    if (options == mSearchFlags)
        return;
    mSearchFlags = options;
    doSearch();
}

void DictionaryViewer::changeSearchOptions(int tag)
{
    const UInt32 bits = UInt32(tag);
    // Matching modes exclude one another, so the new one replaces the old, and choosing the
    // present mode again keeps it. The other bits are switches: choosing one that is set clears
    // it.
    if (bits & kMatchModeMask)
        mSearchFlags = (mSearchFlags & ~kMatchModeMask) | bits;
    else
        mSearchFlags ^= bits;
    doSearch();
}

void DictionaryViewer::doChangeSearchOptions(QObject* sender)
{
    // A menu item gives its tag directly, any other object through its "tag" property. A null
    // sender changes nothing.
    if (auto* item = dynamic_cast<AppKit::ValidatedItem*>(sender))
        changeSearchOptions(item->tag());
    else if (sender)
        changeSearchOptions(sender->property("tag").toInt());
}

void DictionaryViewer::doSearch(QObject*)
{
    window();
    // Only the trimmed copy is searched for and the field keeps its text. Blanks alone count as no
    // search and close the hit list.
    const QString text = mSearchText.trimmed();
    if (text.isEmpty() || !mDictionary) {
        clearSearch();
        return;
    }
    SDEFDictionary::SearchResults results;
    mDictionary->Search(mSearchFlags, ToTCL(text), results);
    const int count = int(results.size());
    mSearchLabel = count == 1 ? Text("XItemFound", QStringLiteral("%1 item found")).arg(count)
                              : Text("XItemsFound", QStringLiteral("%1 items found")).arg(count);
    if (mTBSearchItem)
        mTBSearchItem->setLabel(mSearchLabel);
    // The old selection is cleared in here, which sends a change with no rows;
    // searchResultSelectionChanged ignores that, so the page stays until the first hit is selected
    // below. A search without hits shows an empty list.
    mSearchResultsView->setResults(results);
    setSearchResultsVisible(true);
    if (count > 0)
        mSearchResultsView->selectRow(0);  // reports the change: the first hit's page shows
    // With the focus in the list the arrow keys step through the hits.
    mSearchResultsView->setFocus();
}

// Resets the label and the hit list but leaves the field's text alone, as it is also called while
// that text is being edited.
void DictionaryViewer::clearSearch()
{
    window();
    mSearchLabel = Text("Search", QStringLiteral("Search"));
    if (mTBSearchItem)
        mTBSearchItem->setLabel(mSearchLabel);
    setSearchResultsVisible(false);
    mSearchResultsView->clearResults();
}

bool DictionaryViewer::searchResultsVisible() const
{
    // Asks whether the pane itself was hidden, not whether it is on screen, so the answer also
    // holds before the window is shown.
    return mHTMLSplitView && !mHTMLSplitView->widget(0)->isHidden();
}

void DictionaryViewer::setSearchResultsVisible(bool visible)
{
    window();
    QWidget* results = mHTMLSplitView->widget(0);
    results->setVisible(visible);
    if (visible) {
        QList<int> sizes = mHTMLSplitView->sizes();
        // The pane can be dragged shut, so showing it may leave it with no height. Below 10 it is
        // reopened at 80: sizes of 0 and 450 become 80 and 370, while a total of 120 gives 80 and
        // the page's minimum of 75.
        if (sizes.size() == 2 && sizes[0] < 10) {
            const int total = sizes[0] + sizes[1];
            mHTMLSplitView->setSizes({80, std::max(total - 80, 75)});
        }
    }
}

void DictionaryViewer::doFind(QObject*)
{
    window();
    // The field sits in the toolbar and cannot take the focus while the bar is hidden.
    if (mToolbar)
        mToolbar->setVisible(true);
    if (mTBSearchField) {
        mTBSearchField->setFocus();
        mTBSearchField->selectAll();
    }
}

void DictionaryViewer::doStop(QObject*)
{
    window();
    // Unlike clearSearch this also empties the field, while the rows stay in the hidden list.
    setSearchResultsVisible(false);
    setSearchFieldText(QString());
}

void DictionaryViewer::outlineSelectionChanged()
{
    // Stops a pending timer, so that a direct call is not followed by a second one for the same
    // selection.
    mOutlineTimer.stop();
    const EntryList entries = mOutlineView->selectedEntries();
    showDocumentation(entries);
    setSearchFieldText(QString());
    mOutlineView->selectionChanged_();
}

void DictionaryViewer::searchResultSelectionChanged()
{
    const EntryList entries = mSearchResultsView->selectedEntries();
    // An empty selection also comes from the list replacing its rows, and it must not swap the
    // page for the documentation page.
    if (!entries.empty())
        showDocumentation(entries);
}

// --- History and text size ---------------------------------------------------------------------------------

void DictionaryViewer::doGoBackward(QObject*)
{
    if (mBackwardList.isEmpty())
        return;
    // The target leaves its list first, then the outgoing page goes to the other list. Its scroll
    // position is saved before the copy is made, otherwise returning to it would restore an older
    // place.
    const HistoryEntry page = mBackwardList.takeLast();
    savePageLocation();
    mForwardList.append(mCurrentPage);
    showDocumentationForHistory(page);
}

void DictionaryViewer::doGoForward(QObject*)
{
    if (mForwardList.isEmpty())
        return;
    const HistoryEntry page = mForwardList.takeLast();
    savePageLocation();
    mBackwardList.append(mCurrentPage);
    showDocumentationForHistory(page);
}

void DictionaryViewer::configureForwardAndBackward()
{
    // The buttons exist only while the item is in the toolbar, hence the checks.
    if (mTBBack)
        mTBBack->setEnabled(!mBackwardList.isEmpty());
    if (mTBForward)
        mTBForward->setEnabled(!mForwardList.isEmpty());
}

void DictionaryViewer::doSmallerText(QObject*)
{
    webView()->makeTextSmaller();
    configureLargerAndSmaller();
}

void DictionaryViewer::doLargerText(QObject*)
{
    webView()->makeTextLarger();
    configureLargerAndSmaller();
}

void DictionaryViewer::widenToShowToolbar()
{
    if (!isWindowLoaded() || !mToolbar || !mToolbar->bar())
        return;
    QWidget* shown = window();
    QToolBar* bar = mToolbar->bar();
    // Measured with the titles validation gives the items ("Show Diagram", "Activate"...),
    // not the shorter ones they are made with.
    mToolbar->validateVisibleItems();
    // The bar spans the window; its hint lays every item out in one row, once it has taken in
    // items just added.
    if (QLayout* layout = bar->layout())
        layout->invalidate();
    const int needed = bar->sizeHint().width();
    if (needed <= shown->width())
        return;
    // In a window 760 wide, a bar that needs 900 widens it to 900, or to 800 on a screen with 800
    // free. The height stays.
    int width = needed;
    if (const QScreen* screen = shown->screen())
        width = std::min(width, screen->availableGeometry().width());
    shown->resize(width, shown->height());
}

void DictionaryViewer::configureLargerAndSmaller()
{
    // Called after each load and each size change, and when the buttons are added, so that they
    // show whether a further step is possible.
    if (!mTBSizeItem || !mHTMLView)
        return;
    if (mTBSmaller)
        mTBSmaller->setEnabled(mHTMLView->canMakeTextSmaller());
    if (mTBLarger)
        mTBLarger->setEnabled(mHTMLView->canMakeTextLarger());
}

// --- Export and printing --------------------------------------------------------------------------------------

QString DictionaryViewer::exportFileName() const
{
    if (mCurrentPage.mEntries.empty())
        return {};
    QString name = QString::fromStdU16String(mCurrentPage.mEntries.front()->mName);
    // A slash would be read as a folder separator: "Read/Write" becomes "Read-Write.xml". With
    // several entries the first one names the file.
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    return QStringLiteral("%1.xml").arg(name);
}

bool DictionaryViewer::exportPage(const QString& path)
{
    if (mCurrentPage.mEntries.empty())
        return false;
    const QByteArray bytes = MakeExportXML(mCurrentPage.mEntries).toUtf8();
    // The path goes through encodeName because the writer takes the file system's bytes, not
    // Unicode text.
    const OSErr status = Files::WriteFileAtomically(QFile::encodeName(path).toStdString(),
                                                    std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (status != 0) {
        ShowErrorAlert(Text("CannotExportSDEF", QStringLiteral("The page cannot be exported.")), status,
                       isWindowLoaded() ? window() : nullptr);
        return false;
    }
    return true;
}

void DictionaryViewer::doExportSDEF_XML(QObject*)
{
    if (mCurrentPage.mEntries.empty())
        return;
    auto* panel = new AppKit::FilePanel(window());
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    panel->selectFile(exportFileName());
    // The sheet is answered later, and the viewer may be gone by then.
    QPointer<DictionaryViewer> self = this;
    AppKit::BeginSheet(panel, window(), [self, panel](int code) {
        if (self && code == AppKit::SheetOK && !panel->chosenFiles().isEmpty())
            self->exportPage(panel->chosenFiles().first());
        // An answered panel leaves its window: it is deleted on its own, whether the window
        // closes before that or after.
        panel->hide();
        panel->setParent(nullptr);
        panel->deleteLater();
    });
}

void DictionaryViewer::printShowingPrintPanel(bool showPanels)
{
    window();
    AppKit::PrintInfo info = printInfo();
    info.setTopMargin(20);
    info.setLeftMargin(20);
    info.setHorizontallyCentered(false);
    info.setVerticallyCentered(false);
    // The changed margins are stored back, so they stay in force for later prints from this
    // window.
    setPrintInfo(info);

    // The page laid out for the printable width, cut into pages of the printable height.
    const QSizeF paper = info.paperSize();
    const QSizeF area(paper.width() - info.leftMargin() - info.rightMargin(),
                      paper.height() - info.topMargin() - info.bottomMargin());
    // A copy is laid out, since setting a page size on the view's own document would change what
    // is on screen. The drawing function shares ownership, which keeps the copy alive as long as
    // the operation can draw.
    std::shared_ptr<QTextDocument> document(mHTMLView->document()->clone());
    // The print margins already frame the text, so the document adds none.
    document->setDocumentMargin(0);
    document->setPageSize(area);
    const int pages = std::max(1, document->pageCount());
    auto* operation = new AppKit::PrintOperation(
        pages,
        [document](QPainter& painter, int page, const QRectF&) { AppKit::DrawTextDocumentPage(painter, *document, page - 1); },
        info, this);
    operation->setShowsPrintPanel(showPanels);
    operation->setJobTitle(window()->windowTitle());
    runModalPrintOperation(operation, [operation](bool) { operation->deleteLater(); });
}

// --- Toolbar ---------------------------------------------------------------------------------------------------

QStringList DictionaryViewer::toolbarAllowedItemIdentifiers(AppKit::Toolbar*)
{
    return {kNavigationItem, kTextSizeItem, kSearchItem, AppKit::ToolbarSpaceItemIdentifier,
            AppKit::ToolbarFlexibleSpaceItemIdentifier, AppKit::ToolbarSeparatorItemIdentifier,
            AppKit::ToolbarPrintItemIdentifier};
}

QStringList DictionaryViewer::toolbarDefaultItemIdentifiers(AppKit::Toolbar*)
{
    return {kNavigationItem, kTextSizeItem, AppKit::ToolbarFlexibleSpaceItemIdentifier, kSearchItem};
}

AppKit::ToolbarItem* DictionaryViewer::toolbarItemForItemIdentifier(AppKit::Toolbar*, const QString& identifier,
                                                                    bool willBeInserted)
{
    auto* item = new AppKit::ToolbarItem(identifier);
    if (identifier == kSearchItem) {
        item->setLabel(mSearchLabel);
        item->setPaletteLabel(Text("Search", QStringLiteral("Search")));
        // A widget can have only one parent, so the real search field goes to the first item that
        // is truly inserted. Other requests get a plain field of the same width that is connected
        // to nothing.
        if (willBeInserted && mTBSearchField && !mTBSearchItem) {
            item->setView(mTBSearchField);
        } else {
            auto* field = new QLineEdit;
            field->setFixedSize(200, field->sizeHint().height());
            item->setView(field);
        }
        item->setMinSize(item->view()->size());
        item->setMaxSize(item->view()->size());
        return item;
    }
    if (identifier == kNavigationItem || identifier == kTextSizeItem) {
        const bool navigation = identifier == kNavigationItem;
        QToolButton* first = nullptr;
        QToolButton* second = nullptr;
        QWidget* control =
            navigation ? MakeSegments(first, second, QStringLiteral("◀"), QStringLiteral("▶"),
                                      Text("GoBackwardToolTip", QStringLiteral("Go back")),
                                      Text("GoForwardToolTip", QStringLiteral("Go forward")))
                       : MakeSegments(first, second, QStringLiteral("A−"), QStringLiteral("A+"),
                                      Text("TextSmallerToolTip", QStringLiteral("Make the text smaller")),
                                      Text("TextLargerToolTip", QStringLiteral("Make the text larger")));
        const QString label = navigation ? Text("BackwardForward", QStringLiteral("Back/Forward"))
                                         : Text("TextSize", QStringLiteral("Text Size"));
        item->setLabel(label);
        item->setPaletteLabel(label);
        item->setView(control);
        item->setMinSize(control->size());
        item->setMaxSize(control->size());
        if (navigation) {
            connect(first, &QToolButton::clicked, this, [this] { doGoBackward(nullptr); });
            connect(second, &QToolButton::clicked, this, [this] { doGoForward(nullptr); });
        } else {
            connect(first, &QToolButton::clicked, this, [this] { doSmallerText(nullptr); });
            connect(second, &QToolButton::clicked, this, [this] { doLargerText(nullptr); });
        }
        // toolbarWillAddItem finds the buttons by these names. They are not remembered here,
        // because an item may be made without being inserted.
        first->setObjectName(QStringLiteral("segment0"));
        second->setObjectName(QStringLiteral("segment1"));
        return item;
    }
    // An unknown identifier yields no item.
    delete item;
    return nullptr;
}

void DictionaryViewer::toolbarWillAddItem(AppKit::Toolbar*, AppKit::ToolbarItem* item)
{
    // Gives null when the item has no view or the button is not in it; the methods that use the
    // buttons accept that.
    auto segment = [item](const char* name) {
        return item->view() ? item->view()->findChild<QToolButton*>(QString::fromLatin1(name)) : nullptr;
    };
    if (item->identifier() == kNavigationItem) {
        mTBBack = segment("segment0");
        mTBForward = segment("segment1");
        configureForwardAndBackward();
    } else if (item->identifier() == kTextSizeItem) {
        mTBSizeItem = item;
        mTBSmaller = segment("segment0");
        mTBLarger = segment("segment1");
        configureLargerAndSmaller();
    } else if (item->identifier() == kSearchItem) {
        mTBSearchItem = item;
    }
}

void DictionaryViewer::toolbarDidRemoveItem(AppKit::Toolbar*, AppKit::ToolbarItem* item)
{
    // The pointers are cleared so that later updates do not touch buttons that leave with their
    // item.
    if (item->identifier() == kNavigationItem) {
        mTBBack = nullptr;
        mTBForward = nullptr;
    } else if (item->identifier() == kTextSizeItem) {
        mTBSizeItem = nullptr;
        mTBSmaller = nullptr;
        mTBLarger = nullptr;
    } else if (item->identifier() == kSearchItem && item == mTBSearchItem) {
        // Only the item that was remembered is forgotten, so removing another search item leaves
        // the label updates working.
        mTBSearchItem = nullptr;
    }
}

bool DictionaryViewer::validateToolbarItem(AppKit::ValidatedItem& item)
{
    return QVXDirector::validateToolbarItem(item);
}

bool DictionaryViewer::validateMenuItem(AppKit::ValidatedItem& item)
{
    const QString action = item.action();
    // Only real menu items carry a check mark; for other objects the state is skipped and just the
    // enabling counts.
    auto check = [&item](bool on) {
        if (auto* menuItem = qobject_cast<AppKit::MenuItem*>(item.itemObject()))
            menuItem->setItemState(on ? 1 : 0);
    };
    if (action == QLatin1String("doExportSDEF_XML:"))
        return !mCurrentPage.mEntries.empty();
    // Disabled while the field already has the focus, as there would be nothing to do.
    if (action == QLatin1String("doFind:"))
        return !mTBSearchField || !mTBSearchField->hasFocus();
    if (action == QLatin1String("doStop:"))
        return searchResultsVisible();
    if (action == QLatin1String("doChangeSearchOptions:")) {
        // Each search option shows its own bit, so the check marks follow changeSearchOptions
        // without further bookkeeping.
        check((mSearchFlags & UInt32(item.tag())) != 0);
        return true;
    }
    // The combined action shows the elements option alone, the same one that doToggleShowInherited
    // takes its new value from.
    if (action == QLatin1String("doToggleShowInherited:") || action == QLatin1String("doToggleShowInheritedElements:")) {
        check(mShowInheritedElements);
        return true;
    }
    if (action == QLatin1String("doToggleShowInheritedProperties:")) {
        check(mShowInheritedProperties);
        return true;
    }
    if (action == QLatin1String("doToggleShowExtraDocumentation:")) {
        check(mShowExtraDocumentation);
        return true;
    }
    if (action == QLatin1String("doToggleShowAECodes:") || action == QLatin1String("doToggleChevronSyntax:")) {
        check(mShowAECodes);
        return true;
    }
    if (action == QLatin1String("doGoForward:"))
        return !mForwardList.isEmpty();
    if (action == QLatin1String("doGoBackward:"))
        return !mBackwardList.isEmpty();
    if (action == QLatin1String("doSmallerText:"))
        return mHTMLView && mHTMLView->canMakeTextSmaller();
    if (action == QLatin1String("doLargerText:"))
        return mHTMLView && mHTMLView->canMakeTextLarger();
    return QVXDirector::validateMenuItem(item);
}

#include "moc_DictionaryViewer.cpp"
