#include "QVXSplitEditor/QVXSplitEditorView.h"

#include "QVXSplitEditor/QVXSplitEditorSplitView.h"

#include "AppKit/MainMenu.h"
#include "CocoaAdditions/QVXViewAdditions.h"
#include "Foundation/Bundle.h"
#include "MenuKeys/QVXMenuKeysController.h"

#include <QMenu>
#include <QVBoxLayout>

namespace {

QString SplitEditorString(const QString& key)
{
    const auto bundle = Foundation::Bundle::MainBundle();
    return bundle ? bundle->LocalizedString(key, QString(), QStringLiteral("QVXTextEditor")) : key;
}

}  // namespace

QVXSplitEditorView::QVXSplitEditorView(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

QVXSplitEditorView::~QVXSplitEditorView() = default;

void QVXSplitEditorView::setupSplitEditorView()
{
    if (m_root)
        return;
    m_root = new QVXSplitEditorSplitView(this);
    m_root->setSplitEditorView(this);
    m_root->setGeometry(0, 0, width(), height());
    layout()->addWidget(m_root);
    if (QWidget* first = makeEditorContentView(QRect(0, 0, width(), height()), nullptr))
        m_root->addWidget(first);
}

void QVXSplitEditorView::showEvent(QShowEvent* event)
{
    setupSplitEditorView();
    QWidget::showEvent(event);
}

QWidget* QVXSplitEditorView::makeEditorContentView(const QRect&, QWidget*)
{
    qWarning("makeEditorContentView should be overridded");
    return nullptr;
}

QWidget* QVXSplitEditorView::editorContentViewRemoved(QWidget* contentView)
{
    return contentView;
}

void QVXSplitEditorView::closeAllSplitters(QObject*)
{
    if (m_root)
        m_root->closeAllSplitViews();
}

bool QVXSplitEditorView::validateMenuItem(AppKit::ValidatedItem& item)
{
    if (item.action() == QLatin1String("closeAllSplitters:"))
        return m_root && m_root->hasSplitViews();
    return true;
}

void QVXSplitEditorView::buildContextualMenu(QMenu* menu)
{
    struct Command {
        const char* title;
        const char* action;
    };
    static const Command commands[] = {
        {"SplitEditorVertically", "splitVertically:"},
        {"SplitEditorHorizontally", "splitHorizontally:"},
        {"CloseSplitView", "closeSplitter:"},
        {"CloseAllSplitViews", "closeAllSplitters:"},
    };
    if (!menu->actions().isEmpty())
        menu->addSeparator();
    for (const Command& command : commands) {
        // No target: the items travel the responder chain of the view that asked for the menu.
        auto* item = new AppKit::MenuItem(SplitEditorString(QString::fromLatin1(command.title)),
                                          QString::fromLatin1(command.action), {}, menu);
        QVXMenuKeysController::setKeyForMenuItem(item);
        menu->addAction(item);
    }
    QVX::BuildContextualMenu(this, menu);
}

QVariantMap QVXSplitEditorView::saveState() const
{
    return {};
}

void QVXSplitEditorView::restoreState(const QVariantMap&)
{
}

#include "moc_QVXSplitEditorView.cpp"
