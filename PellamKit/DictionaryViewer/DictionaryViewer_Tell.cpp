// Script text from a dictionary: a tell block addressed to the dictionary's application, the
// call of one of its commands or the handler of one of its events (in a using terms from block
// for the application, where a command would get its tell block), inserted as a clipping at
// the selection of a script window. The Tell commands of the dictionary windows, the
// Applications palette and dropped dictionary entries all come here.
#include "PellamKit/DictionaryViewer/DictionaryViewer.h"
#include "languages/AppleScriptLiterals.h"
#include "PellamKit/DictionaryViewer/DictionaryTell.h"

#include "AppKit/Application.h"
#include "AppKit/Window.h"
#include "CocoaAdditions/QVXEventAdditions.h"
#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/DisplayNameOr.h"
#include "QVXTextEditor/QVXClippingEngine.h"
#include "ScriptEditor/TLOSAScriptModel.h"
#include "ScriptEditor/TLOSAScriptTextView.h"
#include "dictionary/SDEFEntries.h"
#include "languages/COSALanguage.h"
#include "services/DisplayText.h"

#include "AppleEvents/AEDataModel.h"
#include "Files/Files.h"

namespace {

DictionaryViewer::ScriptTargetProvider& TargetProvider()
{
    static DictionaryViewer::ScriptTargetProvider provider;
    return provider;
}

void BeepOnce()
{
    if (AppKit::Application* app = AppKit::Application::shared())
        app->beep();
}

// A file's name inside a one-line comment: line breaks become spaces, so that no name can end
// the comment and put code into the script.
QString OneLine(QString text)
{
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n' || u == u'\r' || u == 0x2028 || u == 0x2029 || u == 0x85 || u == 0x0B || u == 0x0C)
            c = QLatin1Char(' ');
    }
    return text;
}

bool SameFile(const FSRef& a, const FSRef& b)
{
    return FSCompareFSRefs(&a, &b) == noErr;
}

}  // namespace

void DictionaryViewer::setScriptTargetProvider(ScriptTargetProvider provider)
{
    TargetProvider() = std::move(provider);
}

DictionaryViewer::ScriptTarget DictionaryViewer::scriptTargetFor(bool newScript)
{
    return TargetProvider() ? TargetProvider()(newScript) : ScriptTarget();
}

DictionaryViewer::TellKind DictionaryViewer::tellKindOf(const EntryBase* entry)
{
    // An event is a command too; it is answered by a handler.
    if (dynamic_cast<const SDEFDictionary::EventEntry*>(entry))
        return TellKind::EventHandler;
    if (dynamic_cast<const SDEFDictionary::CommandEntry*>(entry))
        return TellKind::Command;
    return TellKind::TellBlock;
}

QVXClipping DictionaryViewer::tellClipping(TellKind kind, bool tellNeeded, const QString& application,
                                           const QString& file, const QString& code)
{
    QVXClipping clipping;
    if (kind == TellKind::TellBlock && !tellNeeded)
        return clipping;
    // A handler cannot stand inside a tell block: the script would not compile. It takes the
    // application's terms from a using terms from block instead, which it may sit in.
    const bool terms = kind == TellKind::EventHandler;
    if (tellNeeded) {
        clipping.appendTemplate(terms ? QStringLiteral("using terms from application ")
                                      : QStringLiteral("tell application "));
        clipping.appendLiteral(AppleScriptSource::StringLiteral(application));
        clipping.appendTemplate(QStringLiteral("\n"));
    }
    if (kind == TellKind::TellBlock) {
        clipping.appendTemplate(QStringLiteral("\t[[selected-lines:-- your "));
        clipping.appendLiteral(OneLine(file));
        clipping.appendTemplate(QStringLiteral(" code goes here]]\n"));
    } else {
        clipping.appendTemplate(code);
    }
    if (tellNeeded)
        clipping.appendTemplate(terms ? QStringLiteral("end using terms from\n") : QStringLiteral("end tell\n"));
    if (kind != TellKind::TellBlock)
        clipping.appendTemplate(QStringLiteral("[[selected-lines]]"));
    return clipping;
}

bool DictionaryViewer::insertTellBlockFor(const EntryBase* entry, Dictionary* dictionary)
{
    return insertTellBlockFor(entry, dictionary, QVX::IsOptionKeyDown());
}

bool DictionaryViewer::insertTellBlockFor(const EntryBase* entry, Dictionary* dictionary, bool newScript)
{
    if (!dictionary) {
        BeepOnce();
        return false;
    }
    const ScriptTarget target = scriptTargetFor(newScript);
    if (!DictionaryTell::insertInto(target.textView, target.editable, entry, dictionary))
        return false;
    if (auto* window = qobject_cast<AppKit::Window*>(target.textView->window()))
        window->makeKeyAndOrderFront(nullptr);
    else if (QWidget* window = target.textView->window())
        window->raise(), window->activateWindow();
    return true;
}

bool DictionaryTell::insertInto(TLOSAScriptTextView* view, bool editable, const SDEFDictionary::EntryBase* entry,
                                Dictionary* dictionary)
{
    using TellKind = DictionaryViewer::TellKind;
    if (!dictionary || !view || !editable || !view->isEditable()) {
        BeepOnce();
        return false;
    }

    const CFileSpec dictionaryFile = dictionary->GetFileSpec();
    bool tellNeeded = false;
    if (!dictionary->IsScriptingAddition()) {
        CAEDesc application;
        CAEDesc object;
        view->tellContextApplication(application, object);
        TLOSAScriptModel* model = view->scriptModel();
        if ((application.descriptorType == typeNull || !application.dataHandle) && model && model->hasDefaultTarget()) {
            const FSRef file = model->defaultTargetFile();
            CAEDesc defaultTarget;
            if (const OSErr status = AECreateDesc(typeFSRef, &file, sizeof file, &defaultTarget); status != noErr)
                throw long(status);
            application = std::move(defaultTarget);
        }
        if (application.descriptorType == typeNull || !application.dataHandle) {
            tellNeeded = true;
        } else {
            // The view finds the file of an application named by file, process or specifier.
            FSRef applicationFile;
            tellNeeded = !view->applicationFileOf(application, applicationFile) ||
                         !SameFile(applicationFile, dictionaryFile);
        }
    }

    const TellKind kind = DictionaryViewer::tellKindOf(entry);
    QString code;
    if (kind != TellKind::TellBlock) {
        TLOSAScriptModel* model = view->scriptModel();
        if (COSALanguage* language = model ? model->language() : nullptr) {
            UTF16OutputStream out;
            language->GenerateCode(static_cast<const SDEFDictionary::CommandEntry*>(entry),
                                   kind == TellKind::EventHandler ? 2 : 1, tellNeeded ? "\t" : "", out);
            code = QString::fromStdU16String(out.str());
        }
    }
    QString application;
    QString file;
    // GetBundleDisplayName gives the empty name for a file it cannot look up.
    if (tellNeeded)
        application = QString::fromStdU16String(GetBundleDisplayName(dictionaryFile));
    if (kind == TellKind::TellBlock)
        file = DisplayNameOr(dictionaryFile, QString());
    const QVXClipping clipping = DictionaryViewer::tellClipping(kind, tellNeeded, application, file, code);
    if (clipping.text().isEmpty()) {
        BeepOnce();
        return false;
    }

    if (!view->insertClipping(clipping))
        return false;
    view->setUndoActionName(kind == TellKind::EventHandler ? QStringLiteral("Insert Event Handler")
                            : kind == TellKind::Command    ? QStringLiteral("Insert Command")
                                                           : QStringLiteral("Insert Tell Block"));
    return true;
}
