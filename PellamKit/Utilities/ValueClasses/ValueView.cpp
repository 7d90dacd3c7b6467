/*
 * Shows one scripting value, held either as an Apple event descriptor or as a script value ID, on
 * one of five stacked pages: text, picture, file, outline or placard. A setter stores the value
 * and its component, then the display methods choose a form from the desired mode and the value's
 * type, pick the page and fill the type line. A change of mode or of pretty printing runs the same
 * path again on the stored value. The menu commands ask first which page is up and then which
 * value is stored, so page and value have to stay in step. The display path runs under the
 * scripting lock, and outline rows may refer to the stored value, which ties the order in which
 * rows and value are replaced.
 */
#include "ValueView.h"

#include "PrettyPrint.h"
#include "ValueText.h"
#include "AppKit/TextResources.h"

#include "BrowserBeep.h"
#include "BrowserView.h"
#include "CBrowserAEDescItem.h"
#include "CBrowserOSAIDItem.h"
#include "TypeDefinition.h"

#include "dictionary/DictionaryThread.h"
#include "dictionary/SDEFDataTypeEntries.h"
#include "languages/ApplicationModel.h"
#include "languages/COSAComponent.h"
#include "services/AttributedString.h"
#include "services/DisplayText.h"
#include "services/ErrorAlert.h"
#include "services/EventSourceTexts.h"
#include "services/ObjectSpecifiers.h"
#include "services/OSALock.h"
#include "services/StyledTextConversion.h"
#include "QVXTextEditor/QVXTextView.h"
#include "Views/SmallViews/QVXPlacardView.h"

#include "MacToolboxLib/IconCache.h"
#include "MacToolboxLib/MessageTemplates.h"
#include "Processes/UniformTypes.h"

#include "AppKit/DocumentController.h"
#include "AppKit/MainMenu.h"
#include "AppleEvents/AEPrinting.h"
#include "CarbonCore/MacMemory.h"
#include "Files/FileHelpers.h"
#include "Files/HFSPaths.h"
#include "Foundation/Bundle.h"
#include "Foundation/CaughtFailure.h"
#include "Foundation/NotificationCenter.h"
#include "OSA/OSA.h"
#include "Processes/LaunchServices.h"
#include "Processes/Processes.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDebug>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include "ValueViewer.h"
#include <functional>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "CocoaAdditions/QVXBundleAdditions.h"
#include "Foundation/SystemLog.h"
#include "PdfPageRenderer.h"

namespace {

constexpr DescType typeScript = FOUR_CHAR_CODE("scpt");

ValueView::SpecifierRowMaker& SpecifierRows()
{
    // A function-local static is built on first use, so a maker can be registered from another
    // file's start-up code without depending on the order of static set-up. It starts empty, and
    // both display methods that use it test it before the call.
    static ValueView::SpecifierRowMaker maker;
    return maker;
}

// A row of the explorer (its values are fetched by the dictionary's worker): a plain value
// never takes it over.
bool IsLiveObjectRow(CBrowserAbstractItem* row)
{
    // A null row gives a null cast, so an empty outline counts as not live and callers need no
    // test of their own.
    return dynamic_cast<DictionaryWorkItem*>(row) != nullptr;
}

// Mode flag for descriptors that are printed, shown in the outline or searched for their target
// application. Where just a type or a list count is wanted, the code passes mode 0 instead.
constexpr long kFullyQualifyDescriptors = 0x00080000;
// The error displayOSAID looks for when it asks a script for its source: it leads to the run-only
// placard, while other errors lead to the general "can't display" one.
constexpr long kNoSourceError = -1756;
const QString kTable = QStringLiteral("PellamKit");

// These names are set as the object names of the page widgets. selectPage finds a page by them and
// currentPage gives them back, so a new page needs its own name set in setupView before it can be
// shown or recognised.
const QString kTextPage = QStringLiteral("text");
const QString kPicturePage = QStringLiteral("picture");
const QString kFilePage = QStringLiteral("filespec");
const QString kBrowserPage = QStringLiteral("browser");
const QString kPlacardPage = QStringLiteral("placard");

// Without a main bundle the built-in English fallback is used, so the view can be built outside an
// application bundle too.
QString Localized(const char* key, const QString& fallback)
{
    const auto bundle = Foundation::Bundle::MainBundle();
    return bundle ? bundle->LocalizedString(QString::fromLatin1(key), fallback, kTable) : fallback;
}

// Only a 'null' descriptor is no value. An empty text carries no data bytes, yet it is a value
// like any other: "" is shown, not the empty placard.
bool IsPresent(const CAEDescReader& desc)
{
    return desc.GetType() != typeNull;
}

// A record may carry its own class as its descriptor type, and a comparison with typeAERecord
// misses it; AECheckIsRecord looks at the structure instead. The handle test comes first so that a
// descriptor without data is answered here and not passed on.
bool IsRecord(const AEDesc& desc)
{
    return desc.dataHandle != nullptr && AECheckIsRecord(&desc);
}

// Four-character codes compare exactly, so the upper- and lower-case spellings are listed
// separately. PICT belongs here although displayPicture has no decoder for it and passes it on to
// the text form.
bool IsPictureType(DescType type)
{
    static const DescType kTypes[] = {FOUR_CHAR_CODE("PICT"), FOUR_CHAR_CODE("JPEG"), FOUR_CHAR_CODE("jpeg"), FOUR_CHAR_CODE("PDF "), FOUR_CHAR_CODE("pdf "), FOUR_CHAR_CODE("GIF "), FOUR_CHAR_CODE("gif "),
                                      FOUR_CHAR_CODE("PNG "), FOUR_CHAR_CODE("png "), FOUR_CHAR_CODE("TIFF"), FOUR_CHAR_CODE("tiff")};
    return std::find(std::begin(kTypes), std::end(kTypes), type) != std::end(kTypes);
}

// A temporary script value made of a descriptor in a component.
void CoerceToScriptValue(const AEDesc& desc, ComponentInstance component, COSAID& out)
{
    // The component is set before the ID is taken over, because a script value ID has a meaning
    // just within the component that made it. If the coercion fails, the exception leaves before
    // Aquire and `out` holds no ID.
    out.SetComponent(component);
    OSAID id = kOSANullScript;
    ::FailOSErr(OSACoerceFromDesc(component, &desc, kOSAModeNull, &id));
    out.Aquire(id);
}

// The print form of a descriptor as text; print-form bytes are Mac OS Roman.
QString PrintText(const CAEDescReader& desc, bool prettyPrint)
{
    // AEPrintDescToHandle allocates this handle and leaves it to the caller, so PrintText has to
    // dispose of it on both ways out.
    Handle printed = nullptr;
    ::FailOSErr(AEPrintDescToHandle(&desc, &printed));
    QString text;
    // Both the layout and the conversion to QString can throw. The handle is freed and the
    // exception passed on, so the display method above can still choose its fallback.
    try {
        // Pretty printing rewrites the bytes inside the handle, so it must come before they are
        // decoded into `text`.
        if (prettyPrint)
            PrettyPrintStyledText(printed, nullptr, 0);
        text = RomanHandleText(printed);
    } catch (...) {
        DisposeHandle(printed);
        throw;
    }
    DisposeHandle(printed);
    return text;
}

// The record's own class as a 'pcls' field, for a record of a class of its own.
void CoerceToClassRecord(const CAEDescReader& desc, CAEDesc& out)
{
    // An empty plain record is a valid value without data and goes on; a descriptor of another
    // type without data is turned away as a failed coercion. The error is thrown as a long, the
    // type that the catch clauses of this file look for.
    if (!desc.HasData() && desc.GetType() != typeAERecord)
        throw long(errAECoercionFail);
    ::FailOSErr(AECoerceDesc(&desc, typeAERecord, &out));
    // Coercion to typeAERecord drops the record's own type. A 'docu' record without a pClass field
    // therefore gets one holding 'docu', while a record that already has the field keeps what it
    // says. Both callers come here with a type other than typeAERecord, so the plain record type
    // is not written as a class.
    DescType type = 0;
    Size size = 0;
    if (AESizeOfParam(&out, pClass, &type, &size) != noErr) {
        CAEDesc classType;
        const DescType own = desc.GetType();
        ::FailOSErr(AECreateDesc(typeType, &own, sizeof own, &classType));
        ::FailOSErr(AEPutParamDesc(&out, pClass, &classType));
    }
}

// Decodes image bytes under two limits, one on the side length and one on the memory the reader
// may allocate. False means "show it some other way": displayPicture then falls back on the text
// form.
bool ReadImage(const QByteArray& bytes, QImage& image)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(ValueView::kMaximumImageMegabytes);
    // The size is read from the header before the pixels are decoded, so an image with too long a
    // side is refused at little cost. Some formats do not tell their size in advance; the size is
    // then invalid, the side test is passed over and the allocation limit alone holds.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > ValueView::kMaximumImageSide || size.height() > ValueView::kMaximumImageSide))
        return false;
    return reader.read(&image) && !image.isNull();
}

// The PDF renderer, loaded when the first PDF value is shown; null, with the reason logged once,
// when it is not installed.
const ValuePdf::Module* PdfRenderer()
{
    // The lambda runs once, at the first call, and its result is kept even when it is null. A
    // renderer installed while the program runs is therefore not noticed until the next start.
    static const ValuePdf::Module* const renderer = []() -> const ValuePdf::Module* {
        QString error;
        const auto* module = QVX::LoadBuiltInModule<ValuePdf::Module>(
            QString::fromLatin1(ValuePdf::ModuleName), ValuePdf::ModuleSymbol, ValuePdf::InterfaceVersion, &error);
        if (module)
            return module;
        Foundation::SystemLog("PDF values are shown as text: %s", qPrintable(error));
        return nullptr;
    }();
    return renderer;
}

bool RenderFirstPdfPage(const QByteArray& bytes, QImage& image)
{
    // A missing renderer and a page that cannot be rendered give the same false, so the caller has
    // one fallback for both.
    const ValuePdf::Module* renderer = PdfRenderer();
    return renderer && renderer->renderFirstPage(bytes, QSize(2000, 2000), image);
}

// The value as a descriptor; false when the component cannot make one of it (a list or record
// nested deeper than its conversions go), leaving `desc` empty. Other failures are thrown.
bool TryGetDescriptor(const COSAIDReader& value, CAEDesc& desc, long mode)
{
    try {
        value.Get(desc, typeWildCard, mode);
        return true;
    } catch (long error) {
        // These three errors stand for a value that the component cannot turn into a descriptor.
        // They become false, so callers can show the source form or leave out a list count; other
        // errors go on to the display method's own catch clause.
        constexpr long kStackOverflow = -2706;
        if (error != errAECoercionFail && error != errAECorruptData && error != kStackOverflow)
            throw;
        desc.Free();
        return false;
    }
}

}  // namespace

// --- Type line ------------------------------------------------------------------------------------------

ValueTypeLine::ValueTypeLine(QWidget* parent) : QWidget(parent)
{
    // An ignored horizontal policy lets the line shrink below its text, so a long type name cannot
    // force the pane wider. The text is cut with an ellipsis in paintEvent instead.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    QFont small = font();
    // One point below the inherited size, but at least 8: 13 becomes 12 and 8.5 becomes 8. A font
    // set in pixels reports a point size of -1, which the lower bound also turns into 8.
    small.setPointSizeF(std::max<qreal>(8, small.pointSizeF() - 1));
    setFont(small);
}

void ValueTypeLine::setLine(const QImage& image, const QString& text)
{
    mImage = image;
    mText = text;
    // The tool tip holds the whole text, since the painted line may be elided.
    setToolTip(AppKit::PlainToolTip(text));
    update();
}

QSize ValueTypeLine::sizeHint() const
{
    // The height leaves room for the 14-pixel image even with a small font: a font height of 11
    // gives 13, which is raised to 16. The width counts for little, because the size policy
    // ignores it.
    return {120, std::max(16, fontMetrics().height() + 2)};
}

void ValueTypeLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    int x = 0;
    if (!mImage.isNull()) {
        const QRect target(0, (height() - 14) / 2, 14, 14);
        painter.drawImage(target, mImage.scaled(14, 14, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        x = 14;
    }
    // Behind an image, a leading space serves as the gap, so the gap grows and shrinks with the
    // font.
    const QString text = mImage.isNull() ? mText : QLatin1Char(' ') + mText;
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect area(x, 0, width() - x, height());
    painter.drawText(area, Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(text, Qt::ElideRight, area.width()));
}

// --- Set-up ---------------------------------------------------------------------------------------------

void ValueView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitTypeLine();
}

void ValueView::fitTypeLine()
{
    auto* strip = qobject_cast<QGridLayout*>(mControlStrip->layout());
    if (!strip)
        return;
    // The controls beside the type line keep their size; a pane too narrow to leave the line
    // room beside them gives it a row of its own below them.
    const QMargins margins = strip->contentsMargins();
    // Four columns have three gaps between them. With the margins of 4 on both sides and the
    // spacing of 6 from setupView, the sum starts at 4 + 4 + 18 = 26 before the widths of the
    // controls are added.
    int controls = margins.left() + margins.right() + 3 * strip->horizontalSpacing();
    // The mode switch's box is not kept as a member, so it is reached as the parent of its first
    // button. The size hints are used, not the present widths, so the result does not depend on
    // how the strip is laid out at the moment.
    for (QWidget* control : {static_cast<QWidget*>(mActionButton), mDesiredViewView->button(0)->parentWidget(),
                             static_cast<QWidget*>(mPrettyPrintView)})
        controls += control->sizeHint().width();
    const bool ownRow = width() - controls < kNarrowestTypeLine;
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    strip->getItemPosition(strip->indexOf(mTypeView), &row, &column, &rowSpan, &columnSpan);
    // Row 1 means that the line already has a row of its own. When the wanted and the present
    // place agree nothing is moved, which keeps a resize from rebuilding the layout at each step.
    if (ownRow == (row == 1))
        return;
    // The line is taken out before it is put back, so the grid does not hold two entries for one
    // widget. Its own row spans the four columns; otherwise it returns to column 2, the one that
    // stretches.
    strip->removeWidget(mTypeView);
    if (ownRow)
        strip->addWidget(mTypeView, 1, 0, 1, 4);
    else
        strip->addWidget(mTypeView, 0, 2);
}

ValueView::ValueView(QWidget* parent) : QWidget(parent)
{
    setupView();
}

ValueView::~ValueView()
{
    // The observers registered in setupView capture `this`, so they go before the rest is torn
    // down; a preference notice could otherwise reach a half-destroyed view.
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
    // disposeOwnedOSAID throws when the component reports an error, and an exception must not
    // leave a destructor, so a failure is logged here and goes no further.
    try {
        SOSAThreadLocker scripting;
        disposeOwnedOSAID();
        // The outline's rows may refer to the value: they go first.
        if (mBrowserView)
            mBrowserView->setRootItem(nullptr);
    } catch (...) {
        Foundation::LogCaughtFailure(QStringLiteral("The value view's script value was not disposed of"));
    }
}

QString ValueView::emptyString() const
{
    return Localized("EmptyValue", QStringLiteral("No value"));
}

void ValueView::setupView()
{
    // A second run would build a second set of controls and register the observers twice.
    if (mSetUp)
        return;
    mSetUp = true;
    // The view can take the focus itself. noResponderAvailable relies on this when the current
    // page has nothing that accepts it.
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    // The strip: action button, mode switch, type line, pretty-print check box.
    mControlStrip = new QWidget(this);
    auto* strip = new QGridLayout(mControlStrip);
    strip->setContentsMargins(4, 2, 4, 0);
    strip->setHorizontalSpacing(6);
    strip->setVerticalSpacing(2);
    mActionButton = new QToolButton(mControlStrip);
    mActionButton->setObjectName(QStringLiteral("actionButton"));
    mActionButton->setText(QStringLiteral("\u2699"));
    mActionButton->setPopupMode(QToolButton::InstantPopup);
    QFont menuFont = mActionButton->font();
    menuFont.setPointSize(10);
    mActionButton->setFont(menuFont);
    mActionMenu = new QMenu(this);
    // The items are validated just before the menu opens, so titles, check marks and enabled
    // states follow the value and page of that moment.
    connect(mActionMenu, &QMenu::aboutToShow, this, [this] { AppKit::MainMenu::validateMenu(mActionMenu); });
    mActionButton->setMenu(mActionMenu);
    strip->addWidget(mActionButton, 0, 0);

    mDesiredViewView = new QButtonGroup(this);
    mDesiredViewView->setExclusive(true);
    const struct {
        const char* key;
        const char* fallback;
        const char* tipKey;
        const char* tip;
    } modes[] = {{"Best", "Best", "BestToolTip", "Show the value in its best form"},
                 {"Source", "Source", "SourceToolTip", "Show the value as script source"},
                 {"AEPrint", "AEPrint", "AEPrintToolTip", "Show the value as Apple Event print text"}};
    auto* switchBox = new QWidget(mControlStrip);
    auto* switchLayout = new QHBoxLayout(switchBox);
    switchLayout->setContentsMargins(0, 0, 0, 0);
    switchLayout->setSpacing(0);
    // The index becomes the button's ID, and IDs are used directly as modes: doChangeDesiredView
    // passes the checked ID to setDesiredView. The order of the table must therefore stay Best,
    // Source, AEPrint, in line with the mode constants.
    for (int i = 0; i < 3; ++i) {
        auto* button = new QToolButton(switchBox);
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setText(Localized(modes[i].key, QString::fromLatin1(modes[i].fallback)));
        button->setToolTip(Localized(modes[i].tipKey, QString::fromLatin1(modes[i].tip)));
        button->setFont(menuFont);
        button->setObjectName(QStringLiteral("mode%1").arg(i));
        mDesiredViewView->addButton(button, i);
        switchLayout->addWidget(button);
    }
    mDesiredViewView->button(mDesiredView)->setChecked(true);
    // idClicked comes from a click and not from setChecked, so setDesiredView can move the check
    // mark to another button without being called again through this connection.
    connect(mDesiredViewView, &QButtonGroup::idClicked, this, [this](int) { doChangeDesiredView(mDesiredViewView); });
    strip->addWidget(switchBox, 0, 1);

    mTypeView = new ValueTypeLine(mControlStrip);
    strip->addWidget(mTypeView, 0, 2);
    strip->setColumnStretch(2, 1);
    mPrettyPrintView = new QCheckBox(Localized("PrettyPrint", QStringLiteral("Pretty Print")), mControlStrip);
    mPrettyPrintView->setFont(menuFont);
    mPrettyPrintView->setChecked(true);
    mPrettyPrintView->setEnabled(false);
    // As with the mode switch, `clicked` is not sent by setChecked, so setPrettyPrint can bring
    // the box up to date from code without a loop.
    connect(mPrettyPrintView, &QCheckBox::clicked, this, [this](bool on) { setPrettyPrint(on); });
    strip->addWidget(mPrettyPrintView, 0, 3);
    layout->addWidget(mControlStrip);

    // The pages.
    mTabsView = new QStackedWidget(this);
    mTextView = new QVXTextView(mTabsView);
    mTextView->setObjectName(kTextPage);
    mTextView->setReadOnly(true);
    mTextView->setWrapLines(true);
    mTabsView->addWidget(mTextView);

    mPictureScroll = new QScrollArea(mTabsView);
    mPictureScroll->setObjectName(kPicturePage);
    mPictureScroll->setAlignment(Qt::AlignCenter);
    // The label has no parent yet; setWidget below hands it to the scroll area, which owns it from
    // then on.
    mPictureView = new QLabel;
    mPictureView->setAlignment(Qt::AlignCenter);
    mPictureScroll->setWidget(mPictureView);
    // The label grows with the area, so a small picture is centred in the whole pane, while one
    // larger than the pane scrolls.
    mPictureScroll->setWidgetResizable(true);
    mTabsView->addWidget(mPictureScroll);

    auto* filePage = new QWidget(mTabsView);
    filePage->setObjectName(kFilePage);
    auto* fileLayout = new QHBoxLayout(filePage);
    mFSIconView = new QLabel(filePage);
    mFSIconView->setFixedSize(36, 36);
    fileLayout->addWidget(mFSIconView, 0, Qt::AlignTop);
    auto* pathBox = new QVBoxLayout;
    mFSPathTabsView = new QTabBar(filePage);
    mFSPathTabsView->addTab(Localized("HFSPath", QStringLiteral("HFS Path")));
    mFSPathTabsView->addTab(Localized("POSIXPath", QStringLiteral("POSIX Path")));
    mFSPathTabsView->addTab(Localized("FinderReference", QStringLiteral("Finder Reference")));
    mFSPathTabsView->setDrawBase(true);
    // Connected after the tabs are added, because adding the first tab already changes the current
    // index, and mFSPathView does not exist yet at that point. A change made while another page is
    // up is kept by the tab bar and used when displayFile next asks for pathFormat.
    connect(mFSPathTabsView, &QTabBar::currentChanged, this, [this](int index) {
        if (showingFileSpec())
            showPath(mFileSpec, index);
    });
    pathBox->addWidget(mFSPathTabsView);
    mFSPathView = new QLabel(filePage);
    mFSPathView->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Paths may contain characters such as < and &. As plain text they are shown as they are and
    // not read as markup.
    mFSPathView->setTextFormat(Qt::PlainText);
    mFSPathView->setWordWrap(true);
    mFSPathView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    pathBox->addWidget(mFSPathView, 1);
    fileLayout->addLayout(pathBox, 1);
    mTabsView->addWidget(filePage);

    mBrowserView = new BrowserView(mTabsView);
    mBrowserView->setObjectName(kBrowserPage);
    mBrowserView->setShowsRootItem(false);
    mBrowserView->setEditable(mEditable);
    // An edit in the outline changes this view's copy of the value; giveEditToOwner carries the
    // whole edited value back to the row it came from.
    connect(mBrowserView, &BrowserView::itemValueSet, this, &ValueView::giveEditToOwner);
    mTabsView->addWidget(mBrowserView);

    mPlacardView = new QVXPlacardView(mTabsView);
    mPlacardView->setObjectName(kPlacardPage);
    mPlacardView->setTextColor(Qt::gray);
    QFont placardFont = font();
    placardFont.setPointSize(16);
    mPlacardView->setTextFont(placardFont);
    mTabsView->addWidget(mPlacardView);
    layout->addWidget(mTabsView, 1);

    // The action menu.
    const struct {
        const char* key;
        const char* fallback;
        // validateMenuItem compares actions with these same strings, colon included. An item
        // renamed here but not there falls through to its last line and is then enabled without a
        // check.
        const char* action;
    } items[] = {{"BestView", "Best", "doShowBestView:"},
                 {"SourceView", "Source", "doShowSourceView:"},
                 {"AEPrintView", "AEPrint", "doShowAEPrintView:"},
                 {nullptr, nullptr, nullptr},
                 {"PrettyPrint", "Pretty Print", "doTogglePrettyPrint:"},
                 {"WrapLines", "Wrap Lines", "doToggleWrapLines:"},
                 {"ShowSpaces", "Show Spaces", "doToggleShowSpaces:"},
                 {"ShowTabStops", "Show Tab Stops", "doToggleShowTabStops:"},
                 {"ShowInvisibles", "Show Invisibles", "doToggleShowInvisibles:"},
                 {nullptr, nullptr, nullptr},
                 {"ShowDefinition", "Show Definition", "doShowDefinition:"},
                 {"RevealInFinder", "Show in File Manager", "doRevealInFinder:"},
                 {"Open", "Open", "doOpenExternally:"}};
    for (const auto& item : items) {
        // An entry without a key stands for a separator.
        if (!item.key)
            mActionMenu->addSeparator();
        else
            addActionMenuItem(Localized(item.key, QString::fromLatin1(item.fallback)), QString::fromLatin1(item.action), this);
    }

    // The formatting preferences show the value again.
    Foundation::NotificationCenter& center = Foundation::NotificationCenter::defaultCenter();
    for (const char* name : {"kPrefResultColorChanged", "kPrefAppleScriptFormattingChanged",
                             "kPrefJavaScriptFormattingChanged", "kPrefBrowserFontChanged"})
        center.addObserver(this, QString::fromLatin1(name), nullptr,
                           [this](const Foundation::Notification&) { appleScriptFormattingDidChange(); });

    // Comes last because the placard needs the type line, the check box and the pages built above.
    makeEmptyView();
}

void ValueView::addActionMenuItem(const QString& title, const QString& action, QObject* target)
{
    auto* item = new AppKit::MenuItem(title, action, {}, mActionMenu);
    item->setTarget(target);
    mActionMenu->addAction(item);
}

void ValueView::mousePressEvent(QMouseEvent* event)
{
    // Clicks on the background are swallowed.
    event->accept();
}

// --- Pages ---------------------------------------------------------------------------------------------

QString ValueView::currentPage() const
{
    // An empty name, from a stack without pages, equals none of the page names, so the showing…
    // tests answer false.
    return mTabsView->currentWidget() ? mTabsView->currentWidget()->objectName() : QString();
}

bool ValueView::showingText() const
{
    return currentPage() == kTextPage;
}

bool ValueView::showingBrowser() const
{
    return currentPage() == kBrowserPage;
}

bool ValueView::showingFileSpec() const
{
    return currentPage() == kFilePage;
}

void ValueView::selectPage(const QString& name)
{
    // The search stays at the stack's direct children, which are the pages, so a widget deeper
    // inside a page cannot be taken for one. An unknown name leaves the current page as it is.
    if (QWidget* page = mTabsView->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly))
        mTabsView->setCurrentWidget(page);
}

QString ValueView::placardText() const
{
    return mPlacardView->string();
}

QString ValueView::typeLineText() const
{
    return mTypeView->text();
}

bool ValueView::typeLineHasImage() const
{
    return mTypeView->hasImage();
}

QString ValueView::displayedText() const
{
    return mTextView->string();
}

QImage ValueView::displayedPicture() const
{
    return mPicture;
}

QString ValueView::displayedPath() const
{
    return mFSPathView->text();
}

int ValueView::pathFormat() const
{
    return mFSPathTabsView->currentIndex();
}

void ValueView::setPathFormat(int format)
{
    // An index outside the tabs is ignored, so restoreState can pass on a saved number unchecked.
    // A real change goes through the tab bar's signal, which rewrites the path if the file page is
    // up.
    if (format >= 0 && format < mFSPathTabsView->count())
        mFSPathTabsView->setCurrentIndex(format);
}

QAbstractButton* ValueView::modeButton(int mode) const
{
    return mDesiredViewView->button(mode);
}

void ValueView::showPlacard(const QString& text)
{
    // The make…View placards below end here. The type line is cleared and pretty printing switched
    // off so that neither goes on describing the value shown before.
    mTypeView->clear();
    setPrettyPrintEnabled(false);
    mPlacardView->setString(text);
    selectPage(kPlacardPage);
}

void ValueView::makeEmptyView()
{
    showPlacard(emptyString());
}

void ValueView::makeUndefinedView()
{
    showPlacard(Localized("Undefined", QStringLiteral("Undefined")));
}

void ValueView::makeMissingValueView()
{
    showPlacard(Localized("MissingValue", QStringLiteral("Missing Value")));
}

void ValueView::makeRunOnlyScriptView()
{
    showPlacard(Localized("RunOnlyScript", QStringLiteral("Run-only script: no source")));
}

void ValueView::makeCannotDisplayView()
{
    showPlacard(Localized("CannotDisplayValue", QStringLiteral("Can\u2019t display this value")));
}

void ValueView::setEditable(bool editable)
{
    mEditable = editable;
    // The outline's rows ask their view whether they may be edited: the rows of a locked row's
    // value are locked with it, so an edit never changes only the view's own copy.
    if (mBrowserView)
        mBrowserView->setEditable(editable);
}

void ValueView::setPrettyPrintEnabled(bool canPrettyPrint)
{
    // The flag and the check box change together: the box is what the user clicks, and the flag
    // decides in validateMenuItem whether the menu's Pretty Print item is enabled.
    mCanPrettyPrint = canPrettyPrint;
    mPrettyPrintView->setEnabled(canPrettyPrint);
}

void ValueView::setBrowserRoot(CBrowserAbstractItem* root)
{
    // Rows that are replaced may own script values, such as those given over by
    // populateBrowserOwnedOSAID, so the change is made under the scripting lock.
    SOSAThreadLocker scripting;
    mBrowserView->setRootItem(root);
}

void ValueView::setSpecifierRowMaker(SpecifierRowMaker maker)
{
    // One maker serves every value view of the program. A new one affects rows made from then on;
    // rows already in an outline stay as they are.
    SpecifierRows() = std::move(maker);
}

// --- Values --------------------------------------------------------------------------------------------

bool ValueView::HasDesc() const
{
    return IsPresent(mAEDescValue);
}

void ValueView::disposeOwnedOSAID()
{
    // An ID that the view does not own is neither disposed of nor cleared here. The callers that
    // go on using the view put a new ID or the null one in its place.
    if (mOwnsOSAID && HasOSAID()) {
        // The status is kept until the ID has been cleared. If the failure were thrown first,
        // mOSAIDValue would still hold the ID and the next call would dispose of it a second time.
        const OSErr status = OSADispose(mOSAIDValue.GetComponent(), mOSAIDValue.GetOSAID());
        mOSAIDValue.SetOSAID(nullptr, kOSANullScript);
        ::FailOSErr(status);
    }
    mOwnsOSAID = false;
}

void ValueView::setAEDescValue(const CAEDescReader& value, const COSAComponent& component)
{
    // Replaces whatever the view held by a descriptor. A root that is already a descriptor row is
    // kept, because the populate methods can give that row the new value in place. Failures end on
    // the "can't display" placard, so the caller gets no exception.
    try {
        {
            SOSAThreadLocker scripting;
            disposeOwnedOSAID();
        }
        mOSAIDValue.SetOSAID(nullptr, kOSANullScript);
        // The outline's rows may still refer to the old descriptor: they go before it does.
        if (!IsPresent(value) || value.dataHandle != mAEDescValue.dataHandle)
            if (mBrowserView->rootItem() && !CBrowserValueItem::ValueRowOf(mBrowserView->rootItem(), BrowserValueSource::Descriptor))
                setBrowserRoot(nullptr);
        // The type and the handle are copied, not the data behind the handle. That data has to
        // stay alive for as long as the view shows the value.
        static_cast<AEDesc&>(mAEDescValue) = static_cast<const AEDesc&>(value);
        // The component is set before the value is displayed, because the conversions and the type
        // names on that path go through mComponent.
        useComponent(component.GetComponent());
        displayAEDesc(mAEDescValue);
        // When the value ended on another page the outline is not needed, so its rows go at once
        // and do not keep referring to a value that is replaced later.
        if (!showingBrowser())
            setBrowserRoot(nullptr);
    } catch (...) {
        qWarning("-[ValueView setOSAIDValue]: unexpected C++ exception");
        makeCannotDisplayView();
    }
}

void ValueView::setOSAIDValue(const COSAIDReader& value, bool ownsData)
{
    try {
        // The lock is held over the whole change, and displayOSAID takes it again inside. It must
        // therefore stay a lock that one thread can take more than once.
        SOSAThreadLocker scripting;
        static_cast<AEDesc&>(mAEDescValue) = AEDesc{typeNull, nullptr};
        // The same ID in the same component may be set again, for instance to redisplay it after a
        // change. It must not be disposed of then, since it is the very value about to be shown.
        if (!(value.GetOSAID() == mOSAIDValue.GetOSAID() && value.GetComponent() == mOSAIDValue.GetComponent()))
            disposeOwnedOSAID();
        useComponent(value.GetComponent());
        mOSAIDValue.SetOSAID(value.GetComponent(), value.GetOSAID());
        // With ownsData the view disposes of the ID when another value replaces it, on clear and
        // in the destructor. Without it, the caller has to keep the ID alive while it is shown.
        mOwnsOSAID = ownsData;
        displayOSAID(mOSAIDValue);
        if (!showingBrowser())
            mBrowserView->setRootItem(nullptr);
    } catch (...) {
        qWarning("-[ValueView setOSAIDValue]: unexpected C++ exception");
        makeCannotDisplayView();
    }
}

void ValueView::clear()
{
    // The order goes from the display inwards: the placard hides the outline, the rows go, and
    // then the descriptor and the script value they may refer to. The component comes last, since
    // disposing of the ID still needs it.
    makeEmptyView();
    setBrowserRoot(nullptr);
    static_cast<AEDesc&>(mAEDescValue) = AEDesc{typeNull, nullptr};
    {
        SOSAThreadLocker scripting;
        disposeOwnedOSAID();
    }
    mOSAIDValue.SetOSAID(nullptr, kOSANullScript);
    // The outline was given a plain pointer to the object that mComponent owns, so it has to let
    // go of it before the reset destroys that object.
    mBrowserView->setOSAComponent(nullptr);
    mComponent.reset();
}

void ValueView::useComponent(ComponentInstance instance)
{
    // An unchanged instance keeps its COSAComponent, so the pointer that the outline holds stays
    // valid and no new wrapper is made for each value.
    if (mComponent && mComponent->GetComponent() == instance)
        return;
    // The outline's rows display with the view's component: they move to the new one with it.
    mComponent = std::make_unique<COSAComponent>(instance);
    mBrowserView->setOSAComponent(mComponent.get());
}

// --- Context -------------------------------------------------------------------------------------------

void ValueView::setOwner(CBrowserAbstractItem* owner)
{
    // The owner is the row whose value this view shows, and giveEditToOwner writes edits back to
    // it. The outline borrows the row's title and controller; a row that is in no view yet has no
    // controller to give.
    mOwner = owner;
    if (owner) {
        mBrowserView->setTitle(QString::fromStdU16String(owner->GetViewerTitle()));
        mBrowserView->setOwnerController(owner->GetView() ? owner->GetView()->ownerController() : nullptr);
    } else {
        mBrowserView->setTitle({});
        mBrowserView->setOwnerController(nullptr);
    }
}

void ValueView::giveEditToOwner()
{
    // The outline shows a copy of the owner's value: the owner takes the edited whole as the
    // value the user set, writes it where it lives (a paused script's variable) as an edit in
    // its own outline does, and every view of it, this one too, shows it from there.
    CBrowserAbstractItem* owner = mOwner;
    BrowserView* ownerView = owner ? owner->GetView() : nullptr;
    CBrowserAbstractItem* root = mBrowserView->rootItem();
    const CBrowserValueItem* shown = root ? root->AsValueRow() : nullptr;
    // Nothing is handed back without an owner in a view, without a plain value row at the root,
    // for an explorer row, or when the view is locked. The edit then stays within this outline.
    if (!ownerView || !shown || IsLiveObjectRow(root) || !mEditable)
        return;
    try {
        SOSAThreadLocker scripting;
        CAEDesc value;
        {
            // The row's mutex is held just while its value is read. The inner block ends before
            // setItemValue, so the owner's view is not called with this row still locked.
            ItemLock lock(root->GetMutex());
            // A script value is turned into a new descriptor, which `value` takes over. A
            // descriptor is copied, so the owner gets data of its own and does not share the
            // row's.
            if (shown->IsScriptValue()) {
                CAEDesc made(shown->GetValueID());
                value.Aquire(made);
            } else {
                value.Copy(&shown->GetValueDesc());
            }
        }
        ownerView->setItemValue(owner, value);
    } catch (long error) {
        ShowErrorAlert(Localized("ExpressionError", QStringLiteral("The value could not be set")), error, window());
    }
}

void ValueView::setModel(ValueViewDocument* document)
{
    // setOwner sets the outline's controller too, so whichever of the two is called last decides
    // it.
    mModel = document;
    mBrowserView->setOwnerController(document ? document->ownerController() : nullptr);
}

QObject* ValueView::ownerController() const
{
    return mBrowserView->ownerController();
}

void ValueView::setItemStateMap(CBrowserItemStateMap* map, const QString& path)
{
    mBrowserView->setItemStateMap(map, path);
}

void ValueView::controllerNameChanged()
{
    if (!showingBrowser() || !mBrowserView->rootItem())
        return;
    // Every open viewer window of the rows takes the new name.
    std::function<void(CBrowserAbstractItem*)> tell = [&](CBrowserAbstractItem* row) {
        if (auto viewer = row->GetViewer())
            viewer->controllerNameChanged();
        // Being a std::function is what lets the lambda call itself here. The walk goes on below a
        // row without a viewer, since one of its children may have a window open.
        for (CBrowserAbstractItem* child : row->GetSubItems())
            tell(child);
    };
    SOSAThreadLocker scripting;
    tell(mBrowserView->rootItem());
}

// --- Modes and options -----------------------------------------------------------------------------------

void ValueView::displayAgain()
{
    // The setters leave at most one of the two values in place, so the order of the tests does not
    // hide anything. With neither set, the page stays as it is.
    if (HasOSAID())
        displayOSAID(mOSAIDValue);
    else if (HasDesc())
        displayAEDesc(mAEDescValue);
}

void ValueView::setDesiredView(int mode)
{
    if (mode == mDesiredView)
        return;
    // The focus is noted before the display changes, because hiding the old page takes the focus
    // away from a widget inside it and the question could not be answered afterwards.
    QWidget* focus = window() ? window()->focusWidget() : nullptr;
    const bool focusInside = focus && (focus == this || isAncestorOf(focus));
    QWidget* page = mTabsView->currentWidget();
    mDesiredView = mode;
    if (QAbstractButton* button = mDesiredViewView->button(mode))
        button->setChecked(true);
    displayAgain();
    // The focus follows to the new page if it was inside this view. Otherwise a mode change made
    // from elsewhere would pull it away from where the user is typing.
    if (mTabsView->currentWidget() != page && focusInside)
        makeKeyView();
}

void ValueView::setPrettyPrint(bool pretty)
{
    if (pretty == mPrettyPrint)
        return;
    mPrettyPrint = pretty;
    mPrettyPrintView->setChecked(pretty);
    // The value is displayed from its stored form again, because the text view holds text that has
    // already been laid out and cannot be turned back.
    displayAgain();
}

void ValueView::appleScriptFormattingDidChange()
{
    // The outline, the pictures and the placards do not use the formatting preferences through
    // this path, so they are left alone.
    if (!showingText() && !showingFileSpec())
        return;
    const int mode = mDesiredView;
    // -1 is none of the modes, so it gets past the "same mode" test in setDesiredView. With mode
    // 1, for example, the field goes to -1, the call compares 1 with -1, finds a change and shows
    // the value again in mode 1.
    mDesiredView = -1;
    setDesiredView(mode);
}

TextDisplayOptions ValueView::displayOptions() const
{
    TextDisplayOptions options = mTextView->displayOptions();
    // Pretty printing belongs to this view and the other options to the text view, so the text
    // view's own entry for it is overwritten here. setDisplayOptions splits them the same way.
    options.prettyPrint = mPrettyPrint;
    return options;
}

void ValueView::setDisplayOptions(const TextDisplayOptions& options)
{
    setPrettyPrint(options.prettyPrint);
    mTextView->setDisplayOptions(options);
}

void ValueView::setSmallControls(bool small)
{
    mTextView->setControlSize(small ? QVXTextView::SmallControlSize : QVXTextView::RegularControlSize);
    // The text view sizes itself by its control size. The picture and outline pages have no such
    // setting, so their scroll bars are fixed here, at 11 pixels or at the style's own extent.
    const int extent = small ? 11 : style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    for (QAbstractScrollArea* area : {static_cast<QAbstractScrollArea*>(mPictureScroll), static_cast<QAbstractScrollArea*>(mBrowserView)}) {
        area->verticalScrollBar()->setFixedWidth(extent);
        area->horizontalScrollBar()->setFixedHeight(extent);
    }
}

void ValueView::makeKeyView()
{
    QWidget* page = mTabsView->currentWidget();
    QWidget* key = page;
    // For a scroll area the widget inside it is asked. On the picture page that is a plain label,
    // which takes no focus, so the method ends in noResponderAvailable and the view itself gets
    // the focus.
    if (auto* area = qobject_cast<QScrollArea*>(page); area && area->widget())
        key = area->widget();
    if (key && key->focusPolicy() != Qt::NoFocus && key->isVisible()) {
        key->setFocus(Qt::OtherFocusReason);
        return;
    }
    noResponderAvailable();
}

void ValueView::noResponderAvailable()
{
    setFocus(Qt::OtherFocusReason);
}

QVariantMap ValueView::saveState() const
{
    // restoreState reads these same keys. A key changed in one place and not in the other makes
    // the saved setting silently drop out.
    return {{QStringLiteral("desiredView"), mDesiredView},
            {QStringLiteral("prettyPrint"), mPrettyPrint},
            {QStringLiteral("wrapLines"), wrapLines()},
            {QStringLiteral("showInvisibles"), showInvisibles()},
            {QStringLiteral("showSpaces"), showSpaces()},
            {QStringLiteral("showTabStops"), showTabStops()},
            {QStringLiteral("browserDividerPos"), double(mBrowserView->columnWidth(0))},
            {QStringLiteral("fsPathView"), pathFormat()}};
}

void ValueView::restoreState(const QVariantMap* state)
{
    if (!state)
        return;
    // Entries of the wrong type are left alone.
    auto flag = [&](const char* key, auto setter) {
        // A missing key gives an invalid variant, whose type is not Bool, so an old or partial
        // state keeps the present setting for it.
        const QVariant value = state->value(QString::fromLatin1(key));
        if (value.typeId() == QMetaType::Bool)
            (this->*setter)(value.toBool());
    };
    flag("prettyPrint", &ValueView::setPrettyPrint);
    flag("wrapLines", &ValueView::setWrapLines);
    flag("showInvisibles", &ValueView::setShowInvisibles);
    flag("showSpaces", &ValueView::setShowSpaces);
    flag("showTabStops", &ValueView::setShowTabStops);
    bool ok = false;
    const double width = state->value(QStringLiteral("browserDividerPos")).toDouble(&ok);
    // A width outside 20 to 9999 is ignored, so a damaged entry cannot make the first column
    // vanish or push the others out of reach: 19.5 is refused, 20 is taken.
    if (ok && width >= 20 && width < 10000)
        mBrowserView->setColumnWidth(0, int(width));
    const int format = state->value(QStringLiteral("fsPathView")).toInt(&ok);
    if (ok)
        setPathFormat(format);
    // The mode comes last, so the display it starts already uses the options and the path format
    // restored above. Numbers outside the three modes are ignored, as setDesiredView itself does
    // not check them.
    const int mode = state->value(QStringLiteral("desiredView")).toInt(&ok);
    if (ok && mode >= kBestView && mode <= kAEPrintView)
        setDesiredView(mode);
}

// --- Choosing a form -----------------------------------------------------------------------------------

void ValueView::displayAEDesc(const CAEDescReader& desc)
{
    try {
        // One entry for both the setter and displayAgain. The flag passed to the source and print
        // forms says whether pretty printing makes sense: for lists and records in both, and for
        // object specifiers in the print form, where they appear with nested fields.
        SOSAThreadLocker scripting;
        const DescType type = desc.GetType();
        if (!IsPresent(desc))
            makeEmptyView();
        else if (mDesiredView == kSourceView)
            displaySourceAEDesc(desc, type == typeAEList || type == typeAERecord || IsRecord(desc));
        else if (mDesiredView == kAEPrintView)
            displayAEPrint(desc, type == typeAEList || type == typeAERecord || type == typeObjectSpecifier || IsRecord(desc));
        else
            displayBestAEDesc(desc);
    } catch (...) {
        // A failure in a form ends on a placard here, so a value that cannot be shown does not
        // also break the mode change or option change that asked for it.
        makeCannotDisplayView();
    }
}

void ValueView::displayBestAEDesc(const CAEDescReader& desc)
{
    // The order of the tests decides where a value goes when more than one would hold. Files come
    // before text, so a descriptor that IsFile accepts gets the file page. Object specifiers come
    // before the record test, so they get their own form and not a plain outline of their fields.
    const DescType type = desc.GetType();
    if (!IsPresent(desc))
        makeEmptyView();
    else if (desc.IsMissingValue())
        makeMissingValueView();
    else if (desc.IsUndefined())
        makeUndefinedView();
    else if (desc.IsFile() || type == typeApplSignature || type == typeProcessSerialNumber)
        displayFile(desc);
    else if (desc.IsText())
        displayBestText(desc, false);
    else if (IsPictureType(type))
        displayPicture(desc);
    else if (type == typeObjectSpecifier)
        displayObjectSpecifier(desc);
    else if (type == typeAEList || type == typeAERecord || type == typeScript || IsRecord(desc))
        displayBrowserAEDesc(desc);
    else
        displayBestText(desc, false);
}

void ValueView::displayOSAID(const COSAIDReader& value)
{
    try {
        SOSAThreadLocker scripting;
        // The null ID is caught before the value is asked for its type, since there is no value
        // behind it to ask.
        if (value.GetOSAID() == kOSANullScript) {
            makeEmptyView();
            return;
        }
        const DescType type = value.GetType();
        // Scripts are handled apart, because their source may be absent. displaySourceOSAID would
        // answer that with the display form; here it is told to the user as a run-only script.
        if (type == typeScript) {
            if (mDesiredView == kSourceView) {
                try {
                    OSAAttributedString source;
                    value.GetSource(source, 0);
                    AttributedString text = ToAttributedString(source);
                    displayAttributedString(&text, false);
                    showType(type);
                } catch (long error) {
                    if (error == kNoSourceError)
                        makeRunOnlyScriptView();
                    else
                        makeCannotDisplayView();
                }
            } else if (mDesiredView == kAEPrintView) {
                CAEDesc desc;
                // Unlike the print form of other values below, there is no source form to fall
                // back on here: an error goes to the outer catch and shows the "can't display"
                // placard.
                value.Get(desc, typeWildCard, kFullyQualifyDescriptors);
                displayAEPrint(desc, false);
            } else {
                displayBestOSAID(value);
            }
            return;
        }
        if (mDesiredView == kSourceView) {
            displaySourceOSAID(value, type == typeAEList || type == typeAERecord);
        } else if (mDesiredView == kAEPrintView) {
            CAEDesc desc;
            if (!TryGetDescriptor(value, desc, kFullyQualifyDescriptors)) {
                // No descriptor to print (nested too deep): the source form, cut as it cuts.
                displaySourceOSAID(value, type == typeAEList || type == typeAERecord);
                return;
            }
            // The descriptor's type decides about pretty printing, not the script value's, since
            // the descriptor is what gets printed. IsRecord adds the records that carry a class of
            // their own as their type.
            const DescType descType = desc.GetType();
            displayAEPrint(desc, descType == typeAEList || descType == typeAERecord || descType == typeObjectSpecifier
                                     || IsRecord(desc));
        } else {
            displayBestOSAID(value);
        }
    } catch (...) {
        makeCannotDisplayView();
    }
}

// Follows the order of displayBestAEDesc, but works on a script value and makes a descriptor of it
// just for the forms that need one: files, pictures and object specifiers.
void ValueView::displayBestOSAID(const COSAIDReader& value)
{
    if (value.GetOSAID() == kOSANullScript) {
        makeEmptyView();
        return;
    }
    if (value.IsMissingValue()) {
        makeMissingValueView();
        return;
    }
    if (value.IsUndefined()) {
        makeUndefinedView();
        return;
    }
    const DescType type = value.GetType();
    if (value.IsFile() || type == typeApplSignature || type == typeProcessSerialNumber) {
        CAEDesc desc(value);
        displayFile(desc);
    } else if (value.IsText()) {
        // Text is shown as the text itself; its quoted source form is the Source view's.
        OSAAttributedString display;
        value.Display(display, kOSAModeDisplayForHumans);
        AttributedString text = ToAttributedString(display);
        displayAttributedString(&text, false);
        showType(type);
    } else if (type == typeAEList || type == typeAERecord || type == typeScript) {
        displayBrowserOSAID(value);
    } else if (IsPictureType(type)) {
        CAEDesc desc(value);
        displayPicture(desc);
    } else if (type == typeObjectSpecifier) {
        CAEDesc desc;
        // The specifier is fetched fully qualified, unlike the file and picture values above.
        value.Get(desc, typeWildCard, kFullyQualifyDescriptors);
        displayObjectSpecifier(desc);
    } else if (type == FOUR_CHAR_CODE("msng")) {
        makeMissingValueView();
    } else if (type == FOUR_CHAR_CODE("undf")) {
        makeUndefinedView();
    } else {
        // Whatever has no form of its own, a number for example, is shown as its source text.
        displaySourceOSAID(value, false);
    }
}

// --- Text forms ------------------------------------------------------------------------------------------

void ValueView::displayAttributedString(const AttributedString* text, bool canPrettyPrint)
{
    if (!text) {
        makeEmptyView();
        return;
    }
    mCanPrettyPrint = canPrettyPrint;
    if (canPrettyPrint && mPrettyPrint) {
        // Pretty printing changes the text in place, so it works on a copy and the caller's text
        // stays as the component wrote it.
        AttributedString pretty = *text;
        PrettyPrintAttributedString(pretty, 0);
        SetTextViewAttributedString(mTextView, pretty);
    } else {
        SetTextViewAttributedString(mTextView, *text);
    }
    makeTextView();
    setPrettyPrintEnabled(canPrettyPrint);
}

void ValueView::displayBestText(const CAEDescReader& desc, bool canPrettyPrint)
{
    // Shows a descriptor as text whatever its type, and is therefore the fallback for pictures
    // that do not decode and files that cannot be found. Texts are read directly, lists, records
    // and specifiers go through the source form, and the rest through the component's display
    // form.
    mCanPrettyPrint = canPrettyPrint;
    if (!IsPresent(desc)) {
        makeEmptyView();
        return;
    }
    const DescType type = desc.GetType();
    if (desc.IsText()) {
        AttributedString text;
        // Styled text keeps its own fonts and colours. Other texts carry none, so their characters
        // get the style that MakeResultString gives.
        if (type == FOUR_CHAR_CODE("STXT")) {
            text = StyledDescToAttributedString(&desc, nullptr, 9999);
        } else {
            QString string;
            desc.GetString(string);
            text = MakeResultString(string, false);
        }
        SetTextViewAttributedString(mTextView, text);
        makeTextView();
        showType(type);
        setPrettyPrintEnabled(canPrettyPrint);
        return;
    }
    if (type == typeAERecord || type == typeAEList || IsRecord(desc)) {
        displaySourceAEDesc(desc, true);
        return;
    }
    if (type == typeObjectSpecifier) {
        displaySourceAEDesc(desc, false);
        return;
    }
    // The remaining types have no text of their own, so the component makes a temporary script
    // value of the descriptor and writes that out.
    COSAID value;
    CoerceToScriptValue(desc, mComponent ? mComponent->GetComponent() : nullptr, value);
    OSAAttributedString display;
    value.Display(display, 0);
    AttributedString text = ToAttributedString(display);
    displayAttributedString(&text, false);
    showType(type);
}

void ValueView::displaySourceAEDesc(const CAEDescReader& desc, bool canPrettyPrint)
{
    if (!IsPresent(desc)) {
        makeEmptyView();
        return;
    }
    const DescType type = desc.GetType();
    COSAID value;
    CoerceToScriptValue(desc, mComponent ? mComponent->GetComponent() : nullptr, value);
    OSAAttributedString source;
    // A script's source error is not caught here, in contrast to the values below: displaying a
    // script in some other form under the name of its source would mislead. The error reaches
    // displayAEDesc, which shows the placard.
    if (type == typeScript) {
        value.GetSource(source, 0);
        AttributedString text = ToAttributedString(source);
        displayAttributedString(&text, false);
        setPrettyPrintEnabled(false);
        showType(typeScript);
        return;
    }
    // A component may have no source for a plain value. Its display form is used then, so the
    // Source view still shows something.
    try {
        value.GetSource(source, 0);
    } catch (long) {
        value.Display(source, 0);
    }
    AttributedString text = ToAttributedString(source);
    displayAttributedString(&text, canPrettyPrint);
    if (type == typeAEList)
        showListCount(desc.CountItems());
    else
        showType(type);
    setPrettyPrintEnabled(canPrettyPrint);
}

void ValueView::displaySourceOSAID(const COSAIDReader& value, bool canPrettyPrint)
{
    if (value.GetOSAID() == kOSANullScript) {
        makeEmptyView();
        return;
    }
    // The same step as in displaySourceAEDesc: the source form if there is one, and the display
    // form if not.
    auto sourceOf = [&](OSAAttributedString& out) {
        try {
            value.GetSource(out, 0);
        } catch (long) {
            value.Display(out, 0);
        }
    };
    const DescType type = value.GetType();
    OSAAttributedString source;
    // Text is not pretty printed whatever the caller passes, since a new layout would alter the
    // characters between the quotes.
    if (value.IsText()) {
        sourceOf(source);
        AttributedString text = ToAttributedString(source);
        displayAttributedString(&text, false);
        showType(type);
        return;
    }
    DescType lineType = type;
    // A record may name its class in a field. For {class:document, name:"x"} the class value is
    // read and the type line names "document". A record without that field makes GetProperty or
    // the conversion fail, and the line keeps the plain record type.
    if (type == typeAERecord) {
        try {
            CAEDesc name;
            const DescType property = pClass;
            ::FailOSErr(AECreateDesc(typeProperty, &property, sizeof property, &name));
            COSAID classValue(value.GetComponent());
            OSAID id = kOSANullScript;
            value.GetProperty(&name, &id);
            // `classValue` takes the new ID over, so it is released when the block ends, also if a
            // later step throws.
            classValue.Aquire(id);
            CAEDesc classDesc;
            classValue.Get(classDesc, typeWildCard, 0);
            lineType = classDesc.GetTypeType();
        } catch (long) {
            lineType = typeAERecord;
        }
    }
    sourceOf(source);
    AttributedString text = ToAttributedString(source);
    displayAttributedString(&text, canPrettyPrint);
    if (type == typeAEList) {
        // A list nested deeper than the component makes descriptors of is still shown; its
        // type line then names the type without the count.
        CAEDesc list;
        if (TryGetDescriptor(value, list, 0))
            showListCount(list.CountItems());
        else
            showType(type);
    } else {
        showType(lineType);
    }
}

void ValueView::displayAEPrint(const CAEDescReader& desc, bool canPrettyPrint)
{
    if (!IsPresent(desc)) {
        makeEmptyView();
        return;
    }
    // The print text is laid out inside PrintText, on its raw bytes. That is why it goes straight
    // into the text view and does not pass through displayAttributedString, which would lay it out
    // again by source rules.
    mCanPrettyPrint = canPrettyPrint;
    const QString text = PrintText(desc, canPrettyPrint && mPrettyPrint);
    SetTextViewAttributedString(mTextView, MakeResultString(text, false));
    makeTextView();
    if (desc.GetType() == typeAEList) {
        long count = 0;
        ::FailOSErr(AECountItems(&desc, &count));
        showListCount(count);
    } else {
        showType(desc.GetType());
    }
    setPrettyPrintEnabled(canPrettyPrint);
}

void ValueView::showType(DescType type)
{
    // The name is looked up through the view's component, which is another reason why the setters
    // call useComponent before they display.
    const QString name = QString::fromStdU16String(GetDescTypeDisplayName(mComponent.get(), type, true));
    QImage image;
    // Four text types have a badge that tells them apart. For other types the name stays null, the
    // image stays empty and the line starts at the left edge.
    const char* imageName = nullptr;
    switch (type) {
    case FOUR_CHAR_CODE("STXT"):
        imageName = "StyledText14x14";
        break;
    case FOUR_CHAR_CODE("itxt"):
        imageName = "IntlText14x14";
        break;
    case FOUR_CHAR_CODE("utf8"):
        imageName = "UTF8Text14x14";
        break;
    case FOUR_CHAR_CODE("utxt"):
        imageName = "UTF16Text14x14";
        break;
    default:
        break;
    }
    if (imageName)
        image = TextKindImage(QString::fromLatin1(imageName));
    mTypeView->setLine(image, name);
}

void ValueView::showListCount(long count)
{
    // The placeholders are replaced as text, so a translation may place %d where it likes or leave
    // %s out. A count of 1 gives "list of 1 item", 3 gives "list of 3 items" and 0 gives "list of
    // 0 items".
    QString format = Localized("ListXS", QStringLiteral("list of %d item%s"));
    format.replace(QStringLiteral("%d"), QString::number(count));
    format.replace(QStringLiteral("%s"), count == 1 ? QString() : QStringLiteral("s"));
    mTypeView->setLine({}, format);
}

// --- Outline forms ----------------------------------------------------------------------------------------

void ValueView::displayBrowserAEDesc(const CAEDescReader& desc)
{
    if (!IsPresent(desc)) {
        makeEmptyView();
        return;
    }
    if (desc.IsMissingValue()) {
        makeMissingValueView();
        return;
    }
    if (desc.IsUndefined()) {
        makeUndefinedView();
        return;
    }
    const DescType type = desc.GetType();
    if (type == typeScript) {
        // This script value is a temporary made from the descriptor. The outline outlives the
        // method, so populateBrowserOwnedOSAID hands the ID over to the row.
        COSAID value;
        CoerceToScriptValue(desc, mComponent ? mComponent->GetComponent() : nullptr, value);
        makeBrowserView();
        showType(typeScript);
        setPrettyPrintEnabled(false);
        populateBrowserOwnedOSAID(value);
        return;
    }
    if (type == typeAEList || type == typeObjectSpecifier || type == typeAERecord) {
        makeBrowserView();
        if (type == typeAEList)
            showListCount(desc.CountItems());
        else
            showType(type);
        setPrettyPrintEnabled(false);
        populateBrowserAEDescView(desc);
        return;
    }
    // This cannot go round in a circle: displayBestAEDesc sends here scripts, lists and records,
    // and those are dealt with above or below. What is left gets another form.
    if (!IsRecord(desc)) {
        displayBestAEDesc(desc);
        return;
    }
    // The outline gets a plain record with the class as a field, while the type line still names
    // the record's own class. The converted record is local, so the row takes it over and does not
    // refer to it.
    CAEDesc record;
    CoerceToClassRecord(desc, record);
    makeBrowserView();
    showType(type);
    setPrettyPrintEnabled(false);
    populateBrowserAEDesc(record, true);
}

void ValueView::displayBrowserOSAID(const COSAIDReader& value)
{
    if (value.GetOSAID() == kOSANullScript) {
        makeEmptyView();
        return;
    }
    if (value.IsMissingValue()) {
        makeMissingValueView();
        return;
    }
    if (value.IsUndefined()) {
        makeUndefinedView();
        return;
    }
    const DescType type = value.GetType();
    if (type == typeScript) {
        makeBrowserView();
        showType(typeScript);
        setPrettyPrintEnabled(false);
        populateBrowserOSAID(value);
        return;
    }
    // Another type goes back to displayBestOSAID. That method sends here lists, records and
    // scripts, so the two cannot call each other without end.
    if (type != typeAERecord && type != typeAEList && type != typeObjectSpecifier) {
        displayBestOSAID(value);
        return;
    }
    CAEDesc desc;
    if (!TryGetDescriptor(value, desc, kFullyQualifyDescriptors)) {
        // Nested deeper than the component makes descriptors of: the source form, which
        // writes the levels that fit and an ellipsis for the rest.
        displaySourceOSAID(value, type != typeObjectSpecifier);
        return;
    }
    // A record with a class of its own comes out of the component with that class as the
    // descriptor type. It is turned into a plain record with a class field, so that its rows can
    // be built like those of other records.
    if (type == typeAERecord && desc.GetType() != typeAERecord) {
        CAEDesc record;
        CoerceToClassRecord(desc, record);
        // The old data is released before `desc` takes over the converted record, which would
        // otherwise overwrite the handle to it.
        desc.Free();
        desc.Aquire(record);
    }
    makeBrowserView();
    if (desc.GetType() == typeAEList)
        showListCount(desc.CountItems());
    else
        showType(desc.GetType());
    setPrettyPrintEnabled(false);
    populateBrowserAEDesc(desc, true);
}

// A descriptor the view shows (it outlives the rows): the rows refer to it.
void ValueView::populateBrowserAEDescView(const CAEDescReader& desc)
{
    CAEDesc copy;
    if (desc.GetType() == typeObjectSpecifier) {
        // A specifier's rows keep their own copy (an explorer row takes its value over).
        copy.Copy(&desc);
        populateBrowserAEDesc(copy, true);
        return;
    }
    mBrowserView->setOSAComponent(mComponent.get());
    CBrowserAbstractItem* root = mBrowserView->rootItem();
    auto* descRow = CBrowserValueItem::ValueRowOf(root, BrowserValueSource::Descriptor);
    // An outline that already has a plain descriptor row at its root gets the new value in that
    // row, so no new tree is built. An explorer row is passed over, because its value comes from
    // the application it explores.
    if (descRow && !IsLiveObjectRow(root)) {
        descRow->SetValueDesc(static_cast<const AEDesc&>(desc), true);
        return;
    }
    auto* row = new CBrowserAEDescItem(mBrowserView, static_cast<const AEDesc&>(desc), 0);
    mBrowserView->setRootItem(row);
    row->SetExpanded(true, false);
}

void ValueView::populateBrowserAEDesc(CAEDesc& desc, bool ownsValue)
{
    mBrowserView->setOSAComponent(mComponent.get());
    CBrowserAbstractItem* root = mBrowserView->rootItem();
    auto* descRow = CBrowserValueItem::ValueRowOf(root, BrowserValueSource::Descriptor);
    // Object specifiers are kept from reusing the row, because they may get an explorer row from
    // the maker below, and a plain row could not become one.
    if (descRow && !IsLiveObjectRow(root) && desc.GetType() != typeObjectSpecifier) {
        if (ownsValue)
            descRow->SetValueDesc(desc, true, true);
        else
            descRow->SetValueDesc(static_cast<const AEDesc&>(desc), true);
        return;
    }
    CBrowserAbstractItem* row = nullptr;
    // The maker may decline and return null; the specifier is then shown as an ordinary descriptor
    // row. The two locals are there because the maker fills them in, and this path has no use for
    // them.
    if (desc.GetType() == typeObjectSpecifier && SpecifierRows()) {
        CFileSpec application;
        CAEDesc rooted;
        row = SpecifierRows()(mBrowserView, desc, true, application, rooted);
    }
    if (!row)
        row = ownsValue ? new CBrowserAEDescItem(mBrowserView, desc, true, 0)
                        : new CBrowserAEDescItem(mBrowserView, static_cast<const AEDesc&>(desc), 0);
    mBrowserView->setRootItem(row);
    row->SetExpanded(true, false);
}

void ValueView::populateBrowserOSAID(const COSAIDReader& value)
{
    // The rows refer to the ID without taking it over, so the value passed must outlive them. A
    // temporary belongs in populateBrowserOwnedOSAID instead. The component is set first, because
    // the rows display with it.
    mBrowserView->setOSAComponent(mComponent.get());
    if (auto* row = CBrowserValueItem::ValueRowOf(mBrowserView->rootItem(), BrowserValueSource::Script)) {
        row->SetValueID(value, true);
        return;
    }
    auto* row = new CBrowserOSAIDItem(mBrowserView, value, 0);
    mBrowserView->setRootItem(row);
    row->SetExpanded(true, false);
}

void ValueView::populateBrowserOwnedOSAID(COSAID& value)
{
    // The difference from populateBrowserOSAID lies in the extra `true`: the row takes over the
    // ID, and the caller's COSAID gives it up. The parameter is not const for that reason.
    mBrowserView->setOSAComponent(mComponent.get());
    if (auto* row = CBrowserValueItem::ValueRowOf(mBrowserView->rootItem(), BrowserValueSource::Script)) {
        row->SetValueID(value, true, true);
        return;
    }
    auto* row = new CBrowserOSAIDItem(mBrowserView, value, true, 0);
    mBrowserView->setRootItem(row);
    row->SetExpanded(true, false);
}

void ValueView::displayObjectSpecifier(const CAEDescReader& desc)
{
    // The maker fills these two along with the row it returns: the type line takes its icon from
    // the application and its text from the specifier in `copy`. Without a maker, or when it
    // declines, the specifier is shown as text.
    CFileSpec application;
    CAEDesc copy;
    CBrowserAbstractItem* row = SpecifierRows()
        ? SpecifierRows()(mBrowserView, desc, false, application, copy)
        : nullptr;
    if (!row) {
        displayBestText(desc, false);
        return;
    }
    makeBrowserView();
    QString text;
    try {
        COSAID value;
        CoerceToScriptValue(copy, mComponent ? mComponent->GetComponent() : nullptr, value);
        value.Display(text, 0);
    } catch (long) {
        // The text is an extra. If the component cannot write the specifier, the line shows the
        // application's icon alone and the outline still appears.
        text.clear();
    }
    mTypeView->setLine(QVX::gIconCache.GetIcon14(application), text);
    mBrowserView->setOSAComponent(mComponent.get());
    mBrowserView->setRootItem(row);
    setPrettyPrintEnabled(false);
    row->SetExpanded(true, false);
}

// --- Picture and file forms ------------------------------------------------------------------------------

void ValueView::displayPicture(const CAEDescReader& desc)
{
    const DescType type = desc.GetType();
    if (!IsPictureType(type) || type == FOUR_CHAR_CODE("PICT")) {
        // No decoder for QuickDraw pictures here: they are shown as text.
        displayBestText(desc, false);
        return;
    }
    const Size size = desc.GetDataSize();
    // A negative size is raised to 0 before the buffer is made. An empty buffer then fails to
    // decode, and the value is shown as text.
    QByteArray bytes(qsizetype(std::max<Size>(size, 0)), '\0');
    if (size > 0)
        desc.GetData(bytes.data(), size);
    QImage image;
    bool decoded = false;
    if (type == FOUR_CHAR_CODE("PDF ") || type == FOUR_CHAR_CODE("pdf ")) {
        decoded = RenderFirstPdfPage(bytes, image);
    } else {
        decoded = ReadImage(bytes, image);
    }
    if (!decoded) {
        displayBestText(desc, false);
        return;
    }
    // Set after the decoding has succeeded, so a value that cannot be decoded leaves the previous
    // picture and its label untouched.
    mPicture = image;
    mPictureView->setPixmap(QPixmap::fromImage(image));
    makePictureView();
    showType(type);
}

void ValueView::displayFile(const CAEDescReader& desc)
{
    const DescType type = desc.GetType();
    // Types that name no file go back to displayBestAEDesc. It sends here just what IsFile
    // accepts, application signatures and process serial numbers, which pass this test, so the two
    // do not loop.
    if (!desc.IsFile() && type != typeApplSignature && type != typeProcessSerialNumber && type != FOUR_CHAR_CODE("bund")) {
        displayBestAEDesc(desc);
        return;
    }
    // The lookup can fail: the application may not be installed or the process may have ended. The
    // outer catch then shows the value as text, also when the file page was already up.
    try {
        FSRef file;
        // A signature, a process serial number and a bundle identifier stand for an application
        // that has to be found first; the other types describe the file themselves.
        if (type == typeApplSignature || type == typeProcessSerialNumber || type == FOUR_CHAR_CODE("bund"))
            desc.GetAppFileSpec(&file);
        else
            desc.GetFileSpec(&file);
        // Kept as a member because the path tabs and the Reveal and Open commands use it later,
        // after the descriptor may be gone.
        mFileSpec = CFileSpec(file);
        makeFileView();
        mFSIconView->setPixmap(QPixmap::fromImage(QVX::gIconCache.GetIcon32(mFileSpec)));
        QString line;
        if (type == FOUR_CHAR_CODE("bund")) {
            QString identifier;
            desc.GetString(identifier);
            line = Localized("AppBundleID", QStringLiteral("application id \u201C%@\u201D")).replace(QStringLiteral("%@"), identifier);
            mTypeView->setLine({}, line);
        } else if (type == typeApplSignature) {
            line = Localized("AppSignature", QStringLiteral("application signature \u2018%@\u2019"))
                       .replace(QStringLiteral("%@"), UTCreateStringForOSType(desc.GetSignature()));
            mTypeView->setLine({}, line);
        } else if (type == typeProcessSerialNumber) {
            // A process may have no process ID any more although its application was found. That
            // affects just the type line, which then names the type, and the file page stays. With
            // an ID of 512 the line reads "process id 512".
            try {
                const ProcessSerialNumber psn = desc.GetPSN();
                pid_t pid = 0;
                ::FailOSErr(GetProcessPID(&psn, &pid));
                line = Localized("PSN_PID", QStringLiteral("process id %d")).replace(QStringLiteral("%d"), QString::number(pid));
                mTypeView->setLine({}, line);
            } catch (...) {
                showType(type);
            }
        } else {
            showType(type);
        }
        showPath(mFileSpec, pathFormat());
    } catch (...) {
        displayBestText(desc, false);
    }
}

// Writes the file in one of the three path forms. Whatever goes wrong, an invalid reference, an
// item that is gone, a failed conversion or an empty result, the label shows the same "invalid
// file reference" text.
void ValueView::showPath(const CFileSpec& file, int format)
{
    const QString invalid = QStringLiteral("invalid file reference");
    QString text;
    if (!FSRefValid(&file)) {
        mFSPathView->setText(invalid);
        return;
    }
    try {
        const QString path = QString::fromStdString(file.GetPath());
        // An item that went away since the value was made has no path to show.
        if (!QFileInfo::exists(path)) {
            mFSPathView->setText(invalid);
            return;
        }
        // Folders end in a separator and bundles do not, since a bundle stands for a single item.
        // A folder /tmp/work becomes "/tmp/work/" in the POSIX form and gets a closing colon in
        // the HFS form; /tmp/Tool.app stays as it is.
        const bool plainFolder = file.IsFolder() && !file.IsBundle();
        if (format == kPOSIXPath) {
            text = path;
            if (plainFolder && !text.endsWith(QLatin1Char('/')))
                text += QLatin1Char('/');
        } else if (format == kFinderReference) {
            // The Finder reference is written by the component. Without one the throw leads to the
            // catch below and the "invalid" text.
            if (!mComponent)
                throw long(paramErr);
            text = QString::fromStdU16String(GetFinderReferenceText(file, *mComponent));
        } else {
            std::string hfs;
            ::FailOSErr(Files::PosixPathToHFSPath(path.toStdString(), hfs));
            text = QString::fromStdString(hfs);
            if (plainFolder && !text.endsWith(QLatin1Char(':')))
                text += QLatin1Char(':');
        }
    } catch (...) {
        text = invalid;
    }
    if (text.isEmpty())
        text = invalid;
    mFSPathView->setText(text);
}

// --- Commands --------------------------------------------------------------------------------------------

void ValueView::doShowBestView(QObject*)
{
    setDesiredView(kBestView);
}

void ValueView::doShowSourceView(QObject*)
{
    setDesiredView(kSourceView);
}

void ValueView::doShowAEPrintView(QObject*)
{
    setDesiredView(kAEPrintView);
}

void ValueView::doChangeDesiredView(QObject*)
{
    // checkedId is -1 when no button is checked. The test keeps that from becoming a mode.
    const int selected = mDesiredViewView->checkedId();
    if (selected >= 0)
        setDesiredView(selected);
}

void ValueView::doTogglePrettyPrint(QObject*)
{
    setPrettyPrint(!prettyPrint());
}

void ValueView::doToggleWrapLines(QObject*)
{
    setWrapLines(!wrapLines());
}

void ValueView::doToggleShowSpaces(QObject*)
{
    setShowSpaces(!showSpaces());
}

void ValueView::doToggleShowInvisibles(QObject*)
{
    setShowInvisibles(!showInvisibles());
}

void ValueView::doToggleShowTabStops(QObject*)
{
    setShowTabStops(!showTabStops());
}

namespace {

// The class a descriptor names: the 'want' of a specifier, the type a type value holds.
DescType ClassOfDesc(const CAEDescReader& desc)
{
    // For an object specifier such as `document 1` this gives 'docu', for the type value
    // `document` also 'docu', and for anything else the descriptor's own type.
    const DescType type = desc.GetType();
    if (type == typeObjectSpecifier) {
        // The fields of a specifier are read from a record, so it is coerced to one before its
        // wanted class is asked for.
        CAEDesc record;
        ::FailOSErr(AECoerceDesc(&desc, typeAERecord, &record));
        CAEDesc want;
        ::FailOSErr(AEGetParamDesc(&record, keyAEDesiredClass, typeType, &want));
        return want.GetTypeType();
    }
    if (type == typeType)
        return desc.GetTypeType();
    return type;
}

}  // namespace

DescType ValueView::definitionClassForValidation(QString& name) const
{
    // Finds the class that the Show Definition item names, without loading a dictionary, since it
    // runs whenever the menu is validated. `name` is filled just when a type other than typeNull
    // is returned.
    DescType type = typeNull;
    const COSAComponent* component = mComponent.get();
    if (showingBrowser()) {
        // The selected row counts first and the root stands in for it, as in doShowDefinition, so
        // the menu title matches what the command will open.
        CBrowserAbstractItem* row = mBrowserView->selectedBrowserItem();
        if (!row)
            row = mBrowserView->rootItem();
        if (!row)
            return typeNull;
        type = row->GetValueType();
        if (type == typeObjectSpecifier || type == typeNull || type == typeEnumerated) {
            type = row->GetRealValueType();
        } else if (type == typeType) {
            // A row's descriptor may be replaced by the dictionary's worker, so it is read under
            // the row's mutex.
            ItemLock lock(row->GetMutex());
            type = row->GetValueDesc().GetTypeType();
        }
        component = mBrowserView->osaComponent();
    } else if (HasOSAID()) {
        type = mOSAIDValue.GetType();
        // For these types the script value's type does not say enough. A specifier or type value
        // names another class, and a styled text may come out as a different text type once it is
        // a descriptor.
        if (type == typeObjectSpecifier || type == typeType || type == FOUR_CHAR_CODE("STXT")) {
            CAEDesc desc;
            mOSAIDValue.Get(desc, typeWildCard, 0);
            type = type == FOUR_CHAR_CODE("STXT") ? desc.GetType() : ClassOfDesc(desc);
        }
    } else if (HasDesc()) {
        type = ClassOfDesc(mAEDescValue);
    }
    if (type == typeWildCard || type == typeNull)
        return typeNull;
    name = QString::fromStdU16String(GetDescTypeDisplayName(component, type, false));
    return type;
}

bool ValueView::applicationForOpen(QString& applicationName) const
{
    FSRef application;
    bool found = false;
    auto forFile = [&](const FSRef& file) {
        found = LSGetApplicationForItem(&file, kLSRolesViewer | kLSRolesEditor, &application, nullptr) == noErr;
    };
    auto forText = [&](const QString& text) {
        // Strict parsing makes ordinary prose an invalid URL instead of repairing it into one, so
        // a normal text does not enable the Open item.
        const QUrl url(text.trimmed(), QUrl::StrictMode);
        if (!IsSafeValueURL(url))
            return;
        found = LSGetApplicationForURL(url, kLSRolesViewer | kLSRolesEditor, &application, nullptr) == noErr;
    };
    // The cases follow the order of doOpenExternally: the page first, then the stored value. The
    // two must be changed together, or the menu would name an application for something else than
    // what gets opened.
    try {
        if (showingFileSpec()) {
            forFile(mFileSpec);
        } else if (showingBrowser()) {
            CBrowserAbstractItem* root = mBrowserView->rootItem();
            if (root && root->IsFileSpecValue()) {
                FSRef file;
                root->GetFileSpecValue(&file);
                forFile(file);
            }
        } else if (HasDesc() && mAEDescValue.IsFile()) {
            FSRef file;
            mAEDescValue.GetFileSpec(&file);
            forFile(file);
        } else if (HasOSAID() && mOSAIDValue.IsFile()) {
            CAEDesc desc(mOSAIDValue);
            FSRef file;
            desc.GetFileSpec(&file);
            forFile(file);
        } else if (HasDesc() && mAEDescValue.IsText()) {
            QString text;
            mAEDescValue.GetString(text);
            forText(text);
        } else if (HasOSAID() && mOSAIDValue.IsText()) {
            QString text;
            mOSAIDValue.Display(text, kOSAModeDisplayForHumans);
            forText(text);
        }
    } catch (...) {
        // An error counts as "no application", which disables the menu item and gives it back its
        // plain title.
        found = false;
    }
    if (!found || !FSRefValid(&application))
        return false;
    QString display;
    if (LSCopyDisplayNameForRef(&application, &display) != noErr)
        display = QString::fromStdU16String(CFileSpec(application).GetDisplayName());
    applicationName = display;
    return true;
}

bool ValueView::validateMenuItem(AppKit::ValidatedItem& item)
{
    // Validation reads script values and may convert them to descriptors, so it holds the
    // scripting lock throughout.
    SOSAThreadLocker scripting;
    const QString action = item.action();
    // Null when the thing being validated is not a menu item. The two lambdas then do nothing, and
    // just the returned enabled state counts.
    auto* menuItem = qobject_cast<AppKit::MenuItem*>(item.itemObject());
    auto setState = [&](bool on) {
        if (menuItem) {
            menuItem->setCheckable(true);
            menuItem->setItemState(on ? AppKit::OnState : AppKit::OffState);
        }
    };
    auto setTitle = [&](const QString& title) {
        if (menuItem)
            menuItem->setText(title);
    };
    if (action == QLatin1String("doTogglePrettyPrint:")) {
        setState(mPrettyPrint);
        // The flag alone is not enough: it must also be the text page that is up, because pretty
        // printing changes nothing on the others.
        return mCanPrettyPrint && showingText();
    }
    if (action == QLatin1String("doToggleShowLineNumbers:") || action == QLatin1String("doToggleChevronSyntax:")) {
        setState(false);
        return false;
    }
    if (action == QLatin1String("doToggleWrapLines:") || action == QLatin1String("doToggleShowTabStops:")
        || action == QLatin1String("doToggleShowInvisibles:") || action == QLatin1String("doToggleShowSpaces:")) {
        // The text view is asked even when another page is up, and the page then has the last word
        // on whether the item is enabled.
        const bool enabled = mTextView->validateMenuItem(item);
        return enabled && showingText();
    }
    if (action == QLatin1String("doShowBestView:") || action == QLatin1String("doShowSourceView:")
        || action == QLatin1String("doShowAEPrintView:")) {
        // The numbers are the IDs of the mode buttons, so the check mark in the menu and the
        // pressed button agree.
        const int mode = action == QLatin1String("doShowBestView:") ? 0 : action == QLatin1String("doShowSourceView:") ? 1 : 2;
        setState(mDesiredView == mode);
        return true;
    }
    if (action == QLatin1String("doShowDefinition:")) {
        const QString plain = Localized("ShowDefinition", QStringLiteral("Show Definition"));
        try {
            QString name;
            if (definitionClassForValidation(name) == typeNull) {
                setTitle(plain);
                return false;
            }
            setTitle(name.isEmpty() ? plain
                                    : Localized("ShowDefinitionX", QStringLiteral("Show Definition of \u201C%@\u201D"))
                                          .replace(QStringLiteral("%@"), name));
            return true;
        } catch (...) {
            setTitle(plain);
            return false;
        }
    }
    if (action == QLatin1String("doOpenExternally:")) {
        QString application;
        if (applicationForOpen(application)) {
            setTitle(QString::fromStdU16String(ReplaceParams(u"Open In ^0", application.toStdU16String())));
            return true;
        }
        // The title is set back, because an earlier validation may have left an application's name
        // in it.
        setTitle(Localized("Open", QStringLiteral("Open")));
        return false;
    }
    if (action == QLatin1String("doRevealInFinder:")) {
        try {
            if (showingFileSpec())
                return true;
            if (showingBrowser())
                return mBrowserView->rootItem() && mBrowserView->rootItem()->IsFileSpecValue();
            return (HasDesc() && mAEDescValue.IsFile()) || (HasOSAID() && mOSAIDValue.IsFile());
        } catch (...) {
            return false;
        }
    }
    // Actions not named above are enabled.
    return true;
}

void ValueView::doShowDefinition(QObject*)
{
    aux::smart_ptr<Dictionary> dictionary;
    DescType type = typeNull;
    // Besides its result this sets `dictionary`: it finds the application that the specifier is
    // addressed to and takes that application's dictionary. False means that there is no
    // application or no dictionary for it.
    auto fromSpecifier = [&](const CAEDescReader& specifier) {
        CAEDesc address;
        if (!GetObjectSpecifierApplication(specifier, address))
            return false;
        FSRef file;
        address.GetFileSpec(&file);
        dictionary = gApplicationModel.GetDictionary(CFileSpec(file), true, false);
        return bool(dictionary);
    };
    try {
        SOSAThreadLocker scripting;
        if (showingBrowser()) {
            CBrowserAbstractItem* row = mBrowserView->selectedBrowserItem();
            if (!row)
                row = mBrowserView->rootItem();
            if (!row) {
                BrowserBeep();
                return;
            }
            dictionary = row->GetDictionary();
            // The mutex is held while `value` is in use, because that is a reference into the row
            // and not a copy.
            ItemLock lock(row->GetMutex());
            const CAEDescReader& value = row->GetValueDesc();
            const DescType valueType = value.GetType();
            if (valueType == typeNull || valueType == typeEnumerated) {
                type = row->GetRealValueType();
            } else if (valueType == typeObjectSpecifier) {
                type = row->GetRealValueType();
                // The result is not needed here, since the row already knows the real type. The
                // call is made for the dictionary it sets.
                fromSpecifier(value);
            } else if (valueType == typeType) {
                type = value.GetTypeType();
            } else {
                type = valueType;
            }
        } else if (HasOSAID()) {
            type = mOSAIDValue.GetType();
            if (type == typeObjectSpecifier) {
                CAEDesc desc;
                mOSAIDValue.Get(desc, typeWildCard, kFullyQualifyDescriptors);
                // The class code comes from the target's dictionary, so it is asked for after one
                // was found. Otherwise the type stays typeObjectSpecifier.
                if (fromSpecifier(desc))
                    type = dictionary->GetDescClassCode(desc);
            } else if (type == FOUR_CHAR_CODE("STXT")) {
                CAEDesc desc;
                mOSAIDValue.Get(desc, typeWildCard, 0);
                type = desc.GetType();
            } else if (type == typeAERecord) {
                // Reads the record's class field as displaySourceOSAID does, so the definition
                // opened is that of the class named in the type line. A record without the field
                // falls back on the plain record type.
                try {
                    CAEDesc name;
                    const DescType property = pClass;
                    ::FailOSErr(AECreateDesc(typeProperty, &property, sizeof property, &name));
                    COSAID classValue(mOSAIDValue.GetComponent());
                    OSAID id = kOSANullScript;
                    mOSAIDValue.GetProperty(&name, &id);
                    classValue.Aquire(id);
                    CAEDesc classDesc;
                    classValue.Get(classDesc, typeWildCard, 0);
                    type = classDesc.GetTypeType();
                } catch (long) {
                    type = typeAERecord;
                }
            } else if (type == typeType) {
                CAEDesc desc;
                mOSAIDValue.Get(desc, typeWildCard, 0);
                type = desc.GetTypeType();
            }
        } else if (HasDesc()) {
            type = mAEDescValue.GetType();
            if (type == typeObjectSpecifier) {
                if (fromSpecifier(mAEDescValue))
                    type = dictionary->GetDescClassCode(mAEDescValue);
            } else if (type == typeType) {
                type = mAEDescValue.GetTypeType();
            }
        }
    } catch (...) {
        // A beep is the answer both to an error and to a type without a definition. This return
        // keeps the lookup below from running with a half-found type.
        BrowserBeep();
        return;
    }
    if (!ShowTypeDefinition(dictionary, type))
        BrowserBeep();
}

void ValueView::doRevealInFinder(QObject*)
{
    try {
        if (showingFileSpec()) {
            mFileSpec.RevealInFinder();
            return;
        }
        if (showingBrowser()) {
            CBrowserAbstractItem* root = mBrowserView->rootItem();
            if (root && root->IsFileSpecValue()) {
                FSRef file;
                root->GetFileSpecValue(&file);
                CFileSpec(file).RevealInFinder();
            }
            // With the outline up, the command ends here even when the root is no file: the stored
            // value behind the page is not tried.
            return;
        }
        SOSAThreadLocker scripting;
        FSRef file;
        if (HasDesc() && mAEDescValue.IsFile()) {
            mAEDescValue.GetFileSpec(&file);
        } else if (HasOSAID() && mOSAIDValue.IsFile()) {
            CAEDesc desc(mOSAIDValue);
            desc.GetFileSpec(&file);
        } else {
            BrowserBeep();
            return;
        }
        CFileSpec(file).RevealInFinder();
    } catch (...) {
        BrowserBeep();
    }
}

void ValueView::doOpenExternally(QObject*)
{
    try {
        if (showingFileSpec()) {
            LSOpenFSRef(&mFileSpec, nullptr);
            return;
        }
        if (showingBrowser()) {
            CBrowserAbstractItem* root = mBrowserView->rootItem();
            if (root && root->IsFileSpecValue()) {
                FSRef file;
                root->GetFileSpecValue(&file);
                LSOpenFSRef(&file, nullptr);
            }
            return;
        }
        SOSAThreadLocker scripting;
        // Reached when neither the file page nor the outline is up. A stored file is opened
        // directly; a text is kept here and has to pass the URL tests below first.
        QString text;
        if (HasDesc() && mAEDescValue.IsFile()) {
            FSRef file;
            mAEDescValue.GetFileSpec(&file);
            LSOpenFSRef(&file, nullptr);
            return;
        }
        if (HasOSAID() && mOSAIDValue.IsFile()) {
            CAEDesc desc(mOSAIDValue);
            FSRef file;
            desc.GetFileSpec(&file);
            LSOpenFSRef(&file, nullptr);
            return;
        }
        if (HasDesc() && mAEDescValue.IsText())
            mAEDescValue.GetString(text);
        else if (HasOSAID() && mOSAIDValue.IsText())
            mOSAIDValue.Display(text, kOSAModeDisplayForHumans);
        else
            return;
        // Text from a script opens only as a web or mail address or a file that is no program.
        const QUrl url(text.trimmed(), QUrl::StrictMode);
        // Text without a scheme, such as "hello", is no URL. The error numbers thrown here and
        // below are not shown to the user, since the catch answers both with a beep.
        if (!url.isValid() || url.scheme().isEmpty())
            throw long(memFullErr);
        // The menu item is enabled by the same test in applicationForOpen. It is repeated here
        // because the command can be called without a validation just before it.
        if (!IsSafeValueURL(url))
            throw long(paramErr);
        ::FailOSErr(LSOpenCFURLRef(url, nullptr));
    } catch (...) {
        BrowserBeep();
    }
}

#include "moc_ValueView.cpp"
