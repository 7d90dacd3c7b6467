#pragma once
// CAppleScriptLanguage: the plain AppleScript component ('ascr'). Beyond the base it offers
// the AppleScript source services (table of contents, tell context, code generation, ...),
// run-only export, and the switch of a document to the debugging AppleScript when a debugging
// component is registered.

#include "languages/COSALanguage.h"

class CAppleScriptLanguage : public COSALanguage {
public:
    using COSALanguage::COSALanguage;

    OSType GetLanguageFamilyID() const override;
    bool IsAppleScript() const override;
    bool SupportsNextPrevTOCEntry() const override;
    bool SupportsExportRunOnly() const override;
    bool SupportsDefaultTarget() const override;
    bool SupportsRealtimeParsing() const override;
    bool SupportsTellContext() const override;
    bool SupportsTOC() const override;
    bool SupportsGeneration() const override;

    // True once the language of the debugging component ('daDU') has been found; asks the
    // application model again on each call until it is.
    bool SupportsToggleDebugging() override;
    // Switches the document to the debugging language (nothing happens while there is none).
    void ToggleDebugging(ScriptDocumentBase* document) override;

    // The AppleScript source services (CAppleScriptSourceServices.cpp).
    TCLString GetCommentString() const override;
    std::vector<TCLString> GetCommentStrings() const override;
    void ParseText(TLOSAScriptModel* model, NSRange editedRange, long lengthChange) override;
    using COSALanguage::GetSourceState;
    long GetSourceState(TLOSAScriptModel* model, long position, NSRange* range) override;
    long Balance(const QString& text, long start, long end, long& outStart, long& outEnd, bool& outBlock) override;
    void PrepareForPrinting(AttributedString* text) override;
    void GetTellContext(TLOSAScriptModel* model, int start, int end, bool flag, CAEDesc& application,
                        CAEDesc& object) override;
    void GetEvaluationSource(TLOSAScriptModel* model, int start, int end, CAEDesc& source,
                             TCLString* expression) override;
    void GotoNextHandler(TLOSAScriptModel* model, TLOSAScriptTextView* textView) override;
    void GotoPrevHandler(TLOSAScriptModel* model, TLOSAScriptTextView* textView) override;
    TOCModel* MakeTOCModel(TLOSAScriptModel* model) override;
    void GenerateCode(const SDEFDictionary::CommandEntry* command, long flags, const char* indent,
                      UTF16OutputStream& out) override;

    // The text that continues a statement on the next line: a space, "¬" and a return.
    virtual TCLString GetContinuationString() const;

protected:
    // The debugging component's language; not owned, null until first found.
    COSALanguage* mDebuggingLanguage = nullptr;
};
