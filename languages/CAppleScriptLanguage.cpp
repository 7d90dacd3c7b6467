/*
 * Answers the capability questions for plain AppleScript and switches a document to the debugging
 * language. The switch depends on a lookup in the application model, whose result is kept in
 * mDebuggingLanguage and shared by SupportsToggleDebugging and ToggleDebugging.
 */
#include "languages/CAppleScriptLanguage.h"

#include "languages/ApplicationModel.h"
#include "languages/COSAComponent.h"
#include "languages/DebuggerComponentCalls.h"
#include "languages/LanguageClients.h"

OSType CAppleScriptLanguage::GetLanguageFamilyID() const { return kAppleScriptSubtype; }
bool CAppleScriptLanguage::IsAppleScript() const { return true; }
bool CAppleScriptLanguage::SupportsNextPrevTOCEntry() const { return true; }
bool CAppleScriptLanguage::SupportsExportRunOnly() const { return true; }
bool CAppleScriptLanguage::SupportsDefaultTarget() const { return true; }
bool CAppleScriptLanguage::SupportsRealtimeParsing() const { return true; }
bool CAppleScriptLanguage::SupportsTellContext() const { return true; }
bool CAppleScriptLanguage::SupportsTOC() const { return true; }
bool CAppleScriptLanguage::SupportsGeneration() const { return true; }

bool CAppleScriptLanguage::SupportsToggleDebugging()
{
    if (mDebuggingLanguage)
        return true;
    // A failed lookup stores null, so the next call searches again and can find a debugging
    // component registered in the meantime.
    mDebuggingLanguage = gApplicationModel.GetLanguage(kDebuggingAppleScriptSubtype);
    return mDebuggingLanguage != nullptr;
}

void CAppleScriptLanguage::ToggleDebugging(ScriptDocumentBase* document)
{
    // A document is never left without a language: with no debugging language it stays.
    if (SupportsToggleDebugging())
        LanguageClients::SetDocumentLanguage(document, mDebuggingLanguage);
}

TCLString CAppleScriptLanguage::GetContinuationString() const
{
    // Ends in a carriage return, not a line feed; code that splits or joins continued lines must
    // expect that.
    static const TCLString continuation = u" \u00AC\r";
    return continuation;
}
