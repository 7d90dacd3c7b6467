// The editable script document and its window.

#include "ScriptDocument/ScriptDocument.h"

#include "ScriptDocument/ScriptModel.h"
#include "ScriptDocument/XTLOSAScriptView.h"

#include "ScriptEditor/TLOSAScriptTextView.h"

#include "services/ErrorText.h"

#include "Application/QVXWindow.h"
#include "AppKit/Application.h"
#include "AppKit/DocumentController.h"

#include <QAction>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QToolBar>

ScriptDocument::ScriptDocument(QObject* parent) : ScriptDocumentBase(parent)
{
    connect(this, &ScriptDocumentBase::resultChanged, this, &ScriptDocument::updateResultPane);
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

    auto* splitter = new QSplitter(Qt::Vertical, window);
    auto* editor = new XTLOSAScriptView(m_document, splitter);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    auto* result = new QPlainTextEdit(splitter);
    result->setReadOnly(true);
    result->setFont(fixed);
    result->setPlaceholderText(tr("Result"));
    splitter->addWidget(editor);
    splitter->addWidget(result);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    window->setCentralWidget(splitter);

    auto* bar = new QToolBar(tr("Script"), window);
    bar->setObjectName(QStringLiteral("ScriptBar"));
    bar->setMovable(false);
    m_compile = bar->addAction(tr("Compile"));
    m_run = bar->addAction(tr("Run"));
    m_stop = bar->addAction(tr("Stop"));
    m_compile->setObjectName(QStringLiteral("doCheckSyntax:"));
    m_run->setObjectName(QStringLiteral("doExecute:"));
    m_stop->setObjectName(QStringLiteral("doStop:"));
    m_run->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
    m_compile->setShortcut(QKeySequence(QStringLiteral("Ctrl+K")));
    m_stop->setShortcut(QKeySequence(QStringLiteral("Ctrl+.")));
    window->addToolBar(Qt::TopToolBarArea, bar);
    setWindow(window);

    ScriptDocument* document = m_document;
    if (!document)
        return;
    document->setEditorView(editor);
    document->m_resultView = result;
    document->updateResultPane();
    connect(m_compile, &QAction::triggered, document, [document] { document->doCheckSyntax(nullptr); });
    connect(m_run, &QAction::triggered, document, [document] { document->doExecute(nullptr); });
    connect(m_stop, &QAction::triggered, document, [document] { document->doStop(nullptr); });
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
    const bool stopped = m_document->isStopped();
    m_compile->setEnabled(stopped);
    m_run->setEnabled(stopped);
    m_stop->setEnabled(m_document->state() == kStateRunning);
}

void RegisterScriptDocumentClasses()
{
    AppKit::DocumentController::registerDocumentClass(QStringLiteral("ScriptDocument"),
                                                      [] { return new ScriptDocument; });
}
