// TextPad's accessors, count and compare callbacks, and the values behind its tokens.

#include "TextPadObjects.h"

#include "ScopedDesc.h"

#include "AppleEvents/AEObjectModel.h"
#include "AppleEvents/AEObjects.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>

namespace TextPad {
namespace {

// The count and compare callbacks carry no reference value, so the model they serve is kept
// here.
Model* gModel = nullptr;

// The token is the structure's raw bytes, so Token must stay plain data without pointers to
// anything it owns.
OSErr MakeToken(const Token& token, AEDesc* result)
{
    return AECreateDesc(typeTextPadToken, &token, sizeof token, result);
}

// The size is checked after the coercion too, so that the copy fills the whole value.
OSErr ReadLong(const AEDesc& desc, SInt32& value)
{
    ScopedDesc number;
    if (AECoerceDesc(&desc, typeSInt32, &number) || AEGetDescDataSize(&number) != Size(sizeof value))
        return errAECoercionFail;
    return AEGetDescData(&number, &value, sizeof value);
}

template <typename T>
OSErr MakeValue(DescType type, const T& value, AEDesc* result)
{
    return AECreateDesc(type, &value, sizeof value, result);
}

// The properties each kind of object has, and which of them a script may set.
struct PropertyInfo {
    Kind owner;
    FourCharCode code;
    bool settable;
};

// A pair that is not listed does not exist for scripts: PropertyAccessor refuses it before a token
// is made. A new row also needs a case in PropertyValue and, if settable, one in SetValue, where a
// property that is neither the line ending nor the name is taken for the text.
constexpr PropertyInfo kProperties[] = {
    {Kind::Application, pName, false},    {Kind::Application, pVersion, false},
    {Kind::Application, pFrontmost, false}, {Kind::Application, pClass, false},
    {Kind::Document, pName, true},        {Kind::Document, pText, true},
    {Kind::Document, pModified, false},   {Kind::Document, pID, false},
    {Kind::Document, pClass, false},      {Kind::Paragraph, pClass, false},
    {Kind::Application, pFrontDocument, false}, {Kind::Document, pLineEnding, true},
};

const PropertyInfo* FindProperty(Kind owner, FourCharCode code)
{
    for (const PropertyInfo& info : kProperties) {
        if (info.owner == owner && info.code == code)
            return &info;
    }
    return nullptr;
}

// The document a token names (or whose paragraph or property it names); null when it has gone.
Document* DocumentOf(const Token& token)
{
    return gModel->Find(token.document);
}

// Works from the token's owner, the kind of object the property belongs to, because the token's
// own kind is Property.
OSErr PropertyValue(const Token& token, AEDesc* value)
{
    // The class follows from the token alone, so no document is looked up. ClassOf goes by the
    // kind, so a copy gets the owner's kind first; otherwise the class of a paragraph would come
    // out as cProperty.
    if (token.property == pClass) {
        Token owner = token;
        owner.kind = token.owner;
        return MakeValue(typeType, ClassOf(owner), value);
    }
    if (token.owner == Kind::Application) {
        switch (token.property) {
        case pName: return MakeText(Model::kName, value);
        case pVersion: return MakeText(Model::kVersion, value);
        case pFrontmost: return MakeValue(typeBoolean, Boolean(true), value);
        case pFrontDocument:
            if (gModel->Documents().empty())
                return errAENoSuchObject;
            return MakeDocumentSpecifier(gModel->Documents().front().id, value);
        default: return errAENoSuchObject;
        }
    }
    // Only document properties get this far: the table gives paragraphs nothing but their class,
    // which is answered above.
    const Document* document = DocumentOf(token);
    if (!document)
        return errAENoSuchObject;
    switch (token.property) {
    case pName: return MakeText(document->name, value);
    case pText: return MakeText(document->text.Text(), value);
    case pModified: return MakeValue(typeBoolean, Boolean(document->modified), value);
    case pID: return MakeValue(typeSInt32, SInt32(document->id), value);
    case pLineEnding: return MakeValue(typeEnumerated, document->lineEnding, value);
    default: return errAENoSuchObject;
    }
}

// Finds a document by position, name or ID, but the token holds the ID whichever way was used. It
// therefore still means the same document after others are added or removed, and names nothing
// once its own is gone.
OSErr DocumentAccessor(DescType, const AEDesc*, DescType, DescType keyForm, const AEDesc* keyData,
                       AEDesc* result, SRefCon)
{
    const Document* document = nullptr;
    if (keyForm == formAbsolutePosition) {
        SInt32 index = 0;
        if (ReadLong(*keyData, index))
            return errAEIllegalIndex;
        const auto& documents = gModel->Documents();
        // An index of 0, a negative one or one past the end leaves the pointer null and ends in
        // errAENoSuchObject below, which the exists command answers with false.
        if (index >= 1 && std::size_t(index) <= documents.size())
            document = &documents[std::size_t(index) - 1];
    } else if (keyForm == formName) {
        std::u16string name;
        if (OSErr err = TextOf(*keyData, name))
            return err;
        document = gModel->FindNamed(name);
    } else if (keyForm == formUniqueID) {
        SInt32 id = 0;
        if (ReadLong(*keyData, id))
            return errAENoSuchObject;
        // MakeDocumentSpecifier writes the ID as a signed number; this conversion turns it back
        // into the same unsigned one.
        document = gModel->Find(UInt32(id));
    } else {
        return errAEBadKeyForm;
    }
    if (!document)
        return errAENoSuchObject;
    Token token;
    token.kind = Kind::Document;
    token.document = document->id;
    return MakeToken(token, result);
}

// Unlike documents, paragraphs have no ID, so the token keeps a position. If the text changes
// before the token is used, the same position may hold another paragraph or none, and ValueOf
// checks it again.
OSErr ParagraphAccessor(DescType, const AEDesc* container, DescType, DescType keyForm,
                        const AEDesc* keyData, AEDesc* result, SRefCon)
{
    Token owner;
    // The token of a property is refused as well, so paragraphs are asked of the document itself
    // and not of its text property.
    if (!ReadToken(*container, owner) || owner.kind != Kind::Document)
        return errAECantHandleClass;
    if (keyForm != formAbsolutePosition)
        return errAEBadKeyForm;
    const Document* document = DocumentOf(owner);
    SInt32 index = 0;
    if (!document)
        return errAENoSuchObject;
    if (ReadLong(*keyData, index))
        return errAEIllegalIndex;
    if (index < 1 || std::size_t(index) > document->text.ParagraphCount())
        return errAENoSuchObject;
    Token token;
    token.kind = Kind::Paragraph;
    token.document = document->id;
    token.paragraph = UInt32(index);
    return MakeToken(token, result);
}

// The code a property specifier's key data names: a type code is read as it is, anything
// else must coerce to one.
OSErr PropertyCode(const AEDesc& keyData, FourCharCode& code)
{
    if (keyData.descriptorType == typeType) {
        if (AEGetDescDataSize(&keyData) != Size(sizeof code))
            return errAEBadKeyForm;
        return AEGetDescData(&keyData, &code, sizeof code);
    }
    ScopedDesc codeDesc;
    if (AECoerceDesc(&keyData, typeType, &codeDesc) || AEGetDescDataSize(&codeDesc) != Size(sizeof code))
        return errAEBadKeyForm;
    return AEGetDescData(&codeDesc, &code, sizeof code);
}

// Serves both kinds of container, since ReadToken reads a null descriptor as a default token. No
// value is fetched here: the token only records whose property is meant, and ValueOf or SetValue
// acts on it later.
OSErr PropertyAccessor(DescType, const AEDesc* container, DescType, DescType keyForm,
                       const AEDesc* keyData, AEDesc* result, SRefCon)
{
    Token owner;
    FourCharCode code = 0;
    if (keyForm != formPropertyID)
        return errAEBadKeyForm;
    if (!ReadToken(*container, owner))
        return errAECantHandleClass;
    if (OSErr err = PropertyCode(*keyData, code))
        return err;
    // A property token as container fails here, because the table has no rows owned by
    // Kind::Property.
    if (!FindProperty(owner.kind, code))
        return errAENoSuchObject;
    if (owner.kind == Kind::Application && code == pFrontDocument) {
        // An object-valued property stands for its object: its elements and properties are
        // reached through it.
        if (gModel->Documents().empty())
            return errAENoSuchObject;
        Token document;
        document.kind = Kind::Document;
        document.document = gModel->Documents().front().id;
        return MakeToken(document, result);
    }
    // Starting from a copy of the owner's token keeps its document and paragraph, which are needed
    // later to find the object again.
    Token token = owner;
    token.kind = Kind::Property;
    token.owner = owner.kind;
    token.property = code;
    return MakeToken(token, result);
}

OSErr CountCallback(DescType desiredType, DescType, const AEDesc* container, long* result)
{
    return CountElementsOf(desiredType, *container, *result);
}

// CompareValues compares as numbers only when both sides have one of these types.
bool IsNumber(DescType type)
{
    switch (type) {
    case typeSInt16:
    case typeSInt32:
    case typeSInt64:
    case typeUInt32:
    case typeIEEE32BitFloatingPoint:
    case typeIEEE64BitFloatingPoint:
        return true;
    default:
        return false;
    }
}

// Everything is compared as a double, so 64-bit integers beyond 2 to the 53rd may lose their last
// digits and compare equal to a neighbour. On failure err is set and the number is not to be used.
double NumberOf(const AEDesc& desc, OSErr& err)
{
    double number = 0;
    ScopedDesc real;
    err = AECoerceDesc(&desc, typeIEEE64BitFloatingPoint, &real);
    if (err == noErr)
        err = AEGetDescData(&real, &number, sizeof number);
    return number;
}

// Text compares without regard to case, as scripts expect by default.
std::u16string Folded(const std::u16string& text)
{
    // Folding can lengthen text, as when the German sharp s becomes "ss", but by no more than
    // three units for each one. The extra unit leaves room for a terminator and keeps the buffer
    // from being empty.
    std::u16string folded(text.size() * 3 + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_strFoldCase(folded.data(), int32_t(folded.size()), text.data(),
                                         int32_t(text.size()), U_FOLD_CASE_DEFAULT, &status);
    // Text that cannot be folded is compared as it stands, case included.
    if (U_FAILURE(status))
        return text;
    folded.resize(std::size_t(length));
    return folded;
}

// Strings are ordered by their UTF-16 units, not by the rules of a language. Operators that make
// sense for text only, such as contains, reach the default when the operands are numbers and give
// errAEBadTestKey.
template <typename T>
OSErr Order(DescType oper, const T& left, const T& right, Boolean& result)
{
    switch (oper) {
    case kAEEquals: result = left == right; break;
    case kAELessThan: result = left < right; break;
    case kAELessThanEquals: result = left <= right; break;
    case kAEGreaterThan: result = left > right; break;
    case kAEGreaterThanEquals: result = left >= right; break;
    default: return errAEBadTestKey;
    }
    return noErr;
}

// The types decide the comparison: two numbers by value, a boolean on the left by truth, and the
// rest as case-folded text.
OSErr CompareValues(DescType oper, const AEDesc& left, const AEDesc& right, Boolean& result)
{
    // Numbers must be caught before the text branch: as numbers 9 is less than 10, but as text
    // "10" comes before "9". A number against text does go on to the text comparison.
    if (IsNumber(left.descriptorType) && IsNumber(right.descriptorType)) {
        OSErr err = noErr;
        const double a = NumberOf(left, err);
        const double b = err ? 0 : NumberOf(right, err);
        return err ? err : Order(oper, a, b, result);
    }
    if (left.descriptorType == typeBoolean && oper == kAEEquals) {
        ScopedDesc flag;
        Boolean a = 0, b = 0;
        AEGetDescData(&left, &a, sizeof a);
        // A right side that is no boolean makes the two unequal rather than failing the test.
        // Comparing with zero first lets any two nonzero values count as equally true.
        result = AECoerceDesc(&right, typeBoolean, &flag) == noErr &&
                 AEGetDescData(&flag, &b, sizeof b) == noErr && (a != 0) == (b != 0);
        return noErr;
    }
    std::u16string a, b;
    if (TextOf(left, a) || TextOf(right, b)) {
        // Values without a text form are simply not equal, but asking for their order or content
        // is an error.
        result = false;
        return oper == kAEEquals ? noErr : OSErr(errAECoercionFail);
    }
    a = Folded(a);
    b = Folded(b);
    switch (oper) {
    case kAEBeginsWith: result = a.starts_with(b); return noErr;
    case kAEEndsWith: result = a.ends_with(b); return noErr;
    case kAEContains: result = a.find(b) != std::u16string::npos; return noErr;
    // Equality comes here as well, so "ABC" equals "abc" once both are folded.
    default: return Order(oper, a, b, result);
    }
}

// Compares what the tokens name and not its content: two paragraphs with the same words at
// different positions are different objects.
bool SameObject(const Token& a, const Token& b)
{
    return a.kind == b.kind && a.document == b.document && a.paragraph == b.paragraph &&
           a.property == b.property && a.owner == b.owner;
}

// Either side may be a token or a plain value. Tokens are turned into their values first, except
// when two objects are tested for being the same one.
OSErr CompareCallback(DescType oper, const AEDesc* obj1, const AEDesc* obj2, Boolean* result)
{
    Token first, second;
    const bool firstIsToken = ReadToken(*obj1, first);
    const bool secondIsToken = ReadToken(*obj2, second);
    // Properties are left out because their values matter: the names of two documents can be equal
    // although the tokens differ.
    if (firstIsToken && secondIsToken && oper == kAEEquals && first.kind != Kind::Property &&
        second.kind != Kind::Property) {
        *result = SameObject(first, second);
        return noErr;
    }
    ScopedDesc left, right;
    // A plain value is duplicated so that both sides are owned by the scoped descriptors and freed
    // in the same way.
    if (OSErr err = firstIsToken ? ValueOf(*obj1, &left) : AEDuplicateDesc(obj1, &left))
        return err;
    if (OSErr err = secondIsToken ? ValueOf(*obj2, &right) : AEDuplicateDesc(obj2, &right))
        return err;
    return CompareValues(oper, left, right, *result);
}

}  // namespace

// Has to run before any specifier is resolved, since the accessors use gModel without checking it.
// Only the pointer is kept, so the model must outlive the object model's use. Documents are
// reached from the null container, paragraphs from a token, and properties from either.
void InstallObjectModel(Model& model)
{
    gModel = &model;
    AEInstallObjectAccessor(cDocument, typeNull, DocumentAccessor, nullptr, false);
    AEInstallObjectAccessor(cParagraph, typeTextPadToken, ParagraphAccessor, nullptr, false);
    AEInstallObjectAccessor(cProperty, typeNull, PropertyAccessor, nullptr, false);
    AEInstallObjectAccessor(cProperty, typeTextPadToken, PropertyAccessor, nullptr, false);
    AESetObjectCallbacks(CompareCallback, CountCallback, nullptr, nullptr, nullptr, nullptr,
                         nullptr);
}

// A list of tokens gives false, so callers that accept lists must take them apart first. The size
// is compared before the copy, so that a token is read whole or not at all.
bool ReadToken(const AEDesc& desc, Token& token)
{
    if (desc.descriptorType == typeNull) {
        token = Token{};
        return true;
    }
    return desc.descriptorType == typeTextPadToken &&
           AEGetDescDataSize(&desc) == Size(sizeof token) &&
           AEGetDescData(&desc, &token, sizeof token) == noErr;
}

DescType ClassOf(const Token& token)
{
    switch (token.kind) {
    case Kind::Application: return cApplication;
    case Kind::Document: return cDocument;
    case Kind::Paragraph: return cParagraph;
    default: return cProperty;
    }
}

// Clearing the result first means that the caller can dispose of it after any error. For a list,
// the values are gathered in a scoped list that is handed over only when complete, so a failure
// halfway leaves nothing behind.
OSErr ValueOf(const AEDesc& tokenDesc, AEDesc* value)
{
    AEInitializeDesc(value);
    if (tokenDesc.descriptorType == typeAEList) {
        long count = 0;
        ScopedDesc list;
        if (OSErr err = AECreateList(nullptr, 0, false, &list))
            return err;
        AECountItems(&tokenDesc, &count);
        for (long index = 1; index <= count; ++index) {
            ScopedDesc item, itemValue;
            if (OSErr err = AEGetNthDesc(&tokenDesc, index, typeWildCard, nullptr, &item))
                return err;
            if (OSErr err = ValueOf(item, &itemValue))
                return err;
            // Index 0 appends, which keeps the values in the order of the tokens.
            if (OSErr err = AEPutDesc(&list, 0, &itemValue))
                return err;
        }
        *value = list.Release();
        return noErr;
    }
    Token token;
    if (!ReadToken(tokenDesc, token))
        return errAEWrongDataType;
    switch (token.kind) {
    case Kind::Application:
        // The application has no value of its own; the result stays null and the get command then
        // adds nothing to its reply.
        return noErr;
    case Kind::Document:
        // A document's value is a specifier, so a script gets back a reference it can use again
        // and not a copy of the text.
        return DocumentOf(token) ? MakeDocumentSpecifier(token.document, value)
                                 : OSErr(errAENoSuchObject);
    case Kind::Paragraph: {
        const Document* document = DocumentOf(token);
        if (!document)
            return errAENoSuchObject;
        // The text may have become shorter since the token was made, and Paragraph throws for a
        // position beyond the end.
        if (token.paragraph < 1 || token.paragraph > document->text.ParagraphCount())
            return errAENoSuchObject;
        return MakeText(document->text.Paragraph(token.paragraph), value);
    }
    case Kind::Property:
        return PropertyValue(token, value);
    }
    return errAEWrongDataType;
}

// A list sets the same value on each item in turn and stops at the first failure; items set before
// it keep the new value.
OSErr SetValue(const AEDesc& tokenDesc, const AEDesc& value)
{
    if (tokenDesc.descriptorType == typeAEList) {
        long count = 0;
        AECountItems(&tokenDesc, &count);
        for (long index = 1; index <= count; ++index) {
            ScopedDesc item;
            if (OSErr err = AEGetNthDesc(&tokenDesc, index, typeWildCard, nullptr, &item))
                return err;
            if (OSErr err = SetValue(item, value))
                return err;
        }
        return noErr;
    }
    Token token;
    if (!ReadToken(tokenDesc, token))
        return errAEWrongDataType;
    const PropertyInfo* info =
        token.kind == Kind::Property ? FindProperty(token.owner, token.property) : nullptr;
    // Documents and paragraphs themselves end here too, since only a property token gets a table
    // entry.
    if (!info || !info->settable)
        return errAENotModifiable;
    Document* document = DocumentOf(token);
    if (!document)
        return errAENoSuchObject;
    if (token.property == pLineEnding) {
        ScopedDesc code;
        // The size check guarantees that the four bytes copied below are all there.
        if (AECoerceDesc(&value, typeEnumerated, &code) || AEGetDescDataSize(&code) != Size(sizeof(UInt32)))
            return errAEWrongDataType;
        UInt32 ending = 0;
        AEGetDescData(&code, &ending, sizeof ending);
        // The code is kept as given and handed back by PropertyValue, so an unknown one must not
        // get in.
        if (ending != kLineEndingUnix && ending != kLineEndingClassic && ending != kLineEndingWindows)
            return errAEWrongDataType;
        document->lineEnding = ending;
        return noErr;
    }
    std::u16string text;
    if (OSErr err = TextOf(value, text))
        return err;
    if (token.property == pName) {
        document->name = std::move(text);
    } else {
        // The only other settable property is the text. SetText works out the paragraphs anew, so
        // positions in older tokens now refer to the new text.
        document->text.SetText(std::move(text));
        document->modified = true;
    }
    return noErr;
}

// Serves both the count command and the object model's count callback. A class that the container
// does not hold is an error, not a count of 0, and a token list is refused, so HandleCount adds up
// its items itself. cObject stands for whatever the container holds: documents in the application,
// paragraphs in a document.
OSErr CountElementsOf(DescType elementClass, const AEDesc& container, long& count)
{
    Token token;
    count = 0;
    if (!ReadToken(container, token))
        return errAECantHandleClass;
    if (token.kind == Kind::Application && (elementClass == cDocument || elementClass == cObject)) {
        count = long(gModel->Documents().size());
        return noErr;
    }
    if (token.kind == Kind::Document && (elementClass == cParagraph || elementClass == cObject)) {
        const Document* document = DocumentOf(token);
        if (!document)
            return errAENoSuchObject;
        count = long(document->text.ParagraphCount());
        return noErr;
    }
    return errAECantHandleClass;
}

// Names the document by ID because a position would shift when an earlier document is closed, and
// a name can be changed or shared.
OSErr MakeDocumentSpecifier(UInt32 id, AEDesc* result)
{
    const SInt32 value = SInt32(id);
    AEDesc keyData;
    if (OSErr err = AECreateDesc(typeSInt32, &value, sizeof value, &keyData))
        return err;
    // The true argument makes CreateObjSpecifier dispose of its inputs, so keyData must not be
    // disposed of here again.
    return CreateObjSpecifier(cDocument, nullptr, formUniqueID, &keyData, true, result);
}

}  // namespace TextPad
