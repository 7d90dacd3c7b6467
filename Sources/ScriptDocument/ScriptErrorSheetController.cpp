// The error sheet of a script document.

#include "ScriptDocument/ScriptErrorSheetController.h"

#include "ScriptDocument/ScriptDocumentBase.h"
#include "ScriptDocument/ScriptModel.h"

#include "BrowserView.h"
#include "CBrowserAEDescItem.h"

#include "Application/QVXApplication.h"
#include "languages/COSALanguage.h"
#include "services/ErrorText.h"
#include "services/OSALock.h"
#include "services/StyledTextConversion.h"

#include "MacToolboxLib/Help.h"

#include "AppKit/ActiveApplication.h"
#include "AppKit/Sheets.h"
#include "Foundation/NotificationCenter.h"

#include "CarbonCore/TryOr.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <functional>

namespace {

// Whether the error gave the value at all: "" (no data bytes) is a value and has its tab.
bool Shows(const CAEDesc& desc)
{
    return desc.GetType() != typeNull;
}

}  // namespace

namespace {

// Keeps a sheet back while the user works in another program: its window asks for attention,
// and the sheet opens once the window becomes active, then this goes. The toolkit learns that
// the window lost the keyboard a moment after the window manager moved it (see
// ActiveApplication.h) and takes no request for attention from a window it counts as active:
// while it still does, the request waits for the window's deactivation.
class OpenWhenActivated : public QObject {
public:
    OpenWhenActivated(QWidget* window, QDialog* sheet, std::function<void()> begin)
        : QObject(sheet), mWindow(window), mBegin(std::move(begin))
    {
        window->installEventFilter(this);
        if (!window->isActiveWindow())
            QApplication::alert(window);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != mWindow)
            return false;
        if (event->type() == QEvent::WindowDeactivate) {
            QApplication::alert(mWindow);
        } else if (event->type() == QEvent::WindowActivate) {
            mWindow->removeEventFilter(this);
            mBegin();
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> mWindow;
    std::function<void()> mBegin;
};

}  // namespace

ScriptErrorSheetController* ScriptErrorSheetController::attachedTo(QWidget* window)
{
    return window ? window->findChild<ScriptErrorSheetController*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

ScriptErrorSheetController* ScriptErrorSheetController::showSheet(QWidget* window, ScriptDocumentBase* document,
                                                                  bool saving, bool showLeaks, bool mayWait)
{
    if (!window || !document || attachedTo(window))
        return nullptr;
    ScriptModel* model = document->scriptModel();
    auto* sheet = new ScriptErrorSheetController(window, document, model->isRuntimeError(), showLeaks);
    sheet->mSaveAsText->setVisible(saving);

    QString language = QStringLiteral("AppleScript");
    if (COSALanguage* current = document->language())
        language = QString::fromStdU16String(current->GetRealName());
    sheet->mTitle->setText(model->isRuntimeError() ? tr("%1 Runtime Error").arg(language)
                                                   : tr("%1 Syntax Error").arg(language));
    QString message;
    if (Shows(model->errorMessage())) {
        // A message that cannot be read gives way to the one below.
        message = TryOr(QString(), [&] { return StyledDescToAttributedString(&model->errorMessage(), nullptr, 11).string(); });
    }
    if (message.isEmpty())
        message = QStringLiteral("The script stopped because %1")
                      .arg(QString::fromStdU16String(GetErrorText(model->errorNumber())));
    sheet->mMessage->setPlainText(message);
    sheet->mNumber->setText(QString::number(model->errorNumber()));

    if (model->isRuntimeError()) {
        struct Tab {
            const CAEDesc* value;
            const char* identifier;
            const char* label;
            bool evenEmptyList;
        };
        const Tab tabs[] = {
            {&model->errorPartialResult(), "partialResult", "Partial Result", false},
            {&model->errorOffendingObject(), "offendingObject", "Offending Object", false},
            {&model->errorApp(), "application", "Application", true},
            {&model->errorExpectedType(), "expectedType", "Expected Type", false},
        };
        const SOSAThreadLocker locker;
        for (const Tab& tab : tabs) {
            if (!Shows(*tab.value))
                continue;
            if (!tab.evenEmptyList && tab.value->GetType() == typeAEList && tab.value->CountItems() < 1)
                continue;
            auto* view = new BrowserView(sheet->mTabs);
            view->setObjectName(QString::fromLatin1(tab.identifier));
            // The value itself is the tab's row: a number or a text has no rows below it.
            view->setShowsRootItem(true);
            // Its text is the script's component's display of it.
            view->setOSAComponent(&model->component());
            view->setRootItem(new CBrowserAEDescItem(view, *tab.value, 0));
            sheet->mTabs->addTab(view, tr(tab.label));
        }
    }
    sheet->mTabs->setVisible(sheet->mTabs->count() > 0);
    // The window's one sheet at a time: a sheet already up (a save question a script asked
    // for) keeps the window until it ends, and this one comes then.
    const auto begin = [window, sheet] {
        AppKit::BeginSheet(sheet, window, [sheet](int returnCode) { sheet->sheetDidEnd(returnCode); });
    };
    if (!mayWait || AppKit::IsActiveApplication()) {
        begin();
    } else {
        // The error came while the user works in another program (and "Bring Traceleaf to the
        // front" did not bring it): a sheet shown now would raise the window and take the
        // keyboard. The window asks for attention; the sheet comes when the user comes to it.
        new OpenWhenActivated(window, sheet, begin);
    }
    return sheet;
}

ScriptErrorSheetController::ScriptErrorSheetController(QWidget* window, ScriptDocumentBase* document, bool runtime,
                                                       bool showLeaks)
    : QDialog(window), mShowLeaks(showLeaks), mDocument(document)
{
    setObjectName(runtime ? QStringLiteral("ScriptError") : QStringLiteral("CompileError"));
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    mTitle = new QLabel(this);
    mTitle->setTextFormat(Qt::PlainText);
    QFont bold = mTitle->font();
    bold.setBold(true);
    mTitle->setFont(bold);
    layout->addWidget(mTitle);
    auto* split = new QSplitter(Qt::Vertical, this);
    mMessage = new QTextEdit(split);
    mMessage->setReadOnly(true);
    mMessage->setFrameStyle(QFrame::NoFrame);
    mMessage->viewport()->setAutoFillBackground(false);
    mMessage->setStyleSheet(QStringLiteral("background: transparent"));
    mMessage->setMinimumHeight(48);
    mTabs = new QTabWidget(split);
    split->addWidget(mMessage);
    split->addWidget(mTabs);
    layout->addWidget(split, 1);
    auto* numberRow = new QHBoxLayout;
    numberRow->addWidget(new QLabel(tr("Error number:"), this));
    mNumber = new QLabel(this);
    mNumber->setObjectName(QStringLiteral("errorNumber"));
    numberRow->addWidget(mNumber, 1);
    layout->addLayout(numberRow);
    auto* buttons = new QDialogButtonBox(this);
    auto* help = buttons->addButton(QDialogButtonBox::Help);
    mSaveAsText = buttons->addButton(tr("Save As Text…"), QDialogButtonBox::ActionRole);
    auto* ok = buttons->addButton(QDialogButtonBox::Ok);
    ok->setDefault(true);
    layout->addWidget(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { doOK(); });
    connect(mSaveAsText, &QPushButton::clicked, this, [this] { doSaveAsText(); });
    connect(help, &QPushButton::clicked, this, [this] { doHelp(); });
    resize(480, 320);
    Foundation::NotificationCenter::defaultCenter().addObserver(
        this, QVXApplicationTerminatingNotification, nullptr, [this](const Foundation::Notification&) { doOK(); });
}

ScriptErrorSheetController::~ScriptErrorSheetController()
{
    // A sheet that goes with its window before it ends no longer hears the program quit.
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

void ScriptErrorSheetController::doOK(QObject*)
{
    done(1);
}

void ScriptErrorSheetController::reject()
{
    doOK();
}

void ScriptErrorSheetController::doSaveAsText(QObject*)
{
    done(0);
}

void ScriptErrorSheetController::doHelp(QObject*)
{
    GotoHelpPage(u"traceleafolder/developfolder/runfolder/errors.html");
}

void ScriptErrorSheetController::sheetDidEnd(int returnCode)
{
    Foundation::NotificationCenter::defaultCenter().removeObserver(this);
    ScriptDocumentBase* document = mDocument;
    if (document) {
        if (returnCode == 0) {
            if (document->metaObject()->indexOfMethod("doSaveAsText(QObject*)") >= 0)
                QMetaObject::invokeMethod(document, "doSaveAsText", Qt::QueuedConnection, Q_ARG(QObject*, nullptr));
        } else if (mShowLeaks && document->scriptModel()->closures().HasOpenClosures()) {
            QMetaObject::invokeMethod(document, "doShowClosures", Qt::QueuedConnection, Q_ARG(QObject*, nullptr));
        }
    }
}

#include "moc_ScriptErrorSheetController.cpp"
