// An instance's side of talking to applications: its events leave through the host's send
// procedure (AESend when the host installed none), and its default target names the
// application of commands outside any tell.

#include "component/AppleScriptInstance.h"

#include "AppleEvents/AEAddress.h"
#include "component/AeteWriter.h"
#include "component/ApplicationLocator.h"
#include "component/EventSource.h"
#include "engine/Display.h"
#include "engine/Parser.h"
#include "engine/PrettyPrinter.h"
#include "engine/UnicodeText.h"

namespace AppleScript {

OSErr AppleScriptInstance::sendThroughHost(const AppleEvent& event, AppleEvent& reply, AESendMode mode,
    SInt32 timeout, AEIdleUPP idle)
{
    AEInitializeDesc(&reply);
    OSASendUPP proc = nullptr;
    SRefCon refCon = nullptr;
    {
        std::lock_guard guard(procsMutex_);
        proc = sendProc_;
        refCon = sendRefCon_;
    }
    // Sent with the instance let go: the host's procedure, or the handlers that answer in
    // this process (the standard additions ask the person through the host's interaction
    // handler), may hand the host's lock to a thread that calls the instance.
    return callHost([&] {
        return proc ? proc(&event, &reply, mode, kAENormalPriority, timeout, idle, nullptr, refCon)
                    : AESend(&event, &reply, mode, kAENormalPriority, timeout, idle, nullptr);
    });
}

void AppleScriptInstance::sendLogEvent(Interpreter::LogRequest request, const Value& value)
{
    const bool comment = request == Interpreter::LogRequest::Comment;
    const AEEventClass eventClass = comment ? kASAppleScriptSuite : FOUR_CHAR_CODE("ToyS");
    const AEEventID eventID = comment ? FOUR_CHAR_CODE("cmnt")
        : request == Interpreter::LogRequest::Start ? FOUR_CHAR_CODE("log1") : FOUR_CHAR_CODE("log0");
    AEDesc self, event, reply, direct;
    AEInitializeDesc(&self);
    AEInitializeDesc(&event);
    AEInitializeDesc(&reply);
    AEInitializeDesc(&direct);
    if (AECreateSelfAddress(&self) == noErr
        && AECreateAppleEvent(eventClass, eventID, &self, kAutoGenerateReturnID, kAnyTransactionID, &event) == noErr) {
        bool complete = true;
        if (comment) {
            // A value with no descriptor of its own (a handler) is logged as it displays.
            if (ValueToDescriptor(value, this, &direct) != noErr) {
                const std::u16string text = DisplayValue(value);
                complete = AECreateDesc(typeUnicodeText, text.data(), Size(text.size() * 2), &direct) == noErr;
            }
            complete = complete && AEPutParamDesc(&event, keyDirectObject, &direct) == noErr;
        }
        if (complete)
            sendThroughHost(event, reply, kAENoReply | kAEDontRecord, kAEDefaultTimeout, nullptr);
    }
    AEDisposeDesc(&direct);
    AEDisposeDesc(&reply);
    AEDisposeDesc(&event);
    AEDisposeDesc(&self);
}

Value AppleScriptInstance::defaultApplication() const
{
    if (defaultTarget_.descriptorType == typeNull || AEGetDescDataSize(&defaultTarget_) == 0)
        return Value();
    return ApplicationEvents::ApplicationForAddress(defaultTarget_);
}

OSAError AppleScriptInstance::GetAppTerminology(SInt32, FSSpec* fileSpec, SInt16, Boolean* didLaunch,
                                                AEDesc* terminologyList)
{
    std::lock_guard lock(mutex_);
    *didLaunch = false;
    const std::string path = PathOfApplicationSpec(*fileSpec);
    if (path.empty())
        return fnfErr;
    const ApplicationSpec spec{AppCodes::ByName, FromUtf8(path)};
    const bool wasRunning = FindRunningApplication(spec).has_value();
    // Asked for an application's terminology, the component may start it (and says so).
    const ApplicationEvents::StartingForTerms asked;
    TerminologyPtr terms;
    try {
        ResolvedApplication resolved;
        terms = applications_.applicationTerms(spec, resolved);
    } catch (const AppleScript::ScriptError&) {
        return fnfErr;
    }
    *didLaunch = !wasRunning && FindRunningApplication(spec).has_value();
    // An application without terms has no terminology to give.
    if (!terms || terms->empty())
        return resNotFound;
    return MakeAeteDescriptor({terms}, terminologyList);
}

OSAError AppleScriptInstance::GetSysTerminology(SInt32, SInt16, AEDesc* terminologyList)
{
    std::lock_guard lock(mutex_);
    std::vector<TerminologyPtr> suites{BuiltInApplicationTerms()};
    for (auto& terms : applications_.additionTerms())
        suites.push_back(terms);
    return MakeAeteDescriptor(suites, terminologyList);
}

OSAError AppleScriptInstance::StartRecording(OSAID* compiledScriptToModifyID)
{
    std::lock_guard lock(mutex_);
    if (recorder_)
        return errOSARecordingIsAlreadyOn;
    if (*compiledScriptToModifyID == kOSANullScript) {
        // Recording into nothing starts a new script.
        ScriptEntry entry;
        if (OSAError status = compileText(u"", entry))
            return status;
        *compiledScriptToModifyID = ids_.add(std::move(entry));
    } else if (ScriptEntry* entry = ids_.find(*compiledScriptToModifyID); !entry || !entry->isScript()) {
        return errOSAInvalidID;
    }
    auto render = [this](const AppleEvent& event, const Value& application) -> std::u16string {
        RenderedSource rendered;
        try {
            if (RenderDescriptor(event, application, applications_, this, rendered) != noErr)
                return {};
        } catch (...) {
            return {};
        }
        std::u16string text = rendered.text ? rendered.text->text : PrettyPrint(*rendered.program).text;
        while (!text.empty() && text.back() == u'\n')
            text.pop_back();
        return text;
    };
    auto deliver = [this](const std::u16string& text) {
        // The host hears of each recorded piece as an 'ascr'/'recd' event to itself.
        AEDesc self, event, reply;
        AEInitializeDesc(&event);
        AEInitializeDesc(&reply);
        if (AECreateSelfAddress(&self) != noErr)
            return;
        if (AECreateAppleEvent(kASAppleScriptSuite, FOUR_CHAR_CODE("recd"), &self, kAutoGenerateReturnID,
                kAnyTransactionID, &event) == noErr) {
            AEPutParamPtr(&event, keyDirectObject, typeUnicodeText, text.data(), Size(text.size() * 2));
            sendThroughHost(event, reply, kAENoReply | kAEDontRecord, kAEDefaultTimeout, nullptr);
        }
        AEDisposeDesc(&reply);
        AEDisposeDesc(&event);
        AEDisposeDesc(&self);
    };
    recorder_ = std::make_unique<Recorder>(render, deliver);
    return noErr;
}

OSAError AppleScriptInstance::StopRecording(OSAID compiledScriptID)
{
    std::unique_ptr<Recorder> recorder;
    {
        std::lock_guard lock(mutex_);
        recorder = std::move(recorder_);
    }
    if (!recorder)
        return noErr;
    // Stopped without the lock: the recorder's threads may need the instance to finish.
    const std::u16string recorded = recorder->stop();
    recorder.reset();
    std::lock_guard lock(mutex_);
    ScriptEntry* entry = ids_.find(compiledScriptID);
    if (!entry || !entry->isScript() || recorded.empty())
        return entry ? noErr : errOSAInvalidID;
    const auto& program = entry->value.script()->program();
    std::u16string source = program && !entry->runOnly ? program->source : std::u16string();
    if (!source.empty() && source.back() != u'\n' && source.back() != u'\r')
        source += u"\n";
    source += recorded;
    ScriptEntry updated;
    if (OSAError status = compileText(source, updated))
        return status;
    ids_.replace(compiledScriptID, std::move(updated));
    return noErr;
}

}  // namespace AppleScript
