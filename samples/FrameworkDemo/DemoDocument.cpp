#include "DemoDocument.h"

#include "AppKit/NibRegistry.h"
#include "AppKit/PrintOperation.h"
#include "AppKit/TextView.h"
#include "Application/QVXWindow.h"

namespace {

const QString kTextType = QStringLiteral("public.plain-text");

// The document window's interface: a window whose content is a text view.
QWidget* BuildDocumentWindow(QObject*)
{
    auto* window = new QVXWindow;
    window->setCentralWidget(new AppKit::TextView);
    window->resize(520, 360);
    return window;
}

}  // namespace

DemoDocument::DemoDocument(QObject* parent) : AppKit::Document(parent)
{
    if (!AppKit::HasNib(QStringLiteral("DemoDocument")))
        AppKit::RegisterNib(QStringLiteral("DemoDocument"), BuildDocumentWindow);
    setFileType(kTextType);
}

bool DemoDocument::readFromData(const QByteArray& data, const QString&, QString*)
{
    m_text = QString::fromUtf8(data);
    return true;
}

QByteArray DemoDocument::dataOfType(const QString&, QString*)
{
    if (!windowControllers().isEmpty()) {
        if (auto* director = qobject_cast<DemoDocumentDirector*>(windowControllers().first()); director && director->textView())
            m_text = director->textView()->text();
    }
    return m_text.toUtf8();
}

QStringList DemoDocument::writableTypes() const
{
    return {kTextType};
}

QString DemoDocument::fileNameExtensionForType(const QString&) const
{
    return QStringLiteral("txt");
}

void DemoDocument::makeWindowControllers()
{
    auto* director = new DemoDocumentDirector;
    director->init();
    addWindowController(director);
    // Shown after the controller belongs to the document: the text counts as an edit.
    if (director->textView())
        director->textView()->setText(m_text);
}

void DemoDocumentDirector::awakeFromNib()
{
    auto* window = qobject_cast<QMainWindow*>(this->window());
    m_textView = window ? qobject_cast<AppKit::TextView*>(window->centralWidget()) : nullptr;
    if (!m_textView)
        return;
    m_textView->setReportsTextChanges(true);
    connect(m_textView, &QsciScintilla::textChanged, this, [this] {
        if (AppKit::Document* document = this->document())
            document->updateChangeCount(AppKit::Document::ChangeDone);
    });
}

void DemoDocumentDirector::printShowingPrintPanel(bool showPanels)
{
    if (!m_textView)
        return;
    auto* operation = new AppKit::PrintOperation(m_textView, printInfo(), this);
    operation->setShowsPrintPanel(showPanels);
    operation->setJobTitle(document() ? document()->displayName() : QString());
    runModalPrintOperation(operation, [operation](bool) { operation->deleteLater(); });
}

#include "moc_DemoDocument.cpp"
