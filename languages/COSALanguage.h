#pragma once
// COSALanguage: one installed OSA scripting language as the editor, the documents and the
// debugger see it. Nobody asks the Component Manager what a component can do; they ask its
// language object: its name, its subtype, the editor and debugger features it supports and,
// for AppleScript, the source services.
//
// Language objects are made by the component scan of the application model and live for the
// whole process: they are never destroyed (so the class has no virtual destructor), and a
// language whose component has gone stays, marked invalid. Callers hold plain pointers.
//
// The virtual operations keep a fixed order (the language subclasses and the editor rely on
// each slot); add new ones only at the end of a subclass. The base bodies below are those of a
// language the program knows nothing special about.
//
// A subclass that overrides one form of GetSourceState should bring the other into scope
// (`using COSALanguage::GetSourceState;`).

#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/COSAID.h"
#include "MacToolboxLib/TCLString.h"
#include "dictionary/SDEFDictionary.h"
#include "services/DisplayText.h"

#include "Components/Components.h"

#include <QString>

#include <sstream>
#include <vector>

class AttributedString;
class ScriptDocumentBase;
class TLOSAScriptModel;
class TLOSAScriptTextView;
class TOCModel;

// The text that code generation writes.
using UTF16OutputStream = std::basic_ostringstream<char16_t>;

// States of a source position (GetSourceState).
enum : long {
    kSourceStateCode = 0,
    kSourceStateString = 1,
    kSourceStateComment = 2,
};

// Results of Balance.
enum : long {
    kBalanceFound = 0,        // the out range is the construct
    kBalanceUnbalanced = 1,   // the text ended before a closer, or a nested construct failed
    kBalanceMismatch = 2,     // a closer of another kind
    kBalanceNothing = 3,      // no opener before the selection
};

class COSALanguage {
public:
    // A valid language for a registered component: its name (as the Component Manager
    // reports it), its component flags, the component, its subtype and its version.
    COSALanguage(const TCLString& name, UInt32 flags, Component component, OSType languageID, SInt32 version);
    COSALanguage(const COSALanguage&) = delete;
    COSALanguage& operator=(const COSALanguage&) = delete;

    // --- What the language is -----------------------------------------------------------------
    virtual const TCLString& GetName() const;
    // The name the user knows the language by (the debugging AppleScript is "AppleScript").
    virtual TCLString GetRealName() const;
    virtual OSType GetLanguageID() const;
    // The subtype of the language this one is a variant of ('ascr' for every AppleScript).
    virtual OSType GetLanguageFamilyID() const;
    virtual Component GetComponent() const;
    virtual SInt32 GetVersion() const;
    virtual bool IsAppleScript() const;
    virtual bool IsValid() const;
    virtual void SetValid(bool valid);
    virtual TCLString GetFileExtension() const;
    virtual TCLString GetCommentString() const;
    virtual std::vector<TCLString> GetCommentStrings() const;

    // --- What it supports ---------------------------------------------------------------------
    virtual bool SupportsRecording() const;
    virtual bool SupportsAppleEvents() const;
    virtual bool SupportsGetSource() const;
    virtual bool SupportsNextPrevTOCEntry() const;
    virtual bool SupportsDebugging() const;
    virtual bool SupportsExportRunOnly() const;
    virtual bool SupportsDefaultTarget() const;
    virtual bool SupportsBreakOnExceptions() const;
    virtual bool SupportsBreakpoints() const;
    virtual bool SupportsCodeCoverage() const;
    virtual bool SupportsRealtimeParsing() const;
    virtual bool SupportsBalance() const;
    virtual bool SupportsTellContext() const;
    virtual bool SupportsTOC() const;
    virtual bool SupportsGeneration() const;

    // --- Debugger controls of a compiled script (offsets are the component's source offsets) ---
    virtual bool GetTracing(const COSAIDReader& script) const;
    virtual void SetTracing(const COSAIDReader& script, bool tracing) const;
    virtual bool ExceptionThrown(const COSAIDReader& script) const;
    virtual void ResetExceptionThrown(const COSAIDReader& script) const;
    virtual bool GetBreakOnExceptions(const COSAIDReader& script) const;
    virtual void SetBreakOnExceptions(const COSAIDReader& script, bool breakOnExceptions) const;
    virtual bool GetBreakpointsEnabled(const COSAIDReader& script) const;
    virtual void SetBreakpointsEnabled(const COSAIDReader& script, bool enabled) const;
    virtual void ClearAllBreakpoints(const COSAIDReader& script) const;
    virtual void ClearBreakpoint(const COSAIDReader& script, long offset) const;
    // True with the breakpoint's value in `breakpoint` when the language keeps breakpoints.
    virtual bool GetBreakpoint(const COSAIDReader& script, long offset, CAEDesc& breakpoint) const;
    // All breakpoints as a list of pairs (offset, Boolean value); empty without debugging.
    virtual void GetAllBreakpoints(const COSAIDReader& script, CAEDesc& breakpoints) const;
    // `value`: Boolean, true for an active breakpoint, false for a disabled one.
    virtual void SetBreakpoint(const COSAIDReader& script, long offset, const CAEDescReader& value) const;
    virtual bool GetCodeCoverage(const COSAIDReader& script) const;
    virtual void SetCodeCoverage(const COSAIDReader& script, bool coverage) const;
    virtual void ClearCodeCoverage(const COSAIDReader& script) const;

    // --- Switching a document between plain and debugging AppleScript --------------------------
    virtual bool SupportsToggleDebugging();
    virtual void ToggleDebugging(ScriptDocumentBase* document);

    // --- Source services for the editor ---------------------------------------------------------
    virtual void ResetLineInfo(TLOSAScriptModel* model);
    // After the text in `editedRange` (in the new text) changed the length by `lengthChange`.
    virtual void ParseText(TLOSAScriptModel* model, NSRange editedRange, long lengthChange);
    virtual long GetSourceState(TLOSAScriptModel* model, long position);
    // The state at `position`; `range` (may be null) receives the range of its token.
    virtual long GetSourceState(TLOSAScriptModel* model, long position, NSRange* range);
    // The range of the state at `position`, widened over neighbouring tokens of that state.
    virtual NSRange GetExtendedSourceStateRange(TLOSAScriptModel* model, long position);
    // The smallest construct around the selection (`start`, `end`) of `text`: its range in
    // `outStart`, `outEnd` and whether it is a block; one of the kBalance results.
    virtual long Balance(const QString& text, long start, long end, long& outStart, long& outEnd, bool& outBlock);
    virtual void PrepareForPrinting(AttributedString* text);
    virtual void GetTellContext(TLOSAScriptModel* model, int start, int end, bool flag, CAEDesc& application,
                                CAEDesc& object);
    virtual void GetEvaluationSource(TLOSAScriptModel* model, int start, int end, CAEDesc& source,
                                     TCLString* expression);
    virtual void GotoNextHandler(TLOSAScriptModel* model, TLOSAScriptTextView* textView);
    virtual void GotoPrevHandler(TLOSAScriptModel* model, TLOSAScriptTextView* textView);
    // A new table-of-contents model the caller owns; null when the language has none.
    virtual TOCModel* MakeTOCModel(TLOSAScriptModel* model);
    virtual void GenerateCode(const SDEFDictionary::CommandEntry* command, long flags, const char* indent,
                              UTF16OutputStream& out);

protected:
    ~COSALanguage() = default;

    TCLString mName;
    UInt32 mFlags;
    Component mComponent;
    OSType mLanguageID;
    SInt32 mVersion;
    bool mValid = true;
};
