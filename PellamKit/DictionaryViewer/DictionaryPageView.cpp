/*
 * Shows HTML pages and handles what the user does on them: text size, scrolling, link clicks and
 * link drags. loadHTML() parks the page and its base URL, and a zero timer later runs
 * finishLoad(), which hands both to the text document. The document asks loadResource() for
 * pictures and style sheets, which are found relative to that base. A press on a link is
 * remembered, and a long enough move with the left button turns it into a drag.
 */
#include "PellamKit/DictionaryViewer/DictionaryPageView.h"

#include "AppKit/Pasteboard.h"
#include "AppKit/TextResources.h"
#include "CarbonCore/MacErrors.h"
#include "Files/BundleFiles.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextBlock>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTextDocument>
#include <QScrollBar>
#include <QTimer>

namespace {

constexpr double kMinimumMultiplier = 0.5;
constexpr double kMaximumMultiplier = 4.0;
constexpr double kMultiplierStep = 1.2;

// The stylesheet bundle of a page's base URL (its XSLT file): the folder that holds the
// "Contents" folder above it; empty when there is none.
QString StylesheetBundleOf(const QUrl& base)
{
    if (!base.isLocalFile())
        return {};
    // For "/S/A.dictSyntax/Contents/Resources/page.xsl" the walk starts at Resources, stops at
    // Contents and steps up once more, giving "/S/A.dictSyntax". At the root the name is not
    // "Contents", so the result is empty.
    QDir folder = QFileInfo(base.toLocalFile()).dir();
    while (!folder.isRoot() && folder.dirName() != QLatin1String("Contents"))
        folder.cdUp();
    if (folder.dirName() != QLatin1String("Contents") || !folder.cdUp())
        return {};
    return folder.absolutePath();
}

}  // namespace

DictionaryPageView::DictionaryPageView(QWidget* parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    setUndoRedoEnabled(false);
    // Sizes are reckoned from this saved size, not from the document's current font, so repeated
    // zooming does not compound.
    mBasePointSize = font().pointSizeF();
    connect(this, &QTextBrowser::anchorClicked, this, &DictionaryPageView::linkClicked);
}

void DictionaryPageView::loadHTML(const QByteArray& html, const QUrl& baseUrl)
{
    mPendingHTML = html;
    mPendingBase = baseUrl;
    mLoading = true;
    // Of two loads asked for in one turn, both timers fire, but the first carries the older number
    // and does nothing; the last page wins and loadFinished comes once.
    const int generation = ++mGeneration;
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == mGeneration)
            finishLoad();
    });
}

void DictionaryPageView::loadHTMLString(const QString& html, const QUrl& baseUrl)
{
    loadHTML(html.toUtf8(), baseUrl);
}

void DictionaryPageView::finishLoad()
{
    // The base must be in place before setHtml(), since loadResource() resolves names against
    // mBase.
    mBase = mPendingBase;
    document()->setBaseUrl(mBase);
    setHtml(QString::fromUtf8(mPendingHTML));
    mPendingHTML.clear();
    mLoading = false;
    emit loadFinished();
}

// Works on the page now shown, so after loadHTML() the caller must wait for loadFinished to reach
// an anchor of the new page.
void DictionaryPageView::goToAnchor(const QString& anchor)
{
    if (!anchor.isEmpty())
        scrollToAnchor(anchor);
}

QString DictionaryPageView::scrollPosition() const
{
    return QStringLiteral("%1,%2").arg(horizontalScrollBar()->value()).arg(verticalScrollBar()->value());
}

void DictionaryPageView::setScrollPosition(const QString& position)
{
    const QStringList parts = position.split(QLatin1Char(','));
    bool xOK = false;
    bool yOK = false;
    const int x = parts.value(0).trimmed().toInt(&xOK);
    const int y = parts.value(1).trimmed().toInt(&yOK);
    const bool good = parts.size() == 2 && xOK && yOK;
    horizontalScrollBar()->setValue(good ? x : 0);
    verticalScrollBar()->setValue(good ? y : 0);
}

void DictionaryPageView::setTextSizeMultiplier(double multiplier)
{
    // Written as a negation so that NaN is turned away along with zero and negative values.
    if (!(multiplier > 0))
        return;
    multiplier = std::clamp(multiplier, kMinimumMultiplier, kMaximumMultiplier);
    mMultiplier = multiplier;
    QFont sized = font();
    // pointSizeF() is -1 for a font set in pixels; 10 points then stands in.
    sized.setPointSizeF((mBasePointSize > 0 ? mBasePointSize : 10.0) * multiplier);
    document()->setDefaultFont(sized);
}

bool DictionaryPageView::canMakeTextSmaller() const
{
    return mMultiplier / kMultiplierStep >= kMinimumMultiplier - 1e-9;
}

bool DictionaryPageView::canMakeTextLarger() const
{
    // From 1.0, seven steps reach about 3.58 and an eighth would pass 4.0, so it is refused; the
    // small margin forgives rounding at the limit.
    return mMultiplier * kMultiplierStep <= kMaximumMultiplier + 1e-9;
}

void DictionaryPageView::makeTextSmaller()
{
    if (canMakeTextSmaller())
        setTextSizeMultiplier(mMultiplier / kMultiplierStep);
}

void DictionaryPageView::makeTextLarger()
{
    if (canMakeTextLarger())
        setTextSizeMultiplier(mMultiplier * kMultiplierStep);
}

void DictionaryPageView::scrollPageDown()
{
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
}

void DictionaryPageView::scrollPageUp()
{
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
}

QVariant DictionaryPageView::loadResource(int type, const QUrl& name)
{
    // Only the files of the stylesheet bundle the page was made with, read by the rule for
    // bundle files. Anything else (a file elsewhere, a FIFO or a device, another scheme) is
    // answered at once with nothing, a picture with the broken-image mark: never with no
    // answer, on which the text document would open the file itself.
    QByteArray bytes;
    const QString bundle = StylesheetBundleOf(mBase);
    const QUrl resolved = mBase.resolved(name);
    if (!bundle.isEmpty() && resolved.isLocalFile()) {
        std::string read;
        if (Files::ReadBundleFile(QFile::encodeName(bundle).toStdString(),
                                  QFile::encodeName(resolved.toLocalFile()).toStdString(),
                                  Files::BundleFileLimits::kPageResource, read) == noErr)
            bytes = QByteArray::fromStdString(read);
    }
    if (type == QTextDocument::ImageResource) {
        // fromData() gives a null image for empty or undecodable bytes, so a refused file and a
        // broken picture end in the same mark.
        const QImage image = QImage::fromData(bytes);
        return image.isNull() ? AppKit::UnservedTextResource(type) : image;
    }
    if (bytes.isEmpty())
        return AppKit::UnservedTextResource(type);
    if (type == QTextDocument::StyleSheetResource || type == QTextDocument::HtmlResource)
        return QString::fromUtf8(bytes);
    return bytes;
}

void DictionaryPageView::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
}

#include "moc_DictionaryPageView.cpp"

QString DictionaryPageView::linkTitleAt(const QPoint& point) const
{
    const QString href = anchorAt(point);
    if (href.isEmpty())
        return {};
    // The link's text: the fragments around the point that carry the same link.
    const QTextCursor cursor = cursorForPosition(point);
    const QTextBlock block = cursor.block();
    QString title;
    bool covers = false;
    // A link with a bold word inside is several fragments, so their texts are joined. Other text
    // met before the point's link clears the title, which keeps an earlier link to the same
    // address out of it.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const bool same = fragment.charFormat().isAnchor() && fragment.charFormat().anchorHref() == href;
        if (!same) {
            if (covers)
                break;
            title.clear();
            continue;
        }
        title += fragment.text();
        const int position = cursor.position();
        // Positions lie between characters, so both ends count: for a fragment at 10 of length 4,
        // positions 9 to 14 match.
        if (position >= fragment.position() - 1 && position <= fragment.position() + fragment.length())
            covers = true;
    }
    return covers ? title : QString();
}

void DictionaryPageView::mousePressEvent(QMouseEvent* event)
{
    mPressPoint = event->position().toPoint();
    mPressedLink = event->button() == Qt::LeftButton ? anchorAt(mPressPoint) : QString();
    QTextBrowser::mousePressEvent(event);
}

void DictionaryPageView::mouseMoveEvent(QMouseEvent* event)
{
    if (!mPressedLink.isEmpty() && (event->buttons() & Qt::LeftButton)
        && (event->position().toPoint() - mPressPoint).manhattanLength() >= QApplication::startDragDistance()) {
        const QString url = mPressedLink;
        // Cleared before the drag because dragLink() blocks until the drop, and so that one press
        // starts one drag only.
        mPressedLink.clear();
        dragLink(url, linkTitleAt(mPressPoint));
        return;
    }
    QTextBrowser::mouseMoveEvent(event);
}

void DictionaryPageView::dragLink(const QString& url, const QString& title)
{
    AppKit::Pasteboard* board = AppKit::Pasteboard::drag();
    board->declareTypes({AppKit::WebURLsWithTitlesPboardType, AppKit::StringPboardType}, this);
    // Two lists side by side, URLs then titles, matched by index; one link gives {{url}, {title}}.
    board->setPropertyList(QVariantList{QVariantList{url}, QVariantList{title}}, AppKit::WebURLsWithTitlesPboardType);
    board->setString(title, AppKit::StringPboardType);
    auto* drag = new QDrag(this);
    drag->setMimeData(board->makeMimeData());
    drag->exec(Qt::CopyAction);
}
