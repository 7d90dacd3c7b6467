// Reading commands, events, parameters, properties, class elements and responds-to
// declarations, with their type expressions.

#include "dictionary/SDEFEntries.h"
#include "dictionary/SDEFReaderSupport.h"

#include "MacToolboxLib/TextUtilities.h"

using namespace sdefreader;
using QVX::XML::IProcessor;

namespace {

using TypeMap = std::map<TCLString, SDEFDictionary::TypeRefOptions, SDEFDictionary::CaseBlindLess>;

// A type name has one map entry however often it is met. A repeat only adds a flag, so reading one
// type first alone and then as a list leaves both mSingle and mList set on it. The names vector
// keeps the first spelling and the order of first appearance, which the sorted map loses.
void AddType(TypeMap& types, std::vector<TCLString>& names, const TCLString& name, bool list)
{
    auto found = types.lower_bound(name);
    // lower_bound gives the first key not ordered before the name, so the name is new only if it
    // is ordered before that key or there is no such key. The same iterator then serves as the
    // insertion hint.
    if (found == types.end() || types.key_comp()(name, found->first)) {
        found = types.emplace_hint(found, name, SDEFDictionary::TypeRefOptions());
        // An empty name gets a map entry but is left out of the ordered list, so the two
        // containers can differ in size.
        if (!name.empty())
            names.push_back(name);
    }
    SDEFDictionary::TypeRefOptions& options = found->second;
    if (list)
        options.mList = true;
    else
        options.mSingle = true;
}

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

// "list of a | b | c": alternatives split at bars, the list flag from the prefix or `list`.
void ReadTypeExpression(const TCLString& value, bool list, TypeMap& types,
                        std::vector<TCLString>& names)
{
    std::size_t position = 0;
    // The prefix is compared exactly and only at the start of the value. It applies to the whole
    // expression: "list of a | b" marks both a and b as lists. Without it, the flag passed in by
    // the caller stands.
    if (value.compare(0, 7, u"list of") == 0) {
        list = true;
        position = 7;
    }
    // Each pass takes one alternative and moves past its bar. For "a | b" the bar is at 2, so "a "
    // is trimmed to "a" and position becomes 3; the next pass skips the blank, finds no bar and
    // takes "b" to the end. An empty value adds nothing, while two adjacent bars add an empty name
    // between them.
    while (position < value.size()) {
        while (position < value.size() && IsBlank(value[position]))
            ++position;
        const std::size_t bar = value.find(u'|', position);
        TCLString alternative;
        if (bar == TCLString::npos || bar == 0) {
            alternative = value.substr(position);
            position = value.size();
        } else {
            alternative = value.substr(position, bar - position);
            position = bar + 1;
        }
        while (!alternative.empty() && IsBlank(alternative.back()))
            alternative.pop_back();
        AddType(types, names, alternative, list);
    }
}

bool IsListValue(const XMLChar* value)
{
    // A missing attribute means a single type. Other values than "list" and "yes", the empty one
    // included, also count as single and are not reported.
    if (value == nullptr)
        return false;
    const TCLString lower = ToLowercase(TCLString(value));
    return lower == u"list" || lower == u"yes";
}

// A "type" child element: one type, used as written.
IProcessor* ReadTypeElement(SDEFDictionary* dictionary, SDEFDictionary::EntryBase* entry,
                            const AttributeMap& attributes, TypeMap& types,
                            std::vector<TCLString>& names)
{
    const XMLChar* type = Attr(attributes, u"type");
    // Without a type there is nothing to record, so the element is reported against the entry and
    // its content dropped, and reading goes on.
    if (type == nullptr) {
        dictionary->AddError(entry, SDEFDictionary::kSDEFError_RequiredAttributeMissing, u"type");
        return IgnoreContent();
    }
    // The value is not split at bars or searched for a "list of" prefix; here the list flag comes
    // from the `list` attribute alone.
    AddType(types, names, type, IsListValue(Attr(attributes, u"list")));
    return IgnoreContent();
}

// Reads "r", "w", "rw" or "wr" in any case; false for any other value.
bool ReadAccess(const TCLString& lower, bool& readable, bool& writable)
{
    // The caller must pass the value already in lower case. On failure neither flag is written, so
    // a caller that passes its own fields keeps their earlier values.
    if (lower == u"r") {
        readable = true;
        writable = false;
    } else if (lower == u"w") {
        readable = false;
        writable = true;
    } else if (lower == u"rw" || lower == u"wr") {
        readable = writable = true;
    } else {
        return false;
    }
    return true;
}

}  // namespace

// --- Typed entries ----------------------------------------------------------------------------

IProcessor* SDEFDictionary::TypedEntryBase::XMLElement(const XMLChar* name,
                                                       const AttributeMap& attributes)
{
    // "----" stands for the entry's own start tag: derived classes recognise their tag name and
    // pass this one up, so that the attributes are read here whatever the tag was called. A
    // missing type is not reported at this point, because nested type elements may still supply
    // it; Validate reports an entry that ends up with none.
    if (Is(name, u"----")) {
        if (const XMLChar* type = Attr(attributes, u"type"))
            ReadTypeExpression(type, IsListValue(Attr(attributes, u"list")), mTypes, mTypeNames);
        return EntryBase::XMLElement(u"----", attributes);
    }
    if (Is(name, u"type"))
        return ReadTypeElement(mDictionary, this, attributes, mTypes, mTypeNames);
    return EntryBase::XMLElement(name, attributes);
}

SDEFDictionary::SuiteEntry* SDEFDictionary::TypedEntryBase::GetSuiteEntry() const
{
    // The call climbs from owner to owner until a suite returns itself. The result is null when
    // the chain ends without a suite.
    return mOwner != nullptr ? mOwner->GetSuiteEntry() : nullptr;
}

IProcessor* SDEFDictionary::PropertyEntry::XMLElement(const XMLChar* name,
                                                      const AttributeMap& attributes)
{
    const bool contents = Is(name, u"contents");
    if (contents || Is(name, u"property")) {
        // Without an access attribute the property keeps its defaults, readable and writable. An
        // unknown value is reported and changes neither flag.
        if (const XMLChar* access = Attr(attributes, u"access")) {
            const TCLString lower = ToLowercase(TCLString(access));
            if (!ReadAccess(lower, mReadable, mWritable))
                mDictionary->AddError(this, kSDEFError_InvalidAccessAttributeValue, lower);
        }
        mIsContents = contents;
        // Passing "----" instead of the real tag makes the base read the type from this tag.
        return TypedEntryBase::XMLElement(u"----", attributes);
    }
    return TypedEntryBase::XMLElement(name, attributes);
}

IProcessor* SDEFDictionary::ParameterEntry::XMLElement(const XMLChar* name,
                                                       const AttributeMap& attributes)
{
    if (Is(name, u"parameter")) {
        if (const XMLChar* optional = Attr(attributes, u"optional")) {
            // The exact spellings are tested first, so that only other spellings reach the
            // lower-case comparison. "Yes" therefore makes the parameter optional but is reported
            // for its case, while an unrelated word leaves mOptional as it was, with no report.
            if (*optional == 0) {
                mOptional = false;
            } else if (Is(optional, u"optional") || Is(optional, u"yes")) {
                mOptional = true;
            } else {
                const TCLString lower = ToLowercase(TCLString(optional));
                if (lower == u"optional" || lower == u"yes") {
                    mOptional = true;
                    mDictionary->AddError(this, kSDEFError_InvalidOptionalAttributeCase, lower);
                }
            }
        }
        return TypedEntryBase::XMLElement(u"----", attributes);
    }
    return TypedEntryBase::XMLElement(name, attributes);
}

IProcessor* SDEFDictionary::DirectParameterEntry::XMLElement(const XMLChar* name,
                                                             const AttributeMap& attributes)
{
    // The tag is renamed twice on its way up: "direct-parameter" becomes "parameter" here, and
    // ParameterEntry turns that into "----". This way the optional attribute and the types are
    // read by the same code as for a named parameter.
    return ParameterEntry::XMLElement(Is(name, u"direct-parameter") ? u"parameter" : name,
                                      attributes);
}

// --- Commands and events ----------------------------------------------------------------------

IProcessor* SDEFDictionary::CommandEntry::XMLElement(const XMLChar* name,
                                                     const AttributeMap& attributes)
{
    if (Is(name, u"direct-parameter")) {
        DirectParameterEntry* parameter =
            mDictionary->NewEntry<DirectParameterEntry>(TCLString(), this);
        // A command points to one direct parameter, so a later element replaces the pointer set by
        // an earlier one.
        mDirectParameter = parameter;
        return parameter->XMLElement(name, attributes);
    }
    if (Is(name, u"parameter")) {
        const XMLChar* parameterName = Attr(attributes, u"name");
        if (parameterName == nullptr) {
            mDictionary->AddError(this, kSDEFError_RequiredAttributeMissing, u"name");
            return IgnoreContent();
        }
        ParameterEntry* parameter = mDictionary->NewEntry<ParameterEntry>(parameterName, this);
        mParameters.push_back(parameter);
        // The new parameter reads its own start tag, and the processor it returns is handed back
        // in place of this command, so nested elements do not go to the command by default.
        return parameter->XMLElement(name, attributes);
    }
    if (Is(name, u"result")) {
        if (const XMLChar* type = Attr(attributes, u"type"))
            ReadTypeExpression(type, false, mResultTypes, mResultTypeNames);
        if (const XMLChar* description = Attr(attributes, u"description"))
            mResultDescription = description;
        // Returning the command itself brings the type elements nested in the result back to this
        // method, where the test for "type" adds them to the result types.
        return this;
    }
    if (Is(name, u"type"))
        return ReadTypeElement(mDictionary, this, attributes, mResultTypes, mResultTypeNames);
    if (Is(name, u"command"))
        return EntryBase::XMLElement(u"----", attributes);
    return EntryBase::XMLElement(name, attributes);
}

void SDEFDictionary::CommandEntry::SetAECode(const TCLString& code)
{
    mCode = code;
    // An eight-character code holds two four-character codes: "aevtodoc" gives the event class
    // from "aevt" and the event ID from "odoc". The class is set before the length test, so a
    // short code still sets it from the characters it has.
    mEventClass = mDictionary->StringToCode(code.substr(0, 4));
    if (code.size() < 4) {
        // Too short to hold an event ID: reported, and the read goes on with the ID unset.
        mDictionary->AddError(this, kSDEFError_UnsupportedCodeText, code);
        return;
    }
    mAECode = mDictionary->StringToCode(code.substr(4, 8));
}

IProcessor* SDEFDictionary::EventEntry::XMLElement(const XMLChar* name,
                                                   const AttributeMap& attributes)
{
    // An event is read as a command under another tag name, so its parameters and result need no
    // code of their own.
    return CommandEntry::XMLElement(Is(name, u"event") ? u"command" : name, attributes);
}

// --- Class elements ---------------------------------------------------------------------------

IProcessor* SDEFDictionary::ClassElement::XMLElement(const XMLChar* name,
                                                     const AttributeMap& attributes)
{
    if (Is(name, u"element") || Is(name, u"tl-element")) {
        if (const XMLChar* type = Attr(attributes, u"type"))
            mType = type;
        if (const XMLChar* description = Attr(attributes, u"description")) {
            // The first non-empty description is kept, whereas a type attribute overwrites the
            // type already held.
            if (mDescription.empty())
                mDescription = description;
        }
        const XMLChar* hidden = Attr(attributes, u"hidden");
        if (hidden == nullptr || *hidden == 0 || Is(hidden, u"no")) {
            mHidden = false;
        } else if (Is(hidden, u"hidden") || Is(hidden, u"yes")) {
            mHidden = true;
        } else {
            // What is left is either an accepted word in another case or an unknown value.
            // "Hidden" hides the element and is reported for its case; an unknown word leaves it
            // visible and is reported as invalid.
            const TCLString lower = ToLowercase(TCLString(hidden));
            const bool accepted = lower == u"hidden" || lower == u"yes";
            mHidden = accepted;
            mDictionary->AddError(mClass, this,
                                  accepted ? kSDEFError_InvalidHiddenAttributeCase
                                           : kSDEFError_InvalidHiddenAttributeValue,
                                  lower);
        }
        if (const XMLChar* access = Attr(attributes, u"access")) {
            const TCLString lower = ToLowercase(TCLString(access));
            bool readable = mReadable, writable = mWritable;
            if (ReadAccess(lower, readable, writable)) {
                mReadable = readable;
                mWritable = writable;
            } else {
                mDictionary->AddError(mClass, this, kSDEFError_InvalidAccessAttributeValue, lower);
            }
        }
        // The accessor children must come back to this object, where the code below collects their
        // styles.
        return this;
    }
    if (!Is(name, u"accessor"))
        return IgnoreContent();
    const XMLChar* style = Attr(attributes, u"style");
    if (style == nullptr) {
        // An accessor without a style allows every style, replacing whatever earlier accessors had
        // set.
        mAccessorStyles = kAllAccessors;
        return IgnoreContent();
    }
    static const std::pair<const char16_t*, UInt32> kStyles[] = {
        {u"name", kAccessorName},       {u"index", kAccessorIndex},
        {u"id", kAccessorID},           {u"range", kAccessorRange},
        {u"relative", kAccessorRelative}, {u"test", kAccessorTest},
        {u"whose", kAccessorTest},
    };
    const TCLString value(style);
    UInt32 found = 0;
    std::size_t start = 0;
    // The bound includes the end of the string, and start passes it once the last piece is done.
    // For "name|id", of size 7, the bar at 4 moves start to 5, and the end taken as a bar moves it
    // to 8, which stops the loop.
    while (start <= value.size()) {
        std::size_t bar = value.find(u'|', start);
        if (bar == TCLString::npos)
            bar = value.size();
        std::size_t first = start, last = bar;
        while (first < last && IsBlank(value[first]))
            ++first;
        while (last > first && IsBlank(value[last - 1]))
            --last;
        // start has to move on before the test for a blank piece, or the continue would repeat
        // that piece forever.
        start = bar + 1;
        if (first == last)
            continue;
        const TCLString token = value.substr(first, last - first);
        const TCLString lower = ToLowercase(token);
        if (lower != token)
            mDictionary->AddError(mClass, this, kSDEFError_InvalidElementStyleAttributeCase, token);
        UInt32 bit = 0;
        for (const auto& [keyword, bits] : kStyles) {
            if (lower == keyword)
                bit = bits;
        }
        // An unknown keyword is reported and adds no bit, but the other keywords in the same value
        // still count. "whose" and "test" share one bit.
        if (bit == 0)
            mDictionary->AddError(mClass, this, kSDEFError_InvalidElementStyleAttributeValue, lower);
        found |= bit;
    }
    // Styles add up over several accessor elements. If none has given a known keyword so far, all
    // styles are allowed, so the mask is not left at zero.
    mAccessorStyles |= found;
    if (mAccessorStyles == 0)
        mAccessorStyles = kAllAccessors;
    return IgnoreContent();
}

// --- Responds-to declarations -----------------------------------------------------------------

IProcessor* SDEFDictionary::ClassRespondsTo::XMLElement(const XMLChar* name,
                                                        const AttributeMap& attributes)
{
    if (!Is(name, u"responds-to") && !Is(name, u"tl-responds-to"))
        return IgnoreContent();
    if (const XMLChar* command = Attr(attributes, u"name"))
        mName = command;
    // This is read after "name", so "command" wins when a tag has both.
    if (const XMLChar* command = Attr(attributes, u"command"))
        mName = command;
    const XMLChar* hidden = Attr(attributes, u"hidden");
    if (hidden == nullptr || *hidden == 0) {
        mHidden = false;
    } else if (Is(hidden, u"hidden") || Is(hidden, u"yes")) {
        mHidden = true;
    } else {
        const TCLString lower = ToLowercase(TCLString(hidden));
        const bool accepted = lower == u"hidden" || lower == u"yes";
        mHidden = accepted;
        mDictionary->AddError(mClass, this,
                              accepted ? kSDEFError_InvalidHiddenAttributeCase
                                       : kSDEFError_InvalidHiddenAttributeValue,
                              lower);
    }
    return this;
}
