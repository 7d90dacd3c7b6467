// The AppleScript source services of CAppleScriptLanguage: each operation hands its work to
// the functions that read AppleScript source, over the editor's model and text view as the
// editor installed them (AppleScriptSourceClients.h).

#include "languages/CAppleScriptLanguage.h"

#include "languages/AppleScriptBalance.h"
#include "languages/AppleScriptCodeGeneration.h"
#include "languages/AppleScriptEditing.h"
#include "languages/AppleScriptHandlerNavigation.h"
#include "languages/AppleScriptLineInfo.h"
#include "languages/AppleScriptSourceClients.h"
#include "languages/AppleScriptSourceState.h"
#include "languages/AppleScriptTellContext.h"

#include "services/AttributedString.h"

TCLString CAppleScriptLanguage::GetCommentString() const
{
    // The base class answers with an empty string, which stands for a language without comments.
    return AppleScriptSource::GetCommentString();
}

std::vector<TCLString> CAppleScriptLanguage::GetCommentStrings() const
{
    // Replaces the base version, which would list only the one string from GetCommentString.
    return AppleScriptSource::GetCommentStrings();
}

void CAppleScriptLanguage::ParseText(TLOSAScriptModel* model, NSRange editedRange, long lengthChange)
{
    // ModelOf turns the editor's model into the interface the source functions read. When it gives
    // null, nothing is parsed and no error is raised.
    if (TellContextModel* source = AppleScriptSourceClients::ModelOf(model))
        AppleScriptSource::ParseText(*source, editedRange, SInt32(lengthChange));
}

long CAppleScriptLanguage::GetSourceState(TLOSAScriptModel* model, long position, NSRange* range)
{
    if (TellContextModel* source = AppleScriptSourceClients::ModelOf(model))
        return AppleScriptSource::GetSourceState(*source, SInt32(position), range);
    // Without a readable model the base answer applies: the state is kSourceStateCode and the
    // range, if asked for, becomes {0, 0}.
    return COSALanguage::GetSourceState(model, position, range);
}

long CAppleScriptLanguage::Balance(const QString& text, long start, long end, long& outStart, long& outEnd,
                                   bool& outBlock)
{
    // QString stores UTF-16, so its units can be read as char16_t without conversion. Offsets and
    // size therefore count 16-bit units, not characters: a character outside the basic plane, such
    // as an emoji, takes two.
    const SourceText source(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size()));
    return AppleScriptSource::Balance(source, start, end, outStart, outEnd, outBlock);
}

void CAppleScriptLanguage::PrepareForPrinting(AttributedString* text)
{
    if (text)
        AppleScriptSource::PrepareForPrinting(*text);
}

void CAppleScriptLanguage::GetTellContext(TLOSAScriptModel* model, int start, int end, bool flag,
                                          CAEDesc& application, CAEDesc& object)
{
    // With no model behind the pointer, both descriptors keep what the caller passed in, so a
    // caller can't take their content as proof of a result.
    if (TellContextModel* source = AppleScriptSourceClients::ModelOf(model))
        AppleScriptSource::GetTellContext(*source, start, end, flag, application, object);
}

void CAppleScriptLanguage::GetEvaluationSource(TLOSAScriptModel* model, int start, int end, CAEDesc& source,
                                               TCLString* expression)
{
    // As with the tell context, the source descriptor and the expression stay untouched when there
    // is no model.
    if (TellContextModel* sourceModel = AppleScriptSourceClients::ModelOf(model))
        AppleScriptSource::GetEvaluationSource(*sourceModel, start, end, source, expression);
}

void CAppleScriptLanguage::GotoNextHandler(TLOSAScriptModel* model, TLOSAScriptTextView* textView)
{
    TellContextModel* source = AppleScriptSourceClients::ModelOf(model);
    HandlerNavigationView* view = AppleScriptSourceClients::ViewOf(textView);
    // Both the text and the view are needed; if either is null, the command does nothing. The last
    // argument chooses the direction, true for the next handler.
    if (source && view)
        AppleScriptSource::GotoHandler(*source, *view, true);
}

void CAppleScriptLanguage::GotoPrevHandler(TLOSAScriptModel* model, TLOSAScriptTextView* textView)
{
    TellContextModel* source = AppleScriptSourceClients::ModelOf(model);
    HandlerNavigationView* view = AppleScriptSourceClients::ViewOf(textView);
    // Same path as GotoNextHandler, with false to search backwards.
    if (source && view)
        AppleScriptSource::GotoHandler(*source, *view, false);
}

TOCModel* CAppleScriptLanguage::MakeTOCModel(TLOSAScriptModel* model)
{
    // The model is passed on unconverted, without a null check here, together with this language
    // object.
    return AppleScriptSourceClients::MakeTOCModel(this, model);
}

void CAppleScriptLanguage::GenerateCode(const SDEFDictionary::CommandEntry* command, long flags,
                                        const char* indent, UTF16OutputStream& out)
{
    // Takes no script model: the text is made from the dictionary command, the flags and the
    // indent, and goes to the stream.
    AppleScriptSource::GenerateCode(command, flags, indent, out);
}
