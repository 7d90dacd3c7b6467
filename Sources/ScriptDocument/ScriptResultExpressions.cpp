// Watch expressions of a script document and evaluation "in the script": the context a piece
// of text runs in (while paused, the current frame's `me` and locals before the compiled
// script), and the evaluation of one expression there.

#include "ScriptDocument/ScriptResultPanes.h"

#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/ScriptDocumentResultPanesLink.h"

#include "ScriptDocument/ScriptModel.h"
#include "ScriptDocument/StackFrame.h"

#include "ScriptEditor/TLOSAScriptTextView.h"

#include "BrowserView.h"
#include "CBrowserOSAIDItem.h"
#include "CStackLocalItem.h"
#include "ExpressionsView.h"

#include "languages/COSALanguage.h"
#include "languages/DebuggerComponentCalls.h"
#include "services/OSALock.h"
#include "services/SProgressDialog.h"
#include "services/ScriptProperties.h"

#include "MacToolboxLib/COSAID.h"
#include "MacToolboxLib/FailOSErr.h"
#include "MacToolboxLib/MessageTemplates.h"

#include "Foundation/Bundle.h"
#include "Views/SmallViews/QVXFocusRectScrollView.h"
#include "Foundation/NotificationCenter.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr DescType kMeProperty = FOUR_CHAR_CODE("me  ");

// Compile and execute modes of an evaluation: no source kept, no switching of layers, and
// with interaction not allowed, never interacting.
constexpr long kPreventGetSource = 0x0001;
constexpr long kNeverInteract = 0x0010;
constexpr long kCantSwitchLayer = 0x0040;
// Display and coercion of the result never interact.
constexpr long kResultMode = kNeverInteract | kCantSwitchLayer;
// What CopyScriptProperties sets the properties of `me` with.
constexpr long kCopyPropertiesMode = 4;

// The text of a key of the "Application" table; the English text when the table has none.
QString ApplicationText(const QString& key, const char* english)
{
    const QString fallback = QString::fromUtf8(english);
    if (const auto bundle = Foundation::Bundle::MainBundle())
        return bundle->LocalizedString(key, fallback, QStringLiteral("Application"));
    return fallback;
}

bool IsTextType(DescType type)
{
    switch (type) {
    case FOUR_CHAR_CODE("itxt"):
    case FOUR_CHAR_CODE("STXT"):
    case FOUR_CHAR_CODE("TEXT"):
    case FOUR_CHAR_CODE("utf8"):
    case FOUR_CHAR_CODE("utxt"):
        return true;
    default:
        return false;
    }
}

}  // namespace

// --- The expressions pane ----------------------------------------------------------------------------

QWidget* ScriptResultPanes::makeExpressionsPane(QWidget* parent)
{
    auto* pane = new QWidget(parent);
    pane->setObjectName(QStringLiteral("expressionsPane"));
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    // The outline sits in a focus-ring view, which rings it while the keys go to it (the
    // outline or a row being edited); the outline scrolls itself.
    auto* ring = new QVXFocusRectScrollView(pane);
    ring->setObjectName(QStringLiteral("expressionsRing"));
    ring->setFrameShape(QFrame::NoFrame);
    ring->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ring->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ring->setWidgetResizable(true);
    auto* view = new ExpressionsView(ring);
    view->setObjectName(QStringLiteral("expressions"));
    view->setTitle(ApplicationText(QStringLiteral("Expressions"), "Expressions"));
    ring->setWidget(view);
    column->addWidget(ring, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(4, 0, 4, 2);
    const auto makeButton = [&](const QString& name, const QString& text, const QString& tip) {
        auto* button = new QToolButton(pane);
        button->setObjectName(name);
        button->setText(text);
        button->setToolTip(tip);
        buttons->addWidget(button);
        return button;
    };
    m_newExpressionButton = makeButton(QStringLiteral("doNewExpression:"), QStringLiteral("+"),
                                       ApplicationText(QStringLiteral("NewExpressionTooltip"), "New expression"));
    m_refreshExpressionButton =
        makeButton(QStringLiteral("doRefreshExpression:"), ApplicationText(QStringLiteral("Refresh"), "Refresh"),
                   ApplicationText(QStringLiteral("RefreshExpressionTooltip"), "Evaluate the selected expression again"));
    m_deleteExpressionButton = makeButton(QStringLiteral("doDeleteExpression:"), QStringLiteral("−"),
                                          ApplicationText(QStringLiteral("DeleteExpressionTooltip"), "Delete the selected expression"));
    buttons->addStretch(1);
    column->addLayout(buttons);

    if (!m_resultPanesLink)
        m_resultPanesLink.reset(new ResultPanesLink(&m_document));
    if (m_expressionsView && m_expressionsView != view) {
        // A pane made again takes the expressions over from the old one.
        QStringList texts;
        m_expressionsView->getExpressions(texts);
        m_expressionsList = texts;
        const SOSAThreadLocker locker;
        m_expressionsView->setExpressions({});
        m_expressionsView->setDocument(nullptr);
        m_expressionsView->setOSAComponent(nullptr);
    }
    view->setOSAComponent(&m_document.m_model->component());
    view->setItemStateMap(m_document.m_stateMap.get(), QStringLiteral("expressions"));
    view->setOwnerController(&m_document);
    view->setDocument(m_resultPanesLink.get());
    m_expressionsView = view;
    m_expressionsLanguage = m_document.m_language;

    connect(m_newExpressionButton, &QToolButton::clicked, this, [this] { doNewExpression(); });
    connect(m_refreshExpressionButton, &QToolButton::clicked, this, [this] { doRefreshExpression(); });
    connect(m_deleteExpressionButton, &QToolButton::clicked, this, [this] { doDeleteExpression(); });
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ScriptResultPanes::updateExpressionButtons);
    connect(view, &QObject::destroyed, this, &ScriptResultPanes::updateExpressionButtons);
    Foundation::NotificationCenter& center = Foundation::NotificationCenter::defaultCenter();
    for (const QString& name :
         {ExpressionsViewExpressionAdded, ExpressionsViewExpressionEdited, ExpressionsViewExpressionRemoved,
          ExpressionsViewAllExpressionsRemoved})
        center.addObserver(this, name, view, [this](const Foundation::Notification&) { expressionsDidChange(); });
    // A new language compiles the expressions again for it.
    connect(&m_document, &ScriptDocumentBase::stateChanged, view, [this] {
        if (m_expressionsView && m_document.m_language != m_expressionsLanguage && m_document.isStopped()) {
            m_expressionsLanguage = m_document.m_language;
            m_expressionsView->languageChanged();
        }
    });

    // Expressions read with the script before the window existed.
    if (m_expressionsList) {
        const QStringList texts = *m_expressionsList;
        m_expressionsList.reset();
        view->setExpressions(texts);
    }
    // An evaluation missed while the outline was still to be built.
    if (m_expressionsOutdated) {
        m_expressionsOutdated = false;
        view->updateAllExpressions();
    }
    updateExpressionButtons();
    return pane;
}

ExpressionsView* ScriptResultPanes::expressionsView() const
{
    ensureResultPanes();
    return m_expressionsView;
}

void ScriptResultPanes::updateExpressionButtons()
{
    const bool selected = m_expressionsView && m_expressionsView->selectedExpression();
    if (m_refreshExpressionButton)
        m_refreshExpressionButton->setEnabled(selected);
    if (m_deleteExpressionButton)
        m_deleteExpressionButton->setEnabled(selected);
    if (m_newExpressionButton)
        m_newExpressionButton->setEnabled(m_expressionsView != nullptr);
}

// --- The list of expressions ---------------------------------------------------------------------------

void ScriptResultPanes::setExpressions(const QStringList& texts)
{
    if (m_expressionsView) {
        m_expressionsView->setExpressions(texts);
        updateExpressionButtons();
    } else {
        m_expressionsList = texts;
    }
}

void ScriptResultPanes::getExpressions(QStringList& texts) const
{
    ensureResultPanes();
    if (!m_expressionsView)
        return;
    texts.clear();
    m_expressionsView->getExpressions(texts);
}

bool ScriptResultPanes::hasExpressions() const
{
    if (!m_expressionsView)
        return m_expressionsList && !m_expressionsList->isEmpty();
    QStringList texts;
    getExpressions(texts);
    return !texts.isEmpty();
}

void ScriptResultPanes::_updateExpressions()
{
    if (m_expressionsView)
        m_expressionsView->updateAllExpressions();
    else if (m_resultPanesDeferred)
        // The outline is not built yet: it evaluates them once it is.
        m_expressionsOutdated = true;
}

void ScriptResultPanes::expressionsDidChange()
{
    // The expressions are saved with the script.
    m_document.makeDirty();
    updateExpressionButtons();
}

void ScriptResultPanes::stackSelectionDidChange(StackFrame* frame)
{
    m_document.variablesOutline().setStackFrame(frame, true);
    if (!m_document.m_run.stoppingOrPausing)
        _updateExpressions();
}

// --- Commands ---------------------------------------------------------------------------------------------

void ScriptResultPanes::doNewExpression()
{
    ensureResultPanes();
    if (!m_expressionsView)
        return;
    m_document.resultDrawerPart().revealResultPanes();
    m_expressionsView->addEmptyExpression();
}

void ScriptResultPanes::doCopyToExpression()
{
    TLOSAScriptView* editor = m_document.editorView();
    TLOSAScriptTextView* text = editor ? editor->currentTextView() : nullptr;
    ensureResultPanes();
    if (!text || !m_expressionsView)
        return;
    const QString selected = text->selectedString();
    if (selected.isEmpty())
        return;
    m_document.resultDrawerPart().revealResultPanes();
    m_expressionsView->addExpression(selected);
}

void ScriptResultPanes::doDeleteExpression()
{
    if (m_expressionsView)
        m_expressionsView->removeSelectedExpression();
}

void ScriptResultPanes::doDeleteAllExpressions()
{
    ensureResultPanes();
    if (m_expressionsView)
        m_expressionsView->removeAllExpressions();
}

void ScriptResultPanes::doRefreshExpression()
{
    if (m_expressionsView)
        m_expressionsView->updateSelectedExpression();
}

// --- Evaluation -------------------------------------------------------------------------------------------

void ScriptResultPanes::makeEvaluationID(COSAID& context, bool /*includeHandlers*/)
{
    const SOSAThreadLocker locker;
    ComponentInstance instance = m_document.m_model->component().GetComponent();
    context.SetComponent(instance);
    const COSAID& compiled = m_document.m_model->compiledScript();
    const OSAID parent = compiled.GetOSAID();
    // The context's parent is the compiled script: its own properties and handlers stay
    // reachable behind the frame's `me` and locals.
    // A context without a name: a null descriptor.
    const CAEDescReader noName;
    OSAID made = kOSANullScript;
    FailOSErr(OSAMakeContext(instance, &noName, parent, &made));
    context.Aquire(made);
    if (!m_document.isDebuggable() || m_document.state() != kStatePaused || !m_document.run().stack().currentFrame())
        return;

    // The frame's `me` is read from the variables outline.
    ensureResultPanes();
    BrowserView* variables = m_document.variablesOutline().builtView();
    CBrowserAbstractItem* root = variables ? variables->rootItem() : nullptr;
    // The properties of the script object the frame runs in become variables of the context.
    if (auto* script = CBrowserValueItem::ValueRowOf(root, BrowserValueSource::Script))
        if (auto* me = CBrowserValueItem::ValueRowOf(script->FindProperty(kMeProperty), BrowserValueSource::Script))
            if (me->GetValueID().GetOSAID() != kOSANullScript)
                CopyScriptProperties(context, me->GetValueID(), kCopyPropertiesMode);

    // The frame's locals, each set in the context under its name (hiding a property of `me`
    // of the same name).
    m_document.run().stack().currentFrame()->refreshLocals(root);
    const StackFrame::LocalItems* locals = m_document.run().stack().currentFrame()->getLocals();
    if (!locals)
        return;
    for (const auto& [name, row] : *locals) {
        if (!row)
            continue;
        CAEDesc nameDesc;
        nameDesc.Set(typeUnicodeText, name.utf16(), Size(name.size() * sizeof(char16_t)));
        COSAID value(instance);
        {
            ItemLock lock(row->GetMutex());
            const CAEDescReader& desc = row->GetValueDesc();
            if (desc.GetType() == typeNull)
                // A local without a value yet: the name stays unset, so the expression sees
                // it as not defined rather than as some value. One holding "" is set.
                continue;
            OSAID coerced = kOSANullScript;
            FailOSErr(OSACoerceFromDesc(instance, &desc, kOSAModeNull, &coerced));
            value.Aquire(coerced);
        }
        FailOSErr(OSASetProperty(instance, kOSAModeNull, context.GetOSAID(), &nameDesc, value.GetOSAID()));
    }
}

void ScriptResultPanes::evaluate(const CAEDescReader& expression, DescType desiredType, bool allowInteraction,
                                  CAEDesc& result, const QString& title, long limits)
{
    ComponentInstance instance = m_document.m_model->component().GetComponent();
    SProgressDialog progress(ApplicationText(QStringLiteral("Evaluate"), "Evaluate"), instance, limits);
    const SOSAThreadLocker locker;
    progress.SetMessage1(QString::fromStdU16String(
        ReplaceParams(u"Evaluating ^0...", title.toStdU16String())));
    const long compileMode = kPreventGetSource | kCantSwitchLayer | (allowInteraction ? 0 : kNeverInteract);
    const long executeMode = kCantSwitchLayer | (allowInteraction ? 0 : kNeverInteract);

    COSAID compiled(instance);
    compiled.Compile(&expression, compileMode);
    // The expression runs outside the debugger: no breakpoint stops it. A component without
    // a debugger does not know the selector and has nothing to turn off.
    const OSAError debugging = OSASetScriptInfo(instance, compiled.GetOSAID(), kDebuggerDebuggingEnabled, 0);
    if (debugging != errOSABadSelector)
        FailOSErr(debugging);
    COSAID context(instance);
    makeEvaluationID(context, false);
    COSAID value(instance);
    compiled.Execute(context, value, executeMode);
    if (value.GetOSAID() == kOSANullScript)
        return;
    result.Free();
    if (IsTextType(desiredType)) {
        value.Display(result, desiredType, kResultMode);
    } else {
        FailOSErr(OSACoerceToDesc(instance, value.GetOSAID(), desiredType, kResultMode, &result));
    }
}
