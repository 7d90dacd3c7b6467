#include "QVXSplitEditor/QVXSplitEditorScrollView.h"

#include "QVXSplitEditor/QVXSplitEditorSplitView.h"
#include "QVXSplitEditor/QVXSplitEditorView.h"

#include "CocoaAdditions/QVXViewAdditions.h"
#include "Foundation/Bundle.h"
#include "Views/QVXFrameworkImages.h"

#include <QAbstractScrollArea>
#include <QGuiApplication>
#include <QHash>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

QIcon PaneIcon(const QString& name)
{
    static QHash<QString, QIcon> icons;
    auto found = icons.find(name);
    if (found == icons.end()) {
        const QImage image = QVX::NamedImage(name);
        if (image.isNull())
            qWarning("%s image missing", qPrintable(name));
        found = icons.insert(name, QIcon(QPixmap::fromImage(image)));
    }
    return found.value();
}

QString PaneString(const QString& key)
{
    const auto bundle = Foundation::Bundle::MainBundle();
    const QString text = bundle ? bundle->LocalizedString(key, QStringLiteral(" "), QStringLiteral("QVXTextEditor")) : QString();
    return text == QLatin1String(" ") ? QString() : text;
}

}  // namespace

static void InitSplitEditorImages()
{
    Q_INIT_RESOURCE(QVXSplitEditorImages);
}

QVXSplitEditorScrollView::QVXSplitEditorScrollView(QWidget* parent) : QWidget(parent)
{
    InitSplitEditorImages();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_vSplitter = makeButton(QStringLiteral("vOpenSplitPane"), QStringLiteral("SplitEditorVerticallyTooltip"));
    connect(m_vSplitter, &QToolButton::clicked, this, [this] { splitVertically(m_vSplitter); });
    m_hSplitter = makeButton(QStringLiteral("hOpenSplitPane"), QStringLiteral("SplitEditorHorizontallyTooltip"));
    connect(m_hSplitter, &QToolButton::clicked, this, [this] { splitHorizontally(m_hSplitter); });
}

QVXSplitEditorScrollView::~QVXSplitEditorScrollView() = default;

QToolButton* QVXSplitEditorScrollView::makeButton(const QString& image, const QString& tooltipKey)
{
    auto* button = new QToolButton(this);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIcon(PaneIcon(image));
    button->setToolTip(PaneString(tooltipKey));
    button->hide();   // until there is a document view to put it on
    return button;
}

void QVXSplitEditorScrollView::setDocumentView(QAbstractScrollArea* view)
{
    if (view == m_documentView)
        return;
    m_documentView = view;
    if (!view)
        return;
    if (view->parentWidget() != this)
        view->setParent(this);
    if (layout()->indexOf(view) < 0)
        layout()->addWidget(view);
    view->show();
    tile();
}

void QVXSplitEditorScrollView::tile()
{
    if (!m_documentView)
        return;
    const int extent = m_documentView->verticalScrollBar()->sizeHint().width();
    auto place = [&](QToolButton* button, Qt::Alignment alignment, bool horizontal) {
        if (!button)
            return;
        button->setFixedSize(extent, extent);
        button->setIconSize(QSize(extent - 2, extent - 2));
        if (QVX::ContainsSubview(m_documentView, button))
            return;
        button->show();
        if (horizontal)
            m_documentView->addScrollBarWidget(button, alignment);
        else
            m_documentView->addScrollBarWidget(button, alignment);
    };
    place(m_vSplitter, Qt::AlignTop, false);
    place(m_hSplitter, Qt::AlignLeft, true);
    place(m_closer, Qt::AlignBottom, false);
}

void QVXSplitEditorScrollView::setHasCloser(bool hasCloser)
{
    if (hasCloser == this->hasCloser())
        return;
    if (hasCloser) {
        m_closer = makeButton(QStringLiteral("closeSplitPane"), QStringLiteral("CloseSplitViewTooltip"));
        connect(m_closer, &QToolButton::clicked, this, [this] { closeSplitter(m_closer); });
    } else {
        m_closer->hide();
        m_closer->deleteLater();
        m_closer->setParent(nullptr);
        m_closer = nullptr;
    }
    tile();
}

QVXSplitEditorSplitView* QVXSplitEditorScrollView::enclosingSplitEditorSplitView() const
{
    auto* node = QVX::EnclosingViewByClass<QVXSplitEditorSplitView>(this);
    if (!node)
        qWarning("enclosing QVXSplitEditorSplitView not found");
    return node;
}

QWidget* QVXSplitEditorScrollView::enclosingEditorContentView() const
{
    QVXSplitEditorSplitView* node = enclosingSplitEditorSplitView();
    QWidget* view = const_cast<QVXSplitEditorScrollView*>(this);
    while (view && view->parentWidget() != node)
        view = view->parentWidget();
    return view;
}

void QVXSplitEditorScrollView::splitVertically(QObject*)
{
    if (QVXSplitEditorSplitView* node = enclosingSplitEditorSplitView())
        node->splitVertically(enclosingEditorContentView());
}

void QVXSplitEditorScrollView::splitHorizontally(QObject*)
{
    if (QVXSplitEditorSplitView* node = enclosingSplitEditorSplitView())
        node->splitHorizontally(enclosingEditorContentView());
}

void QVXSplitEditorScrollView::closeSplitter(QObject*)
{
    QVXSplitEditorSplitView* node = enclosingSplitEditorSplitView();
    if (!node)
        return;
    if (QGuiApplication::keyboardModifiers() & Qt::AltModifier) {
        if (QVXSplitEditorView* editor = node->splitEditorView())
            editor->closeAllSplitters(this);
        return;
    }
    node->closeSplitter(enclosingEditorContentView());
}

bool QVXSplitEditorScrollView::validateMenuItem(AppKit::ValidatedItem& item)
{
    const QString action = item.action();
    if (action == QLatin1String("closeSplitter:") || action == QLatin1String("splitVertically:")
        || action == QLatin1String("splitHorizontally:")) {
        QVXSplitEditorSplitView* node = enclosingSplitEditorSplitView();
        return node && node->validateMenuItem(item);
    }
    return true;
}

#include "moc_QVXSplitEditorScrollView.cpp"
