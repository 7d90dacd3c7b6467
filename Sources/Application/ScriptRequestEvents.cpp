// Scripts handed over by other processes (to debug or to edit) and text recorded while a
// document records.
#include "Application/AppleEventHandlers.h"

#include "AppKit/DocumentController.h"
#include "Application/MainController.h"
#include "Application/Scripting/ScriptingValues.h"
#include "CarbonCore/FourCharCode.h"
#include "MacToolboxLib/CAEDesc.h"
#include "ScriptDocument/ExternalScriptDocument.h"
#include "monitors/ExternalDebuggingTask.h"
#include "services/ErrorAlert.h"
#include "services/ErrorText.h"
#include "services/StyledTextConversion.h"

#include <QCoreApplication>
#include <QTimer>

#include <memory>

namespace {

constexpr int kDebugTaskDelayMs = 50;

template <class Document>
OSErr OpenExternalScript(const AppleEvent* event, AppleEvent* reply)
{
    auto document = std::make_unique<Document>(false);
    try {
        document->makeWindowControllers();
        // One of the program's documents: Quit and the Window menu see it like any other, so
        // its changes are never dropped unasked.
        if (AppKit::DocumentController* controller = AppKit::DocumentController::shared())
            controller->addDocument(document.get());
        document->openExternalScript(event);
        document->makeKeyAndOrderFront();
        CAEDesc specifier;
        MakeDocumentSpecifier(document.get(), &specifier);
        FailOSErr(AEPutParamDesc(reply, keyDirectObject, &specifier));
        // From now on the document lives as long as its windows.
        document.release();
        return noErr;
    } catch (long status) {
        document->close();
        document.release()->deleteLater();
        // The sender has the error with its words, and the user is told why no script window
        // came up. Inside a request the alert only tells: it is kept until the reply has left
        // and never holds the sender. A cancellation tells nobody anything.
        const OSErr error = OSErr(status);
        ScriptingValues::PutError(reply, error, QString::fromStdU16String(GetErrorText(error)));
        ShowErrorAlert(QCoreApplication::translate("ScriptRequestEvents", "Cannot Open Script"), error, nullptr);
        return error;
    } catch (...) {
        document->close();
        document.release()->deleteLater();
        return -10000;
    }
}

}  // namespace

OSErr HandleDebugScriptEvent(const AppleEvent* event, AppleEvent*, SRefCon)
{
    return CatchHandlerStatus([&]() -> OSErr {
        CAEDesc idDesc;
        FailOSErr(AEGetParamDesc(event, FOUR_CHAR_CODE("DSID"), typeWildCard, &idDesc));
        QString debugID;
        idDesc.GetString(debugID);

        ScriptDocumentBase* document = gMainController ? gMainController->findOpenScriptWithDebugID(debugID) : nullptr;
        const bool existing = document != nullptr;
        std::unique_ptr<ExternalScriptDocument> made;
        if (!existing) {
            made = std::make_unique<ExternalScriptDocument>(true);
            made->makeWindowControllers();
            if (AppKit::DocumentController* controller = AppKit::DocumentController::shared())
                controller->addDocument(made.get());
            document = made.get();
        }
        auto* task = new ExternalDebuggingTask(document, existing, event);
        made.release();
        // The request is answered before the run starts.
        QTimer::singleShot(kDebugTaskDelayMs, task, [task] { task->perform(nullptr); });
        return noErr;
    });
}

OSErr HandleEditObjectScriptEvent(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    return OpenExternalScript<OMExternalScriptDocument>(event, reply);
}

OSErr HandleEditScriptDataEvent(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    return OpenExternalScript<NOMExternalScriptDocument>(event, reply);
}

OSErr HandleRecordedTextEvent(const AppleEvent* event, AppleEvent*, SRefCon)
{
    return CatchHandlerStatus([&]() -> OSErr {
        DescType eventID = 0, actual = 0;
        Size size = 0;
        FailOSErr(AEGetAttributePtr(event, keyEventIDAttr, typeType, &actual, &eventID, sizeof eventID, &size));
        if (eventID != FOUR_CHAR_CODE("recd"))
            return errAEEventNotHandled;
        ScriptDocumentBase* document = gRecordingDocument.data();
        if (!document)
            return noErr;
        CAEDesc text;
        FailOSErr(AEGetParamDesc(event, keyDirectObject, typeWildCard, &text));
        const AttributedString recorded = StyledDescToAttributedString(&text, nullptr, 9999);
        document->appendSourceString(recorded.string());
        document->appendSourceString(QStringLiteral("\r"));
        document->makeDirty();
        return noErr;
    });
}

OSErr HandleSubroutineCallEvent(const AppleEvent* event, AppleEvent* reply, SRefCon refcon)
{
    auto* controller = refcon ? static_cast<MainController*>(refcon) : gMainController;
    controller->handleSubroutineCallEvent(event, reply);
    return noErr;
}
