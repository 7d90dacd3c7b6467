/*
 * Turns debugger requests on a script into calls on the OSA component that holds it. On/off
 * settings go through GetFlag and SetFlag, which use the standard script-info calls with a
 * debugger selector; breakpoints and coverage counts use the numbered debugger calls. HasScript
 * comes first in each of these operations, since a null script ID has nothing to ask. Statuses
 * pass through FailOSErr, so a caller has to expect an exception from reads as well as writes.
 */
#include "languages/CAppleTraceleafLanguage.h"

#include "languages/ApplicationModel.h"
#include "languages/COSAComponent.h"
#include "languages/DebuggerComponentCalls.h"
#include "languages/LanguageClients.h"

#include "MacToolboxLib/FailOSErr.h"

namespace {

bool HasScript(const COSAIDReader& script) { return script.GetOSAID() != kOSANullScript; }

// Callers must have checked HasScript first; the script ID is passed on as it is.
bool GetFlag(const COSAIDReader& script, OSType selector)
{
    long value = 0;
    FailOSErr(OSAGetScriptInfo(script.GetComponent(), script.GetOSAID(), selector, &value));
    // Any non-zero value counts as set, so 1 and 2 both read as true.
    return value != 0;
}

void SetFlag(const COSAIDReader& script, OSType selector, bool value)
{
    FailOSErr(OSASetScriptInfo(script.GetComponent(), script.GetOSAID(), selector, value ? 1 : 0));
}

}  // namespace

// Gives the language's plain name in place of the one the component was registered under, which
// GetName still returns.
TCLString CAppleTraceleafLanguage::GetRealName() const { return u"AppleScript"; }
bool CAppleTraceleafLanguage::SupportsDebugging() const { return true; }
// Switches off again what the plain AppleScript parent class allows.
bool CAppleTraceleafLanguage::SupportsExportRunOnly() const { return false; }
bool CAppleTraceleafLanguage::SupportsBreakOnExceptions() const { return true; }
bool CAppleTraceleafLanguage::SupportsBreakpoints() const { return true; }
bool CAppleTraceleafLanguage::SupportsCodeCoverage() const { return true; }

bool CAppleTraceleafLanguage::GetTracing(const COSAIDReader& script) const
{
    // The && stops before GetFlag for an uncompiled script, so no component call is made and the
    // answer is false.
    return HasScript(script) && GetFlag(script, kDebuggerTracing);
}

void CAppleTraceleafLanguage::SetTracing(const COSAIDReader& script, bool tracing) const
{
    if (HasScript(script))
        SetFlag(script, kDebuggerTracing, tracing);
}

bool CAppleTraceleafLanguage::ExceptionThrown(const COSAIDReader& script) const
{
    return HasScript(script) && GetFlag(script, kDebuggerExceptionThrown);
}

void CAppleTraceleafLanguage::ResetExceptionThrown(const COSAIDReader& script) const
{
    // This class only ever clears the flag; it never writes true to it.
    if (HasScript(script))
        SetFlag(script, kDebuggerExceptionThrown, false);
}

bool CAppleTraceleafLanguage::GetBreakOnExceptions(const COSAIDReader& script) const
{
    return HasScript(script) && GetFlag(script, kDebuggerBreakOnExceptions);
}

void CAppleTraceleafLanguage::SetBreakOnExceptions(const COSAIDReader& script, bool breakOnExceptions) const
{
    if (HasScript(script))
        SetFlag(script, kDebuggerBreakOnExceptions, breakOnExceptions);
}

bool CAppleTraceleafLanguage::GetBreakpointsEnabled(const COSAIDReader& script) const
{
    // The || reverses the default: an uncompiled script reads as enabled. As the setter ignores
    // such a script, SetBreakpointsEnabled(script, false) followed by this read still gives true
    // until the script has an ID.
    return !HasScript(script) || GetFlag(script, kDebuggerBreakpointsEnabled);
}

void CAppleTraceleafLanguage::SetBreakpointsEnabled(const COSAIDReader& script, bool enabled) const
{
    if (HasScript(script))
        SetFlag(script, kDebuggerBreakpointsEnabled, enabled);
}

void CAppleTraceleafLanguage::ClearAllBreakpoints(const COSAIDReader& script) const
{
    if (HasScript(script))
        FailOSErr(DebuggerComponentCall210F(script.GetComponent(), script.GetOSAID()));
}

void CAppleTraceleafLanguage::ClearBreakpoint(const COSAIDReader& script, long offset) const
{
    if (HasScript(script))
        FailOSErr(DebuggerComponentCall210E(script.GetComponent(), script.GetOSAID(), offset));
}

bool CAppleTraceleafLanguage::GetBreakpoint(const COSAIDReader& script, long offset, CAEDesc& breakpoint) const
{
    // Emptied first, so a failing call never leaves an older value behind.
    breakpoint.Free();
    // False means there was no script to ask. True means only that the call succeeded; what it
    // delivered has to be read from the descriptor.
    if (!HasScript(script))
        return false;
    FailOSErr(DebuggerComponentCall210C(script.GetComponent(), script.GetOSAID(), offset, &breakpoint));
    return true;
}

void CAppleTraceleafLanguage::GetAllBreakpoints(const COSAIDReader& script, CAEDesc& breakpoints) const
{
    // Emptied before the check, so an uncompiled script gives an empty descriptor and not the
    // caller's old content.
    breakpoints.Free();
    if (HasScript(script))
        FailOSErr(DebuggerComponentCall210D(script.GetComponent(), script.GetOSAID(), &breakpoints));
}

void CAppleTraceleafLanguage::SetBreakpoint(const COSAIDReader& script, long offset, const CAEDescReader& value) const
{
    if (HasScript(script))
        FailOSErr(DebuggerComponentCall210B(script.GetComponent(), script.GetOSAID(), offset, &value));
}

bool CAppleTraceleafLanguage::GetCodeCoverage(const COSAIDReader& script) const
{
    return !HasScript(script) || GetFlag(script, kDebuggerCodeCoverage);
}

void CAppleTraceleafLanguage::SetCodeCoverage(const COSAIDReader& script, bool coverage) const
{
    if (!HasScript(script))
        return;
    // The flag is written before the counts are cleared: if writing it throws, the counts are
    // kept. Switching coverage on leaves existing counts alone.
    SetFlag(script, kDebuggerCodeCoverage, coverage);
    // Counts of a run with coverage off would only be stale.
    if (!coverage)
        FailOSErr(DebuggerComponentCall2101(script.GetComponent(), script.GetOSAID()));
}

void CAppleTraceleafLanguage::ClearCodeCoverage(const COSAIDReader& script) const
{
    if (HasScript(script))
        FailOSErr(DebuggerComponentCall2101(script.GetComponent(), script.GetOSAID()));
}

void CAppleTraceleafLanguage::ToggleDebugging(ScriptDocumentBase* document)
{
    // Overrides the parent's version, which would switch to the debugging language. The plain
    // language is looked up on each call, and without one the document keeps its language.
    if (COSALanguage* plain = gApplicationModel.GetLanguage(kAppleScriptSubtype))
        LanguageClients::SetDocumentLanguage(document, plain);
}
