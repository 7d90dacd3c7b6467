#pragma once
// CAppleTraceleafLanguage: AppleScript through the debugging component ('daDU'). Its
// debugger operations reach the component instance that holds the script: each makes one call
// (SetCodeCoverage(false) two) and throws a failing status as `long`. For a script that is not
// compiled (script ID 0) nothing is called: the reads answer false, except that breakpoints
// and code coverage read as enabled, so both default to on for a new script.

#include "languages/CAppleScriptLanguage.h"

class CAppleTraceleafLanguage : public CAppleScriptLanguage {
public:
    using CAppleScriptLanguage::CAppleScriptLanguage;

    TCLString GetRealName() const override;
    bool SupportsDebugging() const override;
    bool SupportsExportRunOnly() const override;
    bool SupportsBreakOnExceptions() const override;
    bool SupportsBreakpoints() const override;
    bool SupportsCodeCoverage() const override;

    bool GetTracing(const COSAIDReader& script) const override;
    void SetTracing(const COSAIDReader& script, bool tracing) const override;
    bool ExceptionThrown(const COSAIDReader& script) const override;
    void ResetExceptionThrown(const COSAIDReader& script) const override;
    bool GetBreakOnExceptions(const COSAIDReader& script) const override;
    void SetBreakOnExceptions(const COSAIDReader& script, bool breakOnExceptions) const override;
    bool GetBreakpointsEnabled(const COSAIDReader& script) const override;
    void SetBreakpointsEnabled(const COSAIDReader& script, bool enabled) const override;
    void ClearAllBreakpoints(const COSAIDReader& script) const override;
    void ClearBreakpoint(const COSAIDReader& script, long offset) const override;
    bool GetBreakpoint(const COSAIDReader& script, long offset, CAEDesc& breakpoint) const override;
    void GetAllBreakpoints(const COSAIDReader& script, CAEDesc& breakpoints) const override;
    void SetBreakpoint(const COSAIDReader& script, long offset, const CAEDescReader& value) const override;
    bool GetCodeCoverage(const COSAIDReader& script) const override;
    void SetCodeCoverage(const COSAIDReader& script, bool coverage) const override;
    void ClearCodeCoverage(const COSAIDReader& script) const override;

    // Switches the document back to the plain AppleScript language (when there is one).
    void ToggleDebugging(ScriptDocumentBase* document) override;
};
