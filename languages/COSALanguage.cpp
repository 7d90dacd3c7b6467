/*
 * Provides the default behaviour that the language classes build on. Identity and component flags
 * are fixed at construction, and a few capabilities are read from those flags; the others are
 * constant answers that a subclass overrides. The operations behind a missing capability do
 * nothing or return a neutral value, so callers can use any language through this base class
 * without testing its type. A subclass that turns a capability on has to override the matching
 * operations too, or the defaults here still run.
 */
#include "languages/COSALanguage.h"

#include "languages/LanguageClients.h"

#include "OSA/OSA.h"

COSALanguage::COSALanguage(const TCLString& name, UInt32 flags, Component component, OSType languageID,
                           SInt32 version)
    : mName(name), mFlags(flags), mComponent(component), mLanguageID(languageID), mVersion(version)
{
}

const TCLString& COSALanguage::GetName() const { return mName; }
// The registered name serves as the real name unless a subclass replaces it, as the debugging
// AppleScript does.
TCLString COSALanguage::GetRealName() const { return GetName(); }
OSType COSALanguage::GetLanguageID() const { return mLanguageID; }
// By default a language is a family of its own. The AppleScript classes return kAppleScriptSubtype
// instead, which puts the plain and the debugging component in one family.
OSType COSALanguage::GetLanguageFamilyID() const { return mLanguageID; }
Component COSALanguage::GetComponent() const { return mComponent; }
SInt32 COSALanguage::GetVersion() const { return mVersion; }
bool COSALanguage::IsAppleScript() const { return false; }
bool COSALanguage::IsValid() const { return mValid; }
void COSALanguage::SetValid(bool valid) { mValid = valid; }
TCLString COSALanguage::GetFileExtension() const { return {}; }
TCLString COSALanguage::GetCommentString() const { return {}; }

std::vector<TCLString> COSALanguage::GetCommentStrings() const
{
    TCLString comment = GetCommentString();
    // An empty comment string means the language has none, so the list is empty too and doesn't
    // hold an empty prefix, which would match at every position.
    if (comment.empty())
        return {};
    return {comment};
}

// This and the next two answers test one bit each of the component's flags, so they can differ
// between two objects of the same class.
bool COSALanguage::SupportsRecording() const { return (mFlags & kOSASupportsRecording) != 0; }
bool COSALanguage::SupportsAppleEvents() const { return (mFlags & kOSASupportsEventHandling) != 0; }
bool COSALanguage::SupportsGetSource() const { return (mFlags & kOSASupportsGetSource) != 0; }
bool COSALanguage::SupportsNextPrevTOCEntry() const { return false; }
bool COSALanguage::SupportsDebugging() const { return false; }
bool COSALanguage::SupportsExportRunOnly() const { return false; }
bool COSALanguage::SupportsDefaultTarget() const { return false; }
bool COSALanguage::SupportsBreakOnExceptions() const { return false; }
bool COSALanguage::SupportsBreakpoints() const { return false; }
bool COSALanguage::SupportsCodeCoverage() const { return false; }
bool COSALanguage::SupportsRealtimeParsing() const { return false; }
// The only fixed Supports answer that is true in the base class.
bool COSALanguage::SupportsBalance() const { return true; }
bool COSALanguage::SupportsTellContext() const { return false; }
bool COSALanguage::SupportsTOC() const { return false; }
bool COSALanguage::SupportsGeneration() const { return false; }

// A language without a debugger keeps no settings: reads answer false, writes do nothing.
bool COSALanguage::GetTracing(const COSAIDReader&) const { return false; }
void COSALanguage::SetTracing(const COSAIDReader&, bool) const {}
bool COSALanguage::ExceptionThrown(const COSAIDReader&) const { return false; }
void COSALanguage::ResetExceptionThrown(const COSAIDReader&) const {}
bool COSALanguage::GetBreakOnExceptions(const COSAIDReader&) const { return false; }
void COSALanguage::SetBreakOnExceptions(const COSAIDReader&, bool) const {}
// Differs from the debugging language, which answers true for a script that isn't compiled.
bool COSALanguage::GetBreakpointsEnabled(const COSAIDReader&) const { return false; }
void COSALanguage::SetBreakpointsEnabled(const COSAIDReader&, bool) const {}
void COSALanguage::ClearAllBreakpoints(const COSAIDReader&) const {}
void COSALanguage::ClearBreakpoint(const COSAIDReader&, long) const {}
// The descriptor is left untouched, so only the false result says that there is nothing to read.
bool COSALanguage::GetBreakpoint(const COSAIDReader&, long, CAEDesc&) const { return false; }
// Has no result to signal with, so the descriptor is emptied to show that there are no
// breakpoints.
void COSALanguage::GetAllBreakpoints(const COSAIDReader&, CAEDesc& breakpoints) const { breakpoints.Free(); }
void COSALanguage::SetBreakpoint(const COSAIDReader&, long, const CAEDescReader&) const {}
bool COSALanguage::GetCodeCoverage(const COSAIDReader&) const { return false; }
void COSALanguage::SetCodeCoverage(const COSAIDReader&, bool) const {}
void COSALanguage::ClearCodeCoverage(const COSAIDReader&) const {}

bool COSALanguage::SupportsToggleDebugging() { return false; }
void COSALanguage::ToggleDebugging(ScriptDocumentBase*) {}

// Not an empty default: the line information is reset for every language that doesn't override
// this.
void COSALanguage::ResetLineInfo(TLOSAScriptModel* model) { LanguageClients::ResetLineInfo(model); }
void COSALanguage::ParseText(TLOSAScriptModel*, NSRange, long) {}
long COSALanguage::GetSourceState(TLOSAScriptModel* model, long position)
{
    // Forwards to the overload with a range, so a subclass that overrides only that one also
    // serves this call. Such a subclass needs a using declaration, because its override hides this
    // overload.
    return GetSourceState(model, position, nullptr);
}

long COSALanguage::GetSourceState(TLOSAScriptModel*, long, NSRange* range)
{
    // The range is optional; when given, it is always written, so the caller never reads an
    // uninitialised one. All text counts as code here.
    if (range)
        *range = {0, 0};
    return kSourceStateCode;
}

void COSALanguage::PrepareForPrinting(AttributedString*) {}
// Neither descriptor is written, so they keep the caller's values.
void COSALanguage::GetTellContext(TLOSAScriptModel*, int, int, bool, CAEDesc&, CAEDesc&) {}
void COSALanguage::GetEvaluationSource(TLOSAScriptModel*, int, int, CAEDesc&, TCLString*) {}
void COSALanguage::GotoNextHandler(TLOSAScriptModel*, TLOSAScriptTextView*) {}
void COSALanguage::GotoPrevHandler(TLOSAScriptModel*, TLOSAScriptTextView*) {}
// Null stands for no table of contents; callers have to check for it.
TOCModel* COSALanguage::MakeTOCModel(TLOSAScriptModel*) { return nullptr; }
void COSALanguage::GenerateCode(const SDEFDictionary::CommandEntry*, long, const char*, UTF16OutputStream&) {}
