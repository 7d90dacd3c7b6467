// The tell context of a piece of source: which application (and object) its tell blocks
// address. Applications named by their running process are remembered with their file, so
// that a tell block still names its application after the process has quit. And the default
// target the user chooses for the script.

#include "ScriptDocument/ScriptTellContext.h"

#include "ScriptDocument/ScriptDocumentBase.h"

#include "ScriptDocument/ScriptWindowToolbar.h"
#include "ScriptDocument/XTLOSAScriptModel.h"
#include "ScriptEditor/TLOSAScriptTextView.h"
#include "PellamKit/Utilities/BrowserClasses/CBrowserAbstractItem.h"

#include "languages/COSALanguage.h"
#include "services/OSALock.h"

#include "AppleEvents/AEDataModel.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/TryOr.h"
#include "Files/FileHelpers.h"
#include "Files/Files.h"

#include "AppKit/Application.h"
#include "AppKit/MainMenu.h"
#include "Foundation/CaughtFailure.h"
#include "MacToolboxLib/CFileSpec.h"
#include "MacToolboxLib/SendAppleEvent.h"

ScriptTellContext::ScriptTellContext(ScriptDocumentBase& document) : m_document(document) {}

void ScriptTellContext::followTellContextProcess(CAEDesc& application)
{
    TLOSAScriptTextView::followTellContextProcess(application);
}

void ScriptTellContext::tellContextApplication(CAEDesc& application, CAEDesc& object, int start, int end)
{
    const SOSAThreadLocker locker;
    // No tell context: the descriptors keep what they hold at this point.
    TryOr(false, [&] {
        if (m_document.m_language)
            m_document.m_language->GetTellContext(m_document.m_editorModel, start, end, false, application, object);
        followTellContextProcess(application);
        return true;
    });
}

bool ScriptTellContext::applicationFile(const CAEDescReader& application, FSRef& file)
{
    if (application.GetType() == typeObjectSpecifier) {
        bool isObject = false;
        return CBrowserAbstractItem::FindSpecifierApplication(application, file, isObject);
    }
    try {
        application.GetFileSpec(&file);
        return true;
    } catch (long) {
        return false;
    }
}

bool ScriptTellContext::tellContextApplicationFile(FSRef& file)
{
    CAEDesc application, object;
    tellContextApplication(application, object);
    if (!application.HasData() || application.GetType() == typeNull)
        return false;
    return applicationFile(application, file);
}

// --- The application of the tell block at the selection ------------------------------------------------

void ScriptTellContext::tellContextApplication(CAEDesc& application, CAEDesc& object)
{
    int start = 0, end = 0;
    m_document.selectedRange(start, end);
    tellContextApplication(application, object, start, end);
}

QString ScriptTellContext::tellContextApplicationName()
{
    try {
        FSRef ref;
        if (!tellContextApplicationFile(ref))
            return {};
        return QString::fromStdU16String(CFileSpec(ref).GetDisplayName());
    } catch (...) {
        return {};
    }
}

void ScriptTellContext::doOpenViewer()
{
    try {
        FSRef ref;
        if (!tellContextApplicationFile(ref))
            return;
        CAEDesc file;
        file.Set(FOUR_CHAR_CODE("fsrf"), &ref, sizeof ref);
        const QVX::CAEParameter direct{keyDirectObject, &file};
        QVX::SendEventToAnother(QVX::GetSelfAddress(), kAENoReply, kCoreEventClass, kAEOpenDocuments, &direct);
    } catch (...) {
        // Without a tell context or its application's file there is nothing to open.
        Foundation::LogCaughtFailure(QStringLiteral("The tell target's dictionary was not opened"));
    }
}

// --- The default target ---------------------------------------------------------------------------

void ScriptTellContext::doChangeDefaultTarget(QObject* sender)
{
    const auto* item = qobject_cast<AppKit::MenuItem*>(sender);
    if (!item || !m_document.isStopped())
        return;
    if (item->tag() == 1) {
        m_document.changeDefaultTarget(CAEDesc());
        return;
    }
    const QString path = item->representedObject().toString();
    if (path.isEmpty())
        return;
    FSRef application{};
    const QByteArray bytes = path.toUtf8();
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(bytes.constData()), &application, nullptr) != noErr) {
        if (AppKit::App())
            AppKit::App()->beep();
        return;
    }
    CAEDesc target;
    target.SetCFURL(&application);
    m_document.changeDefaultTarget(target);
}
