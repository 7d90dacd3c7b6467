// What every entry shares: its serial number, code text, description, documentation,
// synonyms and see-also references, and the reading of the elements all entries accept.

#include "dictionary/SDEFEntries.h"
#include "dictionary/SDEFReaderSupport.h"

#include "MacToolboxLib/TextUtilities.h"

#include <atomic>

using namespace sdefreader;
using QVX::XML::IProcessor;

namespace {
// One counter serves all dictionaries in the process, so an entry's mID is distinct across them.
// It is atomic so that entries constructed on different threads cannot draw the same number. The
// first entry gets 0, so 0 is a valid ID.
std::atomic<SInt32> gNextEntryID{0};
}

// --- Reader helpers ---------------------------------------------------------------------------

QVX::XML::NoopProcessor* sdefreader::IgnoreContent()
{
    // All callers share this one static object, so the pointer must not be deleted or handed to an
    // owner such as mProcessor.
    static QVX::XML::NoopProcessor gNoopProcessor;
    return &gNoopProcessor;
}

bool sdefreader::IsXInclude(const XMLChar* name)
{
    static const std::u16string kSuffix = u"XInclude:include";
    static const std::u16string kInclude = u"http://www.w3.org/2001/XInclude:include";
    const std::u16string_view text(name);
    // The length test has to come first: for a name shorter than the suffix the subtraction would
    // wrap around and substr would throw. The name must not be null.
    if (text.size() > kSuffix.size()
        && text.substr(text.size() - kSuffix.size()) == std::u16string_view(kSuffix))
        return true;
    return text == std::u16string_view(kInclude);
}

// --- BaseXMLProcessor -------------------------------------------------------------------------

void SDEFDictionary::BaseXMLProcessor::XMLElementClosed(const XMLChar*)
{
    DeleteProcessor();
}

IProcessor* SDEFDictionary::BaseXMLProcessor::XMLInclude(const XMLChar*, const AttributeMap&)
{
    return this;
}

void SDEFDictionary::BaseXMLProcessor::DeleteProcessor()
{
    // Frees only the child held in mProcessor. EntryBase keeps its documentation copier in a
    // separate member, which this leaves alone.
    mProcessor.reset();
}

// --- EntryBase --------------------------------------------------------------------------------

SDEFDictionary::EntryBase::EntryBase(SDEFDictionary* dictionary, const TCLString& name)
    : mID(gNextEntryID++), mDictionary(dictionary), mName(name), mHidden(false), mDefined(false)
{
}

SDEFDictionary::EntryBase::~EntryBase() = default;

void SDEFDictionary::EntryBase::XMLClose(const XMLChar*)
{
    DeleteProcessor();
    mDefined = true;
}

IProcessor* SDEFDictionary::EntryBase::XMLElement(const XMLChar* name,
                                                  const AttributeMap& attributes)
{
    // The child made for the previous element is finished by now, so it goes before this element
    // chooses its own processor.
    DeleteProcessor();
    if (Is(name, u"documentation")) {
        if (!mDocumentation.empty())
            return IgnoreContent();
        mDocumentationCopier = std::make_unique<CopyXMLProcessor>(mDocumentation);
        // The start tag was reported to this entry, before the copier existed. It is passed on by
        // hand so that the copy includes the documentation element itself.
        mDocumentationCopier->XMLElement(name, attributes);
        return mDocumentationCopier.get();
    }
    if (Is(name, u"cocoa"))
        return IgnoreContent();
    if (Is(name, u"synonym")) {
        const XMLChar* code = Attr(attributes, u"code");
        AddSynonym(Text(Attr(attributes, u"name")),
                   code != nullptr ? mDictionary->StringToCode(code) : 0);
        return IgnoreContent();
    }
    if (Is(name, u"tl-see-also")) {
        if (const XMLChar* seeAlso = Attr(attributes, u"name"))
            AddSeeAlso(seeAlso);
        return IgnoreContent();
    }
    // A description or code that is absent leaves the earlier value in place. When the entry is
    // declared again, a later code replaces the first, while a later description is dropped once
    // there is one.
    if (Is(name, u"----")) {
        if (const XMLChar* description = Attr(attributes, u"description"))
            SetDescription(description);
        if (const XMLChar* code = Attr(attributes, u"code"))
            SetAECode(code);
        const XMLChar* hidden = Attr(attributes, u"hidden");
        if (hidden == nullptr || *hidden == 0 || Is(hidden, u"no")) {
            SetHidden(false);
        } else if (Is(hidden, u"yes") || Is(hidden, u"hidden")) {
            // An entry declared several times stays hidden only if each declaration hides it.
            // After the first has closed, mDefined blocks hiding, while a later declaration
            // without the attribute still clears the flag.
            if (!mDefined)
                SetHidden(true);
        } else {
            // Only spellings that failed the exact comparisons get here. "YES" becomes "yes",
            // hides the entry like the exact form and is also reported as a case error.
            const TCLString lower = ToLowercase(TCLString(hidden));
            if (lower == u"yes" || lower == u"hidden") {
                if (!mDefined)
                    SetHidden(true);
                mDictionary->AddError(this, kSDEFError_InvalidHiddenAttributeCase, lower);
            } else {
                SetHidden(false);
                mDictionary->AddError(this, kSDEFError_InvalidHiddenAttributeValue, lower);
            }
        }
        return this;
    }
    if (IsXInclude(name)) {
        // AddError throws for this code, which abandons the reading, so the return below is not
        // reached.
        mDictionary->AddError(this, kSDEFError_UnsupportedFeature, name);
        return IgnoreContent();
    }
    mDictionary->AddError(this, kSDEFError_UnexpectedElement, name);
    // Unlike ignored elements, an unexpected one keeps this entry as its processor, so a synonym
    // nested inside it is still picked up.
    return this;
}

void SDEFDictionary::EntryBase::AddSynonym(const TCLString& name, FourCharCode code)
{
    mSynonyms.emplace_back(name, code);
    mDictionary->AddSynonymEntry(name, this);
}

void SDEFDictionary::EntryBase::SetAECode(const TCLString& code)
{
    mCode = code;
    mAECode = mDictionary->StringToCode(code);
}

void SDEFDictionary::EntryBase::SetDescription(const TCLString& text)
{
    if (mDescription.empty())
        mDescription = text;
}

void SDEFDictionary::EntryBase::SetDocumentation(const TCLString& text)
{
    if (mDocumentation.empty())
        mDocumentation = text;
}

SDEFDictionary::EntryBase* SDEFDictionary::ContainedEntryBase::GetParentEntry() const
{
    return mSuite;
}

// --- Documentation copier ---------------------------------------------------------------------

void SDEFDictionary::CopyXMLProcessor::XMLClose(const XMLChar* name)
{
    CopyProcessor<char16_t>::XMLClose(name);
    // Elements nested in the documentation close at a greater depth. Only the outermost close
    // delivers the text, so the target stays empty until the copy is complete.
    if (mDepth == 0)
        mTarget = mStream.str();
}
