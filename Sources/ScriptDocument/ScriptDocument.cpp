// The editable script document and its window.

#include "ScriptDocument/ScriptDocument.h"

#include "ScriptDocument/ResultDrawerSplitView.h"
#include "ScriptDocument/ScriptModel.h"
#include "ScriptDocument/StackFrame.h"
#include "ScriptDocument/XTLOSAScriptView.h"
#include "ScriptDocument/ScriptWindowToolbar.h"

#include "Application/CurrentEventView.h"

#include "ScriptEditor/TLOSAScriptTextView.h"

#include "BrowserView.h"
#include "ResultView.h"

#include "services/ErrorText.h"

#include "Palettes/WindowsPaletteWindow.h"
#include "AppKit/Application.h"
#include "AppKit/DocumentController.h"
#include "AppKit/ScreenFit.h"
#include "Foundation/UserDefaults.h"

#include <QAction>
#include <QDockWidget>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QSlider>
#include <QSplitter>
#include <QToolBar>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

ScriptDocument::ScriptDocument(QObject* parent) : ScriptDocumentBase(parent) {}

namespace {

// The window's frame in the stored forms: "x y width height" and "width height".
QString FrameString(const QRect& frame)
{
    return QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
}

// The numbers of a stored frame or size string; empty when it has another form.
QList<int> FrameNumbers(const QString& text, int count)
{
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != count)
        return {};
    QList<int> numbers;
    for (const QString& part : parts) {
        bool ok = false;
        const int number = part.toInt(&ok);
        if (!ok)
            return {};
        numbers << number;
    }
    return numbers;
}

// The area windows may take: the primary screen's, or a large one without a screen.
QRect UsableArea()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry();
    return QRect(0, 0, 4096, 4096);
}

constexpr int kNewWindowWidth = 550;
constexpr int kNewWindowHeight = 700;
constexpr int kSmallestWindowSide = 100;

// A window size that fits the usable area.
QSize FitWindowSize(int width, int height)
{
    const QRect usable = UsableArea();
    return QSize(std::clamp(width, kSmallestWindowSide, std::max(kSmallestWindowSide, usable.width())),
                 std::clamp(height, kSmallestWindowSide, std::max(kSmallestWindowSide, usable.height())));
}

}  // namespace

void ScriptDocument::placeNewWindow(int width, int height)
{
    if (!m_window)
        return;
    // A new window is at least as wide as its toolbar: no item hides behind the toolbar's
    // overflow button.
    if (AppKit::Toolbar* toolbar = windowToolbarPart().toolbar(); toolbar && toolbar->isVisible() && toolbar->bar())
        width = std::max(width, toolbar->bar()->sizeHint().width());
    m_window->resize(FitWindowSize(width, height));
}

void ScriptDocument::saveWindowState(QVariantMap& state) const
{
    if (!m_window)
        return;
    resultPanes().ensureResultPanes();
    state.insert(QStringLiteral("windowFrame"), FrameString(m_window->geometry()));
    state.insert(QStringLiteral("windowSize"),
                 QStringLiteral("%1 %2").arg(m_window->width()).arg(m_window->height()));
    if (AppKit::Toolbar* toolbar = windowToolbarPart().toolbar())
        state.insert(QStringLiteral("toolbarVisible"), toolbar->isVisible());
    resultDrawerPart().saveDrawerState(state);
    if (BrowserView* variables = variablesOutline().view())
        state.insert(QStringLiteral("variablesDividerPos"), double(variables->columnWidth(0)));
}

void ScriptDocument::restoreWindowState(const QVariantMap& state, bool positionWindows)
{
    using namespace WindowStateValues;
    if (!m_window)
        return;
    resultPanes().ensureResultPanes();
    const QList<int> frame = FrameNumbers(String(state, QStringLiteral("windowFrame")), 4);
    const QList<int> size = FrameNumbers(String(state, QStringLiteral("windowSize")), 2);
    const auto fit = FitWindowSize;
    if (positionWindows && !frame.isEmpty()) {
        // A frame off the screen comes back inside it.
        m_window->setGeometry(AppKit::FrameOnScreen(QRect(QPoint(frame[0], frame[1]), fit(frame[2], frame[3]))));
    } else if (!size.isEmpty()) {
        m_window->resize(fit(size[0], size[1]));
    }
    if (AppKit::Toolbar* toolbar = windowToolbarPart().toolbar())
        toolbar->setVisible(Bool(state, QStringLiteral("toolbarVisible"), true));
    // Neither a frame nor a size: a new window's size, once the toolbar shows or hides.
    if (!(positionWindows && !frame.isEmpty()) && size.isEmpty())
        placeNewWindow(kNewWindowWidth, kNewWindowHeight);
    resultDrawerPart().restoreDrawerState(state, positionWindows);
    if (BrowserView* variables = variablesOutline().view()) {
        const double width = Number(state, QStringLiteral("variablesDividerPos"), -1, -1, 10000);
        if (width > 0)
            variables->setColumnWidth(0, int(width));
    }
}

void ScriptDocument::makeWindowControllers()
{
    auto* controller = new ScriptWindowController(this);
    addWindowController(controller);
}

TLOSAScriptTextView* ScriptDocument::sourceView() const
{
    return editorView() ? editorView()->currentTextView() : nullptr;
}

QString ScriptDocument::resultPaneText() const
{
    ScriptModel* model = scriptModel();
    if (const OSAError error = model->errorNumber()) {
        QString message;
        const CAEDesc& errs = model->errorMessage();
        if (errs.GetType() != typeNull && errs.HasData()) {
            try {
                errs.GetString(message);
            } catch (long) {
            }
        }
        const QString errorText = QString::fromStdU16String(GetErrorText(error));
        return message.isEmpty() ? errorText : message + QLatin1Char('\n') + errorText;
    }
    try {
        return model->resultText();
    } catch (long) {
        return {};
    }
}

ScriptWindowController::ScriptWindowController(ScriptDocument* document)
    : AppKit::WindowController(QString()), m_document(document)
{
    setShouldCloseDocument(true);
}

void ScriptWindowController::loadWindow()
{
    // The Windows palette and the Window menu follow script windows through their class.
    auto* window = new ScriptWindow;
    window->resize(640, 480);

    auto* central = new QWidget(window);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The trace-speed bar, shown while a run traces.
    m_traceBar = new QWidget(central);
    auto* traceRow = new QHBoxLayout(m_traceBar);
    traceRow->setContentsMargins(6, 2, 6, 2);
    traceRow->addWidget(new QLabel(tr("Trace speed"), m_traceBar));
    auto* slider = new QSlider(Qt::Horizontal, m_traceBar);
    slider->setObjectName(QStringLiteral("traceSpeed"));
    slider->setRange(0, 100);
    traceRow->addWidget(slider, 1);
    m_traceBar->setVisible(false);
    column->addWidget(m_traceBar);

    auto* splitter = new QSplitter(Qt::Vertical, central);
    auto* editor = new XTLOSAScriptView(m_document, splitter);
    // The event bar above the editor shows the event the script runs with.
    auto* eventBar = new CurrentEventView(splitter);
    eventBar->setObjectName(QStringLiteral("eventBar"));
    eventBar->setContentView(editor);
    splitter->addWidget(eventBar);
    column->addWidget(splitter, 1);

    m_status = new QLabel(central);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setContentsMargins(6, 2, 6, 2);
    column->addWidget(m_status);
    window->setCentralWidget(central);

    setWindow(window);

    ScriptDocument* document = m_document;
    if (!document)
        return;
    document->setEditorView(editor);
    document->runEventsPart().setCurrentEventView(eventBar);
    document->m_window = window;
    // The result drawer: a panel on one edge of the window, closed until asked for.
    document->resultDrawerPart().installResultDrawer(window);
    document->windowToolbarPart().setUpWindowToolbar(window);
    slider->setValue(int(document->run().traceSpeed * 100));
    connect(slider, &QSlider::valueChanged, document, [document](int value) { document->runControl().setTraceSpeed(value / 100.0); });
    connect(document, &ScriptDocumentBase::traceSpeedShown, m_traceBar, &QWidget::setVisible);
    connect(document, &ScriptDocumentBase::statusChanged, m_status, [this, document](const QString& text) {
        m_status->setStyleSheet(document->run().statusIsError ? QStringLiteral("color: red") : QString());
        m_status->setText(text);
    });

    // The window state read with the script, or a new document's defaults, apply now; the
    // log window, when there is one, gives the document a tab.
    document->windowControllerDidLoadNib();
    slider->setValue(int(document->run().traceSpeed * 100));

    document->becomeCurrentWithWindow(window);
}

void RegisterScriptDocumentClasses()
{
    AppKit::DocumentController::registerDocumentClass(QStringLiteral("ScriptDocument"),
                                                      [] { return new ScriptDocument; });
}

#include "moc_ScriptDocument.cpp"
