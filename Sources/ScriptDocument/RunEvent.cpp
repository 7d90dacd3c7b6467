// History entries of the events a script document ran.
#include "ScriptDocument/RunEvent.h"

#include "ScriptDocument/ScriptModel.h"

#include "MacToolboxLib/COSAID.h"
#include "services/OSALock.h"

#include "Foundation/CaughtFailure.h"

#include <atomic>

const char16_t* const RunEvent::kNoSourceText = u"cannot display AppleScript souce";

namespace {
std::atomic<quint64> sNextSerial{1};
}

RunEvent::RunEvent(ScriptModel* model, const AEDesc& event, AEEventClass eventClass, AEEventID eventID,
                   UInt32 checksum)
    : mModel(model), mChecksum(checksum), mEventClass(eventClass), mEventID(eventID), mSerial(sNextSerial++)
{
    if (event.descriptorType != typeNull && event.dataHandle)
        mEvent.Copy(&event);
}

std::u16string RunEvent::GetSource()
{
    if (mSource.empty() && !MakeSource(mModel, mEvent, mSource)) {
        mSource.clear();
        return kNoSourceText;
    }
    return mSource;
}

bool RunEvent::MakeSource(ScriptModel* model, const AEDesc& event, std::u16string& source)
{
    const SOSAThreadLocker locker;
    // The event renders against its own target, so a command to the program itself reads
    // as one: the model's default target stands in for the moment.
    CAEDesc savedTarget;
    try {
        savedTarget.Copy(&model->defaultTarget());
    } catch (...) {
        return false;
    }
    COSAID script(model->component().GetComponent());
    try {
        OSAID coerced = kOSANullScript;
        FailOSErr(OSACoerceFromDesc(script.GetComponent(), &event, kOSAModeNull, &coerced));
        script.Aquire(coerced);
        CAEDesc address;
        CAEDescReader(event).GetAttribute(keyAddressAttr, address);
        model->SetDefaultTarget(address);
        CAEDesc text;
        script.GetSource(text, typeChar);
        CAEDescReader(text).GetString(source);
        // One line in a menu or the event bar: the source's closing line end goes.
        while (!source.empty() && (source.back() == u'\n' || source.back() == u'\r' || source.back() == u' '))
            source.pop_back();
        model->SetDefaultTarget(savedTarget);
        return true;
    } catch (...) {
        try {
            model->SetDefaultTarget(savedTarget);
        } catch (...) {
            Foundation::LogCaughtFailure(QStringLiteral("The script's default target was not put back after reading the event's source"));
        }
        return false;
    }
}
