// The editable script document and its window.

#include "ScriptDocument/ScriptDocument.h"

#include "ScriptDocument/ScriptModel.h"
#include "ScriptDocument/StackFrame.h"
#include "ScriptDocument/XTLOSAScriptView.h"

#include "ScriptEditor/TLOSAScriptTextView.h"

#include "services/ErrorText.h"

#include "Application/QVXWindow.h"
#include "AppKit/Application.h"
#include "AppKit/DocumentController.h"

#include <QAction>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

ScriptDocument::ScriptDocument(QObject* parent) : ScriptDocumentBase(parent)
{
    connect(this, &ScriptDocumentBase::resultChanged, this, &ScriptDocument::updateResultPane);
    connect(this, &ScriptDocumentBase::paused, this, &ScriptDocument::updateVariables);
    connect(this, &ScriptDocumentBase::resultChanged, this, &ScriptDocument::updateVariables);
    connect(this, &ScriptDocumentBase::stateChanged, this, [this](int state) {
        if (state == kStateStopped)
            updateVariables();
    });
}

void ScriptDocument::updateVariables()
{
    if (!m_variablesView)
        return;
    m_variablesView->clear();
    StackFrame* frame = currentStackFrame();
    if (!frame)
        return;
    const auto add = [this](const QString& name, const QString& value, bool changed) {
        auto* row = new QTreeWidgetItem(m_variablesView, {name, value});
        if (changed)
            row->setForeground(1, QColor(Qt::red));
    };
    if (!frame->me().isEmpty())
        add(QStringLiteral("me"), frame->me(), false);
    for (const auto& [name, local] : frame->locals())
        add(name, local.text, local.changed);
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

void ScriptDocument::updateResultPane()
{
    if (m_resultView)
        m_resultView->setPlainText(resultPaneText());
}

ScriptWindowController::ScriptWindowController(ScriptDocument* document)
    : AppKit::WindowController(QString()), m_document(document)
{
    setShouldCloseDocument(true);
}

void ScriptWindowController::loadWindow()
{
    auto* window = new QVXWindow;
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
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    auto* panes = new QSplitter(Qt::Horizontal, splitter);
    auto* stack = new QListView(panes);
    stack->setObjectName(QStringLiteral("stack"));
    stack->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* variables = new QTreeWidget(panes);
    variables->setObjectName(QStringLiteral("variables"));
    variables->setHeaderLabels({tr("Variable"), tr("Value")});
    variables->setRootIsDecorated(false);
    auto* result = new QPlainTextEdit(panes);
    result->setReadOnly(true);
    result->setFont(fixed);
    result->setPlaceholderText(tr("Result"));
    panes->addWidget(stack);
    panes->addWidget(variables);
    panes->addWidget(result);
    panes->setStretchFactor(0, 1);
    panes->setStretchFactor(1, 2);
    panes->setStretchFactor(2, 2);
    splitter->addWidget(editor);
    splitter->addWidget(panes);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    column->addWidget(splitter, 1);
    m_status = new QLabel(central);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setContentsMargins(6, 2, 6, 2);
    column->addWidget(m_status);
    window->setCentralWidget(central);

    auto* bar = new QToolBar(tr("Script"), window);
    bar->setObjectName(QStringLiteral("ScriptBar"));
    bar->setMovable(false);
    m_compile = bar->addAction(tr("Compile"));
    m_run = bar->addAction(tr("Run"));
    m_stop = bar->addAction(tr("Stop"));
    m_pause = bar->addAction(tr("Pause"));
    m_stepOver = bar->addAction(tr("Step Over"));
    m_stepInto = bar->addAction(tr("Step Into"));
    m_stepOut = bar->addAction(tr("Step Out"));
    bar->addSeparator();
    m_debugging = bar->addAction(tr("Debugging"));
    m_debugging->setCheckable(true);
    m_compile->setObjectName(QStringLiteral("doCheckSyntax:"));
    m_run->setObjectName(QStringLiteral("doExecute:"));
    m_stop->setObjectName(QStringLiteral("doStop:"));
    m_pause->setObjectName(QStringLiteral("doPause:"));
    m_stepOver->setObjectName(QStringLiteral("doStepOver:"));
    m_stepInto->setObjectName(QStringLiteral("doStepInto:"));
    m_stepOut->setObjectName(QStringLiteral("doStepOut:"));
    m_debugging->setObjectName(QStringLiteral("doToggleDebugging:"));
    // The keys of these commands belong to the Script menu's items: the same key on a toolbar
    // action too would make both ambiguous and neither would fire.
    window->addToolBar(Qt::TopToolBarArea, bar);
    setWindow(window);

    ScriptDocument* document = m_document;
    if (!document)
        return;
    document->setEditorView(editor);
    document->m_resultView = result;
    document->m_stackView = stack;
    document->m_variablesView = variables;
    stack->setModel(document->stackTableModel());
    connect(stack->selectionModel(), &QItemSelectionModel::currentChanged, document,
            [document](const QModelIndex& index) {
                const auto& frames = document->stack();
                if (index.isValid() && index.row() < int(frames.size()))
                    document->setStackFrame(frames[size_t(index.row())].get(), true);
                document->updateVariables();
            });
    connect(document->stackTableModel(), &QAbstractItemModel::modelReset, stack, [stack, document] {
        const int last = int(document->stack().size()) - 1;
        if (last >= 0)
            stack->setCurrentIndex(document->stackTableModel()->index(last));
    });
    document->updateResultPane();
    slider->setValue(int(document->traceSpeed() * 100));
    connect(slider, &QSlider::valueChanged, document, [document](int value) { document->setTraceSpeed(value / 100.0); });
    connect(document, &ScriptDocumentBase::traceSpeedShown, m_traceBar, &QWidget::setVisible);
    connect(document, &ScriptDocumentBase::statusChanged, m_status, [this, document](const QString& text) {
        m_status->setStyleSheet(document->statusIsError() ? QStringLiteral("color: red") : QString());
        m_status->setText(text);
    });
    connect(m_compile, &QAction::triggered, document, [document] { document->doCheckSyntax(nullptr); });
    connect(m_run, &QAction::triggered, document, [document] { document->doExecute(nullptr); });
    connect(m_stop, &QAction::triggered, document, [document] { document->doStop(nullptr); });
    connect(m_pause, &QAction::triggered, document, [document] { document->doPause(nullptr); });
    connect(m_stepOver, &QAction::triggered, document, [document] { document->doStepOver(nullptr); });
    connect(m_stepInto, &QAction::triggered, document, [document] { document->doStepInto(nullptr); });
    connect(m_stepOut, &QAction::triggered, document, [document] { document->doStepOut(nullptr); });
    connect(m_debugging, &QAction::triggered, document, [document] { document->doToggleDebugging(nullptr); });
    connect(document, &ScriptDocumentBase::stateChanged, this, &ScriptWindowController::updateCommands);
    updateCommands();

    if (auto* application = AppKit::Application::shared())
        connect(application, &AppKit::Application::mainWindowChanged, document, [document, window](QWidget* main) {
            if (main == window)
                document->becameCurrent();
        });
}

void ScriptWindowController::updateCommands()
{
    if (!m_document)
        return;
    const int state = m_document->state();
    const bool stopped = m_document->isStopped();
    const bool paused = state == kStatePaused;
    const bool debuggable = m_document->isDebuggable();
    m_compile->setEnabled(stopped);
    m_run->setEnabled(stopped || paused);
    m_run->setText(m_document->runLabel());
    m_stop->setEnabled(state == kStateRunning || state == kStatePausing || state == kStateTraceWait || paused);
    m_pause->setEnabled(debuggable && (state == kStateRunning || state == kStateTraceWait));
    m_stepOver->setEnabled(debuggable && (stopped || paused));
    m_stepInto->setEnabled(debuggable && (stopped || paused));
    m_stepOut->setEnabled(debuggable && paused);
    m_debugging->setChecked(debuggable);
    m_debugging->setEnabled(stopped);
}

void RegisterScriptDocumentClasses()
{
    AppKit::DocumentController::registerDocumentClass(QStringLiteral("ScriptDocument"),
                                                      [] { return new ScriptDocument; });
}
