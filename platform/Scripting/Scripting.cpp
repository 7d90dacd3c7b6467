/*
 * Lets Apple event object specifiers reach the program's own QObjects. SuiteRegistry holds the
 * classes read from an XML scripting definition, and providers registered under an element key
 * list the live objects of a class. InstallObjectModel() hooks the accessors, the counter and the
 * comparison into the resolver, which then turns the steps of a specifier into tokens holding a
 * class code and an object address. TokenObject() checks such an address against the provider's
 * list before the object is used. ObjectsByEvaluatingSpecifier() and DispatchRawAppleEvent() drive
 * the resolver, and requests outside the model come back as kNotServed.
 */
#include "Scripting/Scripting.h"

#include "AppleEvents/AEHandlers.h"
#include "CarbonCore/FourCharCode.h"
#include "AppleEvents/AEObjectModel.h"
#include "AppleEvents/AEObjects.h"
#include "Foundation/Bundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>

#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace Scripting {

namespace {

// Tokens of application elements: the object's address, checked against its provider's
// current elements before every use, so a token never reaches an object that has gone.
constexpr DescType kElementTokenType = FOUR_CHAR_CODE("TLel");
// Says that the request is not one for this model, in contrast to errAENoSuchObject, which says
// that it was understood but names nothing. Callers act on the difference, so the two must not be
// swapped.
constexpr OSErr kNotServed = errAEEventNotHandled;
// 4 MiB, or 4194304 bytes; a file of exactly that size is still read.
constexpr qint64 kMaxDefinitionSize = 4 * 1024 * 1024;

// Providers by the key that the definition gives an element. The table is created on first use, so
// registration does not depend on the order in which static objects are built.
QHash<QString, ElementProvider>& Providers()
{
    static QHash<QString, ElementProvider> providers;
    return providers;
}

FourCharCode CodeFromText(const QString& text, bool* ok)
{
    // Converting to Latin-1 can replace or drop characters it lacks, so the result is converted
    // back and compared. Without that, four characters outside Latin-1 could pass as a valid code.
    const QByteArray bytes = text.toLatin1();
    *ok = bytes.size() == 4 && QString::fromLatin1(bytes) == text;
    if (!*ok)
        return 0;
    // The first character lands in the highest byte: "TEXT" is 54 45 58 54 in hexadecimal and
    // gives 0x54455854. Going through quint8 stops bytes from 0x80 up from being sign-extended
    // over the others.
    return (FourCharCode(quint8(bytes[0])) << 24) | (FourCharCode(quint8(bytes[1])) << 16)
        | (FourCharCode(quint8(bytes[2])) << 8) | FourCharCode(quint8(bytes[3]));
}

// The provider that serves elements of the class `code` of the application, with its key.
const ElementProvider* ProviderForClass(FourCharCode code)
{
    const SuiteRegistry& registry = SuiteRegistry::shared();
    const ClassDescription* app = registry.applicationClass();
    const ClassDescription* wanted = registry.classWithCode(code);
    if (!app || !wanted)
        return nullptr;
    // The definition names element classes by name, not by code, hence the detour through the
    // class description. The first element of that type decides: when no provider is registered
    // under its key, the answer is null and later elements are not tried.
    for (const ElementDescription& element : app->elements) {
        if (element.type != wanted->name)
            continue;
        // constFind() leaves the table unchanged on a miss, where operator[] would add an empty
        // provider. The pointer returned refers to the table's own entry and is good until the
        // table changes.
        const auto it = Providers().constFind(element.key);
        return it == Providers().constEnd() ? nullptr : &it.value();
    }
    return nullptr;
}

// The elements each provider gave while one specifier is evaluated. Nothing the resolver
// calls adds or removes elements, so the provider asked again within the evaluation (for the
// count, for the element, for the check of its token, once for each element a test compares)
// would give the same list: it lists them once.
class ElementListings {
public:
    // Evaluations can nest. The inner one starts with no listings of its own and hides the outer
    // one until its destructor puts the outer one back, so these objects must be destroyed in
    // reverse order of creation, as locals are.
    ElementListings() : m_outer(sCurrent) { sCurrent = this; }
    ~ElementListings() { sCurrent = m_outer; }
    // A copy would put back the outer evaluation a second time when destroyed, possibly while
    // another one is current.
    ElementListings(const ElementListings&) = delete;
    ElementListings& operator=(const ElementListings&) = delete;

    // The provider's elements: listed afresh outside an evaluation, once within one.
    static QList<QObject*> Of(const ElementProvider& provider)
    {
        if (!sCurrent)
            return provider.elements();
        // Listings are told apart by the provider's address, so a provider must keep its place in
        // the table while an evaluation runs. Few providers take part in one, so a linear search
        // will do.
        for (const auto& [listed, elements] : sCurrent->m_listings)
            if (listed == &provider)
                return elements;
        // The caller receives its own QList, which shares the data until changed, so it stays
        // valid when the vector grows for another provider.
        return sCurrent->m_listings.emplace_back(&provider, provider.elements()).second;
    }

private:
    // One current evaluation per thread; a listing made on one thread is not seen by another.
    static inline thread_local ElementListings* sCurrent = nullptr;
    ElementListings* const m_outer;
    std::vector<std::pair<const ElementProvider*, QList<QObject*>>> m_listings;
};

// Copied byte for byte into and out of descriptors, so it must stay trivially copyable. It does
// not own the object, whose address may be out of date by the time the token is read.
struct ElementToken {
    FourCharCode classCode;
    QObject* object;
};

// Does not check the object; that happens in TokenObject() when the token is read. On success the
// caller owns the descriptor.
OSErr MakeToken(FourCharCode classCode, QObject* object, AEDesc* token)
{
    const ElementToken data{classCode, object};
    return AECreateDesc(kElementTokenType, &data, sizeof data, token);
}

// The object a token stands for when its provider still holds it.
QObject* TokenObject(const AEDesc& token, FourCharCode* classCode = nullptr)
{
    // Type and size are both checked before the copy, so a descriptor of another kind or length is
    // not read as an address.
    if (token.descriptorType != kElementTokenType || AEGetDescDataSize(&token) != Size(sizeof(ElementToken)))
        return nullptr;
    ElementToken data{};
    if (AEGetDescData(&token, &data, sizeof data) != noErr)
        return nullptr;
    const ElementProvider* provider = ProviderForClass(data.classCode);
    // contains() compares addresses without following them, so the address of a deleted object is
    // simply not found.
    if (!provider || !provider->elements || !ElementListings::Of(*provider).contains(data.object))
        return nullptr;
    // Written only on success; after a null result the caller's variable keeps its old value.
    if (classCode)
        *classCode = data.classCode;
    return data.object;
}

// Finds an element directly under the application by position, name or unique ID. A key form for
// which the provider has no matching function falls through to kNotServed at the end.
OSErr AccessApplicationElement(DescType desiredClass, const AEDesc* containerToken, DescType,
                               DescType keyForm, const AEDesc* keyData, AEDesc* theToken, SRefCon)
{
    if (containerToken->descriptorType != typeNull)
        return kNotServed;
    // The application named as an object ("application \"Traceleaf\"", as a script the program
    // runs names the program) is the application itself, whose token is none.
    if (desiredClass == cApplication) {
        // The null descriptor is also the container type this accessor is installed for, so the
        // next step of the specifier starts again at the application.
        AEInitializeDesc(theToken);
        return noErr;
    }
    const ElementProvider* provider = ProviderForClass(desiredClass);
    if (!provider || !provider->elements)
        return kNotServed;
    const QList<QObject*> elements = ElementListings::Of(*provider);
    if (keyForm == formAbsolutePosition) {
        // The resolver hands over a FOUR_CHAR_CODE("long") within 1...count.
        SInt32 index = 0;
        if (keyData->descriptorType != typeSInt32 || AEGetDescDataSize(keyData) != Size(sizeof index)
            || AEGetDescData(keyData, &index, sizeof index) != noErr)
            return errAEIllegalIndex;
        // Scripts count from 1 and the list from 0: with three elements, index 3 reads
        // elements.at(2) and index 4 is no such object.
        if (index < 1 || index > elements.size())
            return errAENoSuchObject;
        return MakeToken(desiredClass, elements.at(index - 1), theToken);
    }
    // A key given as text (a name, or a unique ID that is text) names the first element
    // whose text under `textOf` is equal.
    const auto findByText = [&](const std::function<QString(QObject*)>& textOf) -> OSErr {
        AEDesc text{typeNull, nullptr};
        // Coercing lets the key arrive in another text encoding. When it cannot become text, the
        // coercion error is passed on unchanged.
        OSErr err = AECoerceDesc(keyData, typeUTF8Text, &text);
        if (err != noErr)
            return err;
        QByteArray bytes(int(AEGetDescDataSize(&text)), '\0');
        AEGetDescData(&text, bytes.data(), bytes.size());
        AEDisposeDesc(&text);
        const QString key = QString::fromUtf8(bytes);
        for (QObject* object : elements) {
            // The match is exact, including case, whereas a test that goes through CompareValues()
            // ignores case.
            if (textOf(object) == key)
                return MakeToken(desiredClass, object, theToken);
        }
        return errAENoSuchObject;
    };
    if (keyForm == formName && provider->name)
        return findByText(provider->name);
    // Tried before the numeric form, so a provider that sets both functions is searched by its
    // text IDs.
    if (keyForm == formUniqueID && provider->textUniqueID)
        return findByText(provider->textUniqueID);
    if (keyForm == formUniqueID && provider->uniqueID) {
        AEDesc number{typeNull, nullptr};
        // The ID may arrive as another type, provided it can be coerced to a 32-bit integer.
        OSErr err = AECoerceDesc(keyData, typeSInt32, &number);
        if (err != noErr)
            return err;
        SInt32 id = 0;
        err = AEGetDescData(&number, &id, sizeof id);
        AEDisposeDesc(&number);
        if (err != noErr)
            return err;
        for (QObject* object : elements) {
            if (provider->uniqueID(object) == id)
                return MakeToken(desiredClass, object, theToken);
        }
        return errAENoSuchObject;
    }
    return kNotServed;
}

// Gives the resolver the number of elements. Within one evaluation the count comes from the same
// listing that AccessApplicationElement() indexes, so a position equal to the count is still in
// range.
OSErr CountElements(DescType desiredType, DescType, const AEDesc* containerToken, long* result)
{
    if (containerToken->descriptorType != typeNull)
        return kNotServed;
    const ElementProvider* provider = ProviderForClass(desiredType);
    if (!provider || !provider->elements)
        return kNotServed;
    *result = ElementListings::Of(*provider).size();
    return noErr;
}

// The value of a property the element model answers itself (name, unique ID, index) for the
// element the token stands for; -1708 for any other token or property.
OSErr ElementPropertyValue(const AEDesc& token, DescType propertyCode, AEDesc* value)
{
    FourCharCode classCode = 0;
    // When the token is out of date or of another type, classCode stays 0, and the combined test
    // below turns the request away.
    QObject* object = TokenObject(token, &classCode);
    const ClassDescription* cls = SuiteRegistry::shared().classWithCode(classCode);
    const ElementProvider* provider = ProviderForClass(classCode);
    // The property must be declared for the class or one of its ancestors in the definition.
    // Setting a name function on the provider is not enough for the name to be answered.
    const PropertyDescription* property = cls ? SuiteRegistry::shared().propertyWithCode(*cls, propertyCode) : nullptr;
    if (!object || !provider || !property)
        return kNotServed;
    if (property->code == pName && provider->name) {
        const QByteArray utf8 = provider->name(object).toUtf8();
        return AECreateDesc(typeUTF8Text, utf8.constData(), utf8.size(), value);
    }
    // The code is padded with two spaces, since a code has four characters.
    if (property->code == FOUR_CHAR_CODE("ID  ") && provider->uniqueID) {
        const SInt32 id = provider->uniqueID(object);
        return AECreateDesc(typeSInt32, &id, sizeof id, value);
    }
    if (property->code == FOUR_CHAR_CODE("pidx")) {
        // indexOf() counts from 0 and scripts count from 1, so the first element answers 1.
        const SInt32 index = SInt32(ElementListings::Of(*provider).indexOf(object) + 1);
        return AECreateDesc(typeSInt32, &index, sizeof index, value);
    }
    return kNotServed;
}

}  // namespace

// Wraps the object in a temporary token so that it passes the same check as one that came through
// the resolver: an object its provider does not list gives errAENoSuchObject. Properties other
// than those ElementPropertyValue() knows give kNotServed. On success the caller owns the value.
OSErr ElementModelValue(FourCharCode classCode, QObject* object, DescType property, AEDesc* value)
{
    AEDesc token{typeNull, nullptr};
    OSErr err = MakeToken(classCode, object, &token);
    if (err != noErr)
        return err;
    if (!TokenObject(token))
        err = errAENoSuchObject;
    else
        err = ElementPropertyValue(token, property, value);
    AEDisposeDesc(&token);
    return err;
}

namespace {

// A property of an element, as the resolver hands it to a test: the element's token and the
// property's code. Its value is read when the test compares it, so it is always current.
constexpr DescType kPropertyTokenType = FOUR_CHAR_CODE("TLpr");

// Copied as raw bytes like ElementToken, and equally without ownership. PropertyTokenValue()
// checks the object again when it reads the value.
struct PropertyToken {
    ElementToken element;
    DescType property;
};

// Declared ahead because AccessElementProperty() needs a property's value to find out whether it
// is an object.
OSErr PropertyTokenValue(const AEDesc& token, AEDesc* value);

// Whether the dictionary lets the element's property hold one of the program's objects.
bool MayHoldObject(const PropertyToken& data)
{
    // The lookup includes inherited properties. A class or property that the definition does not
    // know counts as holding no object.
    const SuiteRegistry& registry = SuiteRegistry::shared();
    const ClassDescription* cls = registry.classWithCode(data.element.classCode);
    const PropertyDescription* property = cls ? registry.propertyWithCode(*cls, data.property) : nullptr;
    return property && registry.mayHoldObject(*property);
}

OSErr AccessElementProperty(DescType, const AEDesc* containerToken, DescType, DescType keyForm,
                            const AEDesc* keyData, AEDesc* theToken, SRefCon)
{
    if (keyForm != formPropertyID || !TokenObject(*containerToken))
        return kNotServed;
    PropertyToken data{};
    // TokenObject() has just confirmed the type and size of the container token, so this copy
    // fills the whole element.
    AEGetDescData(containerToken, &data.element, sizeof data.element);
    AEDesc code{typeNull, nullptr};
    // The key may arrive under another descriptor type; as typeType it must have exactly the size
    // of a code. Disposing is harmless after a failed coercion, since the descriptor started out
    // null.
    if (AECoerceDesc(keyData, typeType, &code) != noErr || AEGetDescDataSize(&code) != Size(sizeof data.property)) {
        AEDisposeDesc(&code);
        return errAEBadKeyForm;
    }
    AEGetDescData(&code, &data.property, sizeof data.property);
    AEDisposeDesc(&code);
    OSErr err = AECreateDesc(kPropertyTokenType, &data, sizeof data, theToken);
    // A plain value stops here: the token names the property and nothing has been read yet.
    if (err != noErr || !MayHoldObject(data))
        return err;
    // A property that holds an object stands for the object itself.
    AEDesc value{typeNull, nullptr};
    // Replaces the property token by the token of the object it refers to, so that a further step,
    // such as the name of a document's window, starts from that window. A value that is no
    // specifier, for instance missing value, leaves the property token in place with noErr.
    if (PropertyTokenValue(*theToken, &value) == noErr && value.descriptorType == typeObjectSpecifier) {
        AEDisposeDesc(theToken);
        err = AEResolve(&value, kAEIDoMinimum, theToken);
    }
    AEDisposeDesc(&value);
    return err;
}

// The classes from `code` up its inheritance, nearest first.
QList<const ClassDescription*> ClassAndAncestors(FourCharCode code)
{
    const SuiteRegistry& registry = SuiteRegistry::shared();
    QList<const ClassDescription*> chain;
    // The length limit and the contains() test both end a faulty chain of inheritance. If A
    // inherits B and B inherits A, the result is A, B.
    for (const ClassDescription* walk = registry.classWithCode(code); walk && chain.size() < 32;
         walk = walk->inherits.isEmpty() ? nullptr : registry.classWithName(walk->inherits)) {
        if (chain.contains(walk))
            break;
        chain.append(walk);
    }
    return chain;
}

// The element list whose order places elements of both classes among each other: the
// provider of the nearest class both are (windows, for a script window and a viewer window).
const ElementProvider* SharedOrder(FourCharCode first, FourCharCode second)
{
    const QList<const ClassDescription*> firstChain = ClassAndAncestors(first);
    // Walks the second class's chain from the nearest class up, so the first class that is also in
    // the other chain is the closest one they share.
    for (const ClassDescription* cls : ClassAndAncestors(second)) {
        if (!firstChain.contains(cls))
            continue;
        // A shared class without a listing provider is passed over, and the search goes on to its
        // ancestors.
        if (const ElementProvider* provider = ProviderForClass(cls->code); provider && provider->elements)
            return provider;
    }
    return nullptr;
}

// An element before or after another element of the application, of its own class or of
// another ("script window after window 1"): the nearest element of the asked class in the
// order the two classes share; none when there is no such element or no shared order.
OSErr AccessNeighbourElement(DescType desiredClass, const AEDesc* containerToken, DescType, DescType keyForm,
                             const AEDesc* keyData, AEDesc* theToken, SRefCon)
{
    if (keyForm != formRelativePosition)
        return errAEAccessorNotFound;
    FourCharCode baseClass = 0;
    // The base element is checked against its provider's current list and yields its class, which
    // is needed below to find the shared order.
    QObject* base = TokenObject(*containerToken, &baseClass);
    if (!base)
        return errAENoSuchObject;
    DescType direction = 0;
    if (keyData->descriptorType != typeEnumerated || AEGetDescDataSize(keyData) != Size(sizeof direction)
        || AEGetDescData(keyData, &direction, sizeof direction) != noErr
        || (direction != kAENext && direction != kAEPrevious))
        return errAEBadKeyForm;
    // The generic object class asks for a neighbour without naming a kind, so the base element's
    // own class is used.
    if (desiredClass == cObject)
        desiredClass = baseClass;
    const ElementProvider* wanted = ProviderForClass(desiredClass);
    const ElementProvider* order = SharedOrder(baseClass, desiredClass);
    if (!wanted || !wanted->elements || !order)
        return errAENoSuchObject;
    const QList<QObject*> ordered = ElementListings::Of(*order);
    const QList<QObject*> candidates = ElementListings::Of(*wanted);
    // Signed steps let one loop run both ways: going back from position 0 gives -1, which ends it.
    const qsizetype step = direction == kAENext ? 1 : -1;
    // The base can be an element of its own class and still be missing from the shared list; it
    // then has no neighbours.
    const qsizetype position = ordered.indexOf(base);
    if (position < 0)
        return errAENoSuchObject;
    // Elements of other classes are stepped over. With the order A, B, C, D, base A and candidates
    // C and D, the next one is found by rejecting B and taking C.
    for (qsizetype i = position + step; i >= 0 && i < ordered.size(); i += step) {
        if (candidates.contains(ordered.at(i)))
            return MakeToken(desiredClass, ordered.at(i), theToken);
    }
    return errAENoSuchObject;
}

// Properties of a property that holds no object: there is nothing they could name.
OSErr AccessPropertyOfValue(DescType, const AEDesc*, DescType, DescType, const AEDesc*, AEDesc*, SRefCon)
{
    // Ends the resolution as an absent object would, not as a request left for somebody else.
    return errAENoSuchObject;
}

// The current value of the property a property token names.
OSErr PropertyTokenValue(const AEDesc& token, AEDesc* value)
{
    PropertyToken data{};
    // Only the size is checked here; the callers in this namespace pass descriptors already known
    // to be property tokens.
    if (AEGetDescDataSize(&token) != Size(sizeof data) || AEGetDescData(&token, &data, sizeof data) != noErr)
        return errAENoSuchObject;
    AEDesc element{typeNull, nullptr};
    // An element token is rebuilt so that TokenObject() can check the object once more, since it
    // may have gone after the property token was made.
    OSErr err = MakeToken(data.element.classCode, data.element.object, &element);
    if (err != noErr)
        return err;
    QObject* object = TokenObject(element);
    if (!object) {
        AEDisposeDesc(&element);
        return errAENoSuchObject;
    }
    // Cannot be null here: TokenObject() found the provider of this same class a moment ago.
    const ElementProvider* provider = ProviderForClass(data.element.classCode);
    // The provider's own reader comes first. The name, ID and index that the model works out
    // itself are the fallback when the reader is not set, does not serve the property or finds no
    // such object.
    err = provider->propertyValue ? provider->propertyValue(object, data.property, value) : kNotServed;
    if (err == kNotServed || err == errAENoSuchObject)
        err = ElementPropertyValue(element, data.property, value);
    AEDisposeDesc(&element);
    // To a test, a property nobody serves is one that is not there, so kNotServed does not leave
    // this function.
    return err == kNotServed ? OSErr(errAENoSuchObject) : err;
}

// Text made of digits is not a number here, so comparing it with a number in CompareValues() is a
// comparison of texts.
bool IsNumberType(DescType type)
{
    return type == typeSInt16 || type == typeSInt32 || type == typeSInt64 || type == typeIEEE32BitFloatingPoint
        || type == typeIEEE64BitFloatingPoint || type == typeUInt32;
}

// Leaves the caller's text untouched and returns false when the value has no text form.
bool TextOfDesc(const AEDesc& desc, QString& text)
{
    AEDesc utf8{typeNull, nullptr};
    if (AECoerceDesc(&desc, typeUTF8Text, &utf8) != noErr)
        return false;
    QByteArray bytes(int(AEGetDescDataSize(&utf8)), '\0');
    AEGetDescData(&utf8, bytes.data(), bytes.size());
    AEDisposeDesc(&utf8);
    text = QString::fromUtf8(bytes);
    return true;
}

// Handles the operators that have a meaning for both numbers and text. Others give errAEBadTestKey
// and leave the result unset.
template <typename T>
OSErr Order(DescType oper, const T& left, const T& right, Boolean* result)
{
    switch (oper) {
    case kAEEquals: *result = left == right; return noErr;
    case kAELessThan: *result = left < right; return noErr;
    case kAELessThanEquals: *result = left <= right; return noErr;
    case kAEGreaterThan: *result = left > right; return noErr;
    case kAEGreaterThanEquals: *result = left >= right; return noErr;
    default: return errAEBadTestKey;
    }
}

}  // namespace

// Compares two values by the first rule that fits: two numbers by value, then anything involving
// text as text, then, for equality only, Booleans, lists and finally raw bytes. The order matters,
// because the number 5 and the text "5" must reach the text rule. The operands stay with the
// caller.
OSErr CompareValues(DescType oper, const AEDesc& left, const AEDesc& right, Boolean* result)
{
    if (IsNumberType(left.descriptorType) && IsNumberType(right.descriptorType)) {
        double a = 0, b = 0;
        AEDesc number{typeNull, nullptr};
        // Both sides become doubles, so an integer 2 equals a floating-point 2.0. A double holds
        // whole numbers exactly up to 2 to the power of 53.
        for (auto [from, to] : {std::pair{&left, &a}, std::pair{&right, &b}}) {
            if (AECoerceDesc(from, typeIEEE64BitFloatingPoint, &number) != noErr)
                return errAECoercionFail;
            AEGetDescData(&number, to, sizeof *to);
            AEDisposeDesc(&number);
        }
        return Order(oper, a, b, result);
    }
    const auto isText = [](DescType type) {
        return type == typeUTF8Text || type == typeUnicodeText || type == typeChar;
    };
    if (isText(left.descriptorType) || isText(right.descriptorType)) {
        QString a, b;
        if (!TextOfDesc(left, a) || !TextOfDesc(right, b)) {
            *result = false;
            // A value without a text form is simply not equal to a text, but asking which of them
            // is greater, or whether one contains the other, is an error.
            return oper == kAEEquals ? noErr : OSErr(errAECoercionFail);
        }
        // Folding both sides makes every text operator ignore case: "Untitled 2" begins with
        // "untitled". An empty right side counts as contained in whatever is on the left.
        a = a.toCaseFolded();
        b = b.toCaseFolded();
        switch (oper) {
        case kAEBeginsWith: *result = a.startsWith(b); return noErr;
        case kAEEndsWith: *result = a.endsWith(b); return noErr;
        case kAEContains: *result = a.contains(b); return noErr;
        default: return Order(oper, a, b, result);
        }
    }
    // The remaining kinds have no order. From here on the result starts as false, so an early
    // return with noErr means that the values differ.
    if (oper != kAEEquals)
        return errAEBadTestKey;
    *result = false;
    if (left.descriptorType == typeBoolean || right.descriptorType == typeBoolean) {
        Boolean a = 0, b = 0;
        AEDesc flag{typeNull, nullptr};
        for (auto [from, to] : {std::pair{&left, &a}, std::pair{&right, &b}}) {
            // A value that cannot be read as a Boolean is unequal to one, without an error.
            if (AECoerceDesc(from, typeBoolean, &flag) != noErr)
                return noErr;
            AEGetDescData(&flag, to, sizeof *to);
            AEDisposeDesc(&flag);
        }
        *result = (a != 0) == (b != 0);
        return noErr;
    }
    if (left.descriptorType == typeAEList && right.descriptorType == typeAEList) {
        long count = 0, other = 0;
        // Lists of different length differ, so no item needs to be compared, and the loop below
        // can use one count for both.
        if (AECountItems(&left, &count) != noErr || AECountItems(&right, &other) != noErr || count != other)
            return noErr;
        for (long i = 1; i <= count; ++i) {
            AEDesc a{typeNull, nullptr}, b{typeNull, nullptr};
            Boolean same = false;
            OSErr err = AEGetNthDesc(&left, i, typeWildCard, nullptr, &a);
            if (err == noErr)
                err = AEGetNthDesc(&right, i, typeWildCard, nullptr, &b);
            // Items follow the same rules as single values, including nested lists: {1, "a"}
            // equals {1.0, "A"}, by number for the first pair and by folded text for the second.
            if (err == noErr)
                err = CompareValues(kAEEquals, a, b, &same);
            AEDisposeDesc(&a);
            AEDisposeDesc(&b);
            // Stops at the first difference, after both items have been released. With noErr the
            // result is still the false set earlier.
            if (err != noErr || !same)
                return err;
        }
        *result = true;
        return noErr;
    }
    const Size size = AEGetDescDataSize(&left);
    // Whatever is left is equal only when type, size and bytes agree. Checking the size first also
    // lets one size serve for both buffers.
    if (left.descriptorType != right.descriptorType || size != AEGetDescDataSize(&right))
        return noErr;
    QByteArray a(int(size), '\0'), b(int(size), '\0');
    AEGetDescData(&left, a.data(), size);
    AEGetDescData(&right, b.data(), size);
    *result = a == b;
    return noErr;
}

namespace {

OSErr CompareTokens(DescType oper, const AEDesc* obj1, const AEDesc* obj2, Boolean* result)
{
    // Two elements are the same when they are the same object; an element is never equal to a
    // value (missing value, a text).
    QObject* first = TokenObject(*obj1);
    // Null for a property token or a plain value, so comparing a live element with either gives
    // false below.
    QObject* second = TokenObject(*obj2);
    if (first || second) {
        if (oper != kAEEquals)
            return errAEBadTestKey;
        *result = first == second;
        return noErr;
    }
    // Both start as null descriptors, so both can be disposed of at the end even when reading the
    // first operand failed and the second was not reached.
    AEDesc values[2] = {{typeNull, nullptr}, {typeNull, nullptr}};
    OSErr err = noErr;
    const AEDesc* operands[2] = {obj1, obj2};
    // Property tokens are read now and plain values are duplicated, so both branches leave a
    // descriptor that this function owns and must release.
    for (int i = 0; i < 2 && err == noErr; ++i) {
        if (operands[i]->descriptorType == kPropertyTokenType)
            err = PropertyTokenValue(*operands[i], &values[i]);
        else
            err = AEDuplicateDesc(operands[i], &values[i]);
    }
    if (err == noErr)
        err = CompareValues(oper, values[0], values[1], result);
    AEDisposeDesc(&values[0]);
    AEDisposeDesc(&values[1]);
    return err;
}

}  // namespace

SuiteRegistry& SuiteRegistry::shared()
{
    static SuiteRegistry registry;
    return registry;
}

// Also cancels a load that was put off; otherwise the next look-up would fill the registry again.
void SuiteRegistry::clear()
{
    m_pendingMainBundleDefinition.reset();
    m_classes.clear();
}

// Only notes that a load is due; the file is read at the first look-up that goes through
// loadPendingDefinition(). An empty callback still schedules the load, but a failure is then
// reported to nobody.
void SuiteRegistry::loadMainBundleDefinitionWhenFirstAsked(std::function<void(const QString& error)> reportFailure)
{
    m_pendingMainBundleDefinition = std::move(reportFailure);
}

void SuiteRegistry::loadPendingDefinition() const
{
    if (!m_pendingMainBundleDefinition)
        return;
    // The registry is asked from its const look-ups; it is the one shared, modifiable registry.
    auto* self = const_cast<SuiteRegistry*>(this);
    // The request is taken out before loading starts. The callback may itself ask the registry for
    // a class, and a request still pending would start the load again from within. A failed load
    // is therefore not repeated at the next look-up.
    const std::function<void(const QString&)> reportFailure = std::move(*self->m_pendingMainBundleDefinition);
    self->m_pendingMainBundleDefinition.reset();
    QString error;
    if (!self->loadMainBundleDefinition(&error) && reportFailure)
        reportFailure(error);
}

// Reads a definition into a local list and installs it only once the whole file has been accepted,
// so a failure leaves the earlier classes in place. An explicit load also cancels one that was put
// off, even if it fails. The error pointer may be null.
bool SuiteRegistry::loadDefinition(const QString& path, QString* error)
{
    m_pendingMainBundleDefinition.reset();
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
    if (file.size() > kMaxDefinitionSize)
        return fail(QStringLiteral("%1 is too large for a scripting definition").arg(path));

    QList<ClassDescription> classes;
    // Points into the list being built. Appending can move the entries, so the pointer is set
    // again after a class is added; currentElement is treated likewise.
    ClassDescription* current = nullptr;
    ElementDescription* currentElement = nullptr;
    bool sawDictionary = false;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            const auto attributes = xml.attributes();
            if (name == QLatin1String("dictionary")) {
                sawDictionary = true;
            } else if (name == QLatin1String("class")) {
                bool ok = false;
                ClassDescription cls;
                cls.name = attributes.value(QLatin1String("name")).toString();
                cls.code = CodeFromText(attributes.value(QLatin1String("code")).toString(), &ok);
                cls.inherits = attributes.value(QLatin1String("inherits")).toString();
                // One class without a name or a four-character code rejects the whole file, since
                // look-ups depend on both.
                if (!ok || cls.name.isEmpty())
                    return fail(QStringLiteral("%1: class \"%2\" has no valid name and code")
                                    .arg(path, cls.name));
                classes.append(cls);
                // A new class also forgets the previous element, so a later key cannot be attached
                // to an element of the class before.
                current = &classes.last();
                currentElement = nullptr;
            } else if (name == QLatin1String("property") && current) {
                bool ok = false;
                PropertyDescription property;
                property.name = attributes.value(QLatin1String("name")).toString();
                property.code = CodeFromText(attributes.value(QLatin1String("code")).toString(), &ok);
                property.type = attributes.value(QLatin1String("type")).toString();
                if (!ok)
                    return fail(QStringLiteral("%1: property \"%2\" has no valid code").arg(path, property.name));
                current->properties.append(property);
            } else if (name == QLatin1String("element") && current) {
                ElementDescription element;
                element.type = attributes.value(QLatin1String("type")).toString();
                current->elements.append(element);
                // The provider key comes from a cocoa tag nested in the element, so the element is
                // remembered until its end tag. Without such a tag the key stays empty. Cocoa tags
                // found outside an element are ignored.
                currentElement = &current->elements.last();
            } else if (name == QLatin1String("cocoa") && currentElement) {
                currentElement->key = attributes.value(QLatin1String("key")).toString();
            }
        } else if (xml.isEndElement()) {
            // Clearing the pointers at the end tags keeps properties, elements and keys that stand
            // outside their parent from being added to the last one seen.
            if (xml.name() == QLatin1String("class"))
                current = nullptr;
            else if (xml.name() == QLatin1String("element"))
                currentElement = nullptr;
        }
    }
    // Malformed or truncated XML ends the loop as well, so the error must be checked before the
    // classes are accepted.
    if (xml.hasError())
        return fail(QStringLiteral("%1: %2").arg(path, xml.errorString()));
    if (!sawDictionary)
        return fail(QStringLiteral("%1 is not a scripting definition").arg(path));
    // Replaces the classes as a whole. Pointers to descriptions obtained before this point must
    // not be used afterwards.
    m_classes = classes;
    return true;
}

bool SuiteRegistry::loadMainBundleDefinition(QString* error)
{
    const auto bundle = Foundation::Bundle::MainBundle();
    // Without a main bundle the name is empty and the test below returns, so the bundle is not
    // null where its Resources path is read.
    const QString name = bundle ? bundle->InfoString(QStringLiteral("OSAScriptingDefinition")) : QString();
    // The name is a file of the bundle's Resources folder, never a path leading elsewhere.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..")
        || name == QLatin1String(".")) {
        if (error)
            *error = QStringLiteral("the main bundle names no scripting definition");
        return false;
    }
    return loadDefinition(QDir(bundle->ResourcesPath()).filePath(name), error);
}

// The first class with the code wins when several share it. The pointer refers to the registry's
// own entry and lasts until the classes are replaced or cleared.
const ClassDescription* SuiteRegistry::classWithCode(FourCharCode code) const
{
    loadPendingDefinition();
    for (const ClassDescription& cls : m_classes) {
        if (cls.code == code)
            return &cls;
    }
    return nullptr;
}

const ClassDescription* SuiteRegistry::classWithName(const QString& name) const
{
    loadPendingDefinition();
    for (const ClassDescription& cls : m_classes) {
        if (cls.name == name)
            return &cls;
    }
    return nullptr;
}

// Searches the class itself and then its ancestors, so a property declared nearer hides an
// inherited one with the same code. The limit of 32 steps ends a circular chain of inheritance.
const PropertyDescription* SuiteRegistry::propertyWithCode(const ClassDescription& cls, FourCharCode code) const
{
    const ClassDescription* walk = &cls;
    for (int depth = 0; walk && depth < 32; ++depth) {
        for (const PropertyDescription& property : walk->properties) {
            if (property.code == code)
                return &property;
        }
        walk = walk->inherits.isEmpty() ? nullptr : classWithName(walk->inherits);
    }
    return nullptr;
}

bool SuiteRegistry::isKindOf(FourCharCode classCode, FourCharCode ancestor) const
{
    // A class is of its own kind even when the registry does not know the code.
    if (classCode == ancestor)
        return true;
    const ClassDescription* walk = classWithCode(classCode);
    for (int depth = 0; walk && depth < 32; ++depth) {
        if (walk->code == ancestor)
            return true;
        walk = walk->inherits.isEmpty() ? nullptr : classWithName(walk->inherits);
    }
    return false;
}

bool SuiteRegistry::mayHoldObject(const PropertyDescription& property) const
{
    // Besides "any", a type counts when it is the name of a class in the definition; the
    // comparison is exact.
    return property.type == QLatin1String("any") || classWithName(property.type);
}

void SetApplicationElementProvider(const QString& key, ElementProvider provider)
{
    // A second provider under the same key replaces the first.
    Providers().insert(key, std::move(provider));
}

void RemoveApplicationElementProvider(const QString& key)
{
    // Tokens already handed out for the class stop working as well, since TokenObject() no longer
    // finds a provider for them. Removing an unknown key does nothing.
    Providers().remove(key);
}

void InstallObjectModel()
{
    // Accessors are chosen by wanted class and container token type. Elements hang directly under
    // the null container; from an element one can go on to a property or to a neighbour; from a
    // property token there is nothing further.
    AEInstallObjectAccessor(typeWildCard, typeNull, AccessApplicationElement, nullptr, false);
    AEInstallObjectAccessor(cProperty, kElementTokenType, AccessElementProperty, nullptr, false);
    AEInstallObjectAccessor(typeWildCard, kElementTokenType, AccessNeighbourElement, nullptr, false);
    AEInstallObjectAccessor(typeWildCard, kPropertyTokenType, AccessPropertyOfValue, nullptr, false);
    // Comparison and count are the two callbacks supplied. Tokens own nothing beyond their
    // descriptor's bytes, so no function for disposing of them is needed.
    AESetObjectCallbacks(CompareTokens, CountElements, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Resolves a specifier to live objects, all or nothing: if one item of the result is no element,
// the list is emptied and the error returned. The optional flag tells a list result from a single
// object, so a list with one or no entry still sets it.
OSErr ObjectsByEvaluatingSpecifier(const AEDesc& specifier, QList<QObject*>& objects, bool* several)
{
    objects.clear();
    if (several)
        *several = false;
    if (specifier.descriptorType != typeObjectSpecifier)
        return errAENotAnObjSpec;
    // Must outlive the resolving and the token checks below, so that they all see the same
    // listing.
    const ElementListings listings;
    AEDesc token{typeNull, nullptr};
    OSErr err = AEResolve(&specifier, kAEIDoMinimum, &token);
    if (err != noErr)
        return err;
    auto take = [&objects](const AEDesc& one) -> OSErr {
        QObject* object = TokenObject(one);
        // A result that is no element, such as the application's null token or a property token,
        // is not served here.
        if (!object)
            return kNotServed;
        objects.append(object);
        return noErr;
    };
    if (token.descriptorType == typeAEList) {
        if (several)
            *several = true;
        long count = 0;
        err = AECountItems(&token, &count);
        for (long i = 1; err == noErr && i <= count; ++i) {
            AEDesc item{typeNull, nullptr};
            AEKeyword keyword = 0;
            err = AEGetNthDesc(&token, i, typeWildCard, &keyword, &item);
            if (err == noErr)
                err = take(item);
            AEDisposeDesc(&item);
        }
    } else {
        err = take(token);
    }
    AEDisposeToken(&token);
    if (err != noErr)
        objects.clear();
    return err;
}

void MakeUniqueIDSpecifier(FourCharCode classCode, SInt32 uniqueID, AEDesc* result)
{
    // A null descriptor as container stands for the application itself.
    AEDesc application{typeNull, nullptr};
    AEDesc key{typeNull, nullptr};
    OSErr err = AECreateDesc(typeSInt32, &uniqueID, sizeof uniqueID, &key);
    // Passing true makes CreateObjSpecifier() dispose of its inputs, so the key is released by
    // hand only when that call is not made. Failure is reported by throwing the error code as a
    // long, unlike the functions here that return it.
    if (err == noErr)
        err = CreateObjSpecifier(classCode, &application, formUniqueID, &key, true, result);
    else
        AEDisposeDesc(&key);
    if (err != noErr)
        throw long(err);
}

namespace {

// The class of the objects a specifier names; 0 when it is no specifier.
DescType DesiredClassOf(const AEDesc& specifier)
{
    DescType wantCode = 0, actual = 0;
    Size size = 0;
    if (specifier.descriptorType != typeObjectSpecifier
        || AEGetKeyPtr(&specifier, keyAEDesiredClass, typeType, &actual, &wantCode, sizeof wantCode, &size) != noErr)
        return 0;
    return wantCode;
}

// Whether a property of one application element ("exists document window of document 1")
// has a value: false when the element is not there or the property is missing value. Null
// when the specifier is no such property, for the handlers of other objects to answer.
std::optional<bool> PropertyExists(const AEDesc& specifier)
{
    AEDesc container{typeNull, nullptr};
    // The container is fetched only for a property specifier, and its class must be one the model
    // serves. A property of the application itself therefore gives null and is left to others.
    const bool ofElement = DesiredClassOf(specifier) == cProperty
        && AEGetKeyDesc(&specifier, keyAEContainer, typeWildCard, &container) == noErr
        && ProviderForClass(DesiredClassOf(container));
    AEDisposeDesc(&container);
    if (!ofElement)
        return std::nullopt;
    AEDesc token{typeNull, nullptr};
    const OSErr resolved = AEResolve(&specifier, kAEIDoMinimum, &token);
    std::optional<bool> exists;
    // Only this error means "not there". Other failures leave the answer empty, so the event
    // counts as not served.
    if (resolved == errAENoSuchObject) {
        exists = false;
    } else if (resolved == noErr && token.descriptorType == kPropertyTokenType) {
        // A value the model reads is looked at; one only the object's own handlers answer
        // (the selection) is there as long as its object is.
        AEDesc value{typeNull, nullptr};
        DescType missing = 0;
        const OSErr read = PropertyTokenValue(token, &value);
        // A failed read counts as existing, because the element itself was found. The one value
        // that means no is the type code for missing value.
        exists = read != noErr
            || !(value.descriptorType == typeType && AEGetDescData(&value, &missing, sizeof missing) == noErr
                 && missing == FOUR_CHAR_CODE("msng"));
        AEDisposeDesc(&value);
    } else if (resolved == noErr && token.descriptorType == typeAEList) {
        // The property of every element of a kind: there while there is one.
        long count = 0;
        exists = AECountItems(&token, &count) == noErr && count > 0;
    } else if (resolved == noErr) {
        exists = true;  // a property that holds an object resolved to it
    }
    AEDisposeToken(&token);
    return exists;
}

// "exists" of application elements of any class the model serves, and of their properties:
// true when the specifier names at least one object (a property: one with a value), false
// when it names none or cannot be resolved.
OSErr AnswerExists(const AppleEvent* event, AppleEvent* reply)
{
    AEDesc direct{typeNull, nullptr};
    if (AEGetParamDesc(event, keyDirectObject, typeWildCard, &direct) != noErr)
        return kNotServed;
    std::optional<bool> exists;
    if (ProviderForClass(DesiredClassOf(direct))) {
        QList<QObject*> objects;
        // Any failure to resolve counts as "does not exist", so the sender gets false instead of
        // an error. This differs from PropertyExists(), which passes most failures on as
        // unanswered.
        exists = ObjectsByEvaluatingSpecifier(direct, objects) == noErr && !objects.isEmpty();
    } else {
        exists = PropertyExists(direct);
    }
    OSErr answer = kNotServed;
    if (exists) {
        const Boolean answered = *exists;
        // A null reply means nobody is waiting for the answer; the event still counts as handled.
        answer = reply && reply->descriptorType != typeNull
            ? AEPutParamPtr(reply, keyDirectObject, typeBoolean, &answered, sizeof answered)
            : OSErr(noErr);
    }
    AEDisposeDesc(&direct);
    return answer;
}

}  // namespace

// Answers two core events, "exists" and "get", and the latter only for a name, numeric ID or index
// of elements. Everything else, including a get that fails on the way, returns kNotServed so that
// the caller can try other handlers.
OSErr DispatchRawAppleEvent(const AppleEvent* event, AppleEvent* reply)
{
    DescType eventClass = 0, eventID = 0, actual = 0;
    Size size = 0;
    if (AEGetAttributePtr(event, keyEventClassAttr, typeType, &actual, &eventClass, sizeof eventClass, &size) != noErr
        || AEGetAttributePtr(event, keyEventIDAttr, typeType, &actual, &eventID, sizeof eventID, &size) != noErr)
        return kNotServed;
    if (eventClass == kAECoreSuite && eventID == kAEDoObjectsExist)
        return AnswerExists(event, reply);
    if (eventClass != kAECoreSuite || eventID != kAEGetData)
        return kNotServed;
    // A get changes no element: what the resolver lists, the values are read from.
    const ElementListings listings;

    // The direct parameter must be a property of an element the model resolves.
    AEDesc direct{typeNull, nullptr};
    if (AEGetParamDesc(event, keyDirectObject, typeWildCard, &direct) != noErr)
        return kNotServed;
    // Stays kNotServed until a value has been put into the reply, so each failed step below ends
    // in that answer without a return of its own.
    OSErr answer = kNotServed;
    AEDesc from{typeNull, nullptr};
    DescType wantCode = 0, formCode = 0, propertyCode = 0;
    // The conditions run in order and stop at the first failure; the container is fetched last, so
    // "from" stays a null descriptor, harmless to dispose of, when an earlier one fails.
    if (direct.descriptorType == typeObjectSpecifier
        && AEGetKeyPtr(&direct, keyAEDesiredClass, typeType, &actual, &wantCode, sizeof wantCode, &size) == noErr
        && AEGetKeyPtr(&direct, keyAEKeyForm, typeEnumerated, &actual, &formCode, sizeof formCode, &size) == noErr
        && AEGetKeyPtr(&direct, keyAEKeyData, typeType, &actual, &propertyCode, sizeof propertyCode, &size) == noErr
        && wantCode == cProperty && formCode == formPropertyID
        && AEGetKeyDesc(&direct, keyAEContainer, typeWildCard, &from) == noErr) {
        AEDesc token{typeNull, nullptr};
        // Only the container is resolved, not the property: for the name of window 1 the resolver
        // finds the window, and ElementPropertyValue() then reads the name from its token.
        if (from.descriptorType == typeObjectSpecifier && AEResolve(&from, kAEIDoMinimum, &token) == noErr) {
            AEDesc value{typeNull, nullptr};
            OSErr err = noErr;
            if (token.descriptorType == typeAEList) {
                // Several elements answer a list with one value for each, in element order.
                long count = 0;
                err = AECreateList(nullptr, 0, false, &value);
                if (err == noErr)
                    err = AECountItems(&token, &count);
                // One item without a value abandons the whole list, so a partial answer is not
                // sent.
                for (long i = 1; err == noErr && i <= count; ++i) {
                    AEDesc item{typeNull, nullptr};
                    AEDesc itemValue{typeNull, nullptr};
                    AEKeyword keyword = 0;
                    err = AEGetNthDesc(&token, i, typeWildCard, &keyword, &item);
                    if (err == noErr)
                        err = ElementPropertyValue(item, propertyCode, &itemValue);
                    // Index 0 appends, which keeps the values in the order of the elements. The
                    // list takes a copy, so the item's value is still released below.
                    if (err == noErr)
                        err = AEPutDesc(&value, 0, &itemValue);
                    AEDisposeDesc(&itemValue);
                    AEDisposeDesc(&item);
                }
            } else {
                err = ElementPropertyValue(token, propertyCode, &value);
            }
            if (err == noErr)
                answer = AEPutParamDesc(reply, keyDirectObject, &value);
            AEDisposeDesc(&value);
        }
        AEDisposeToken(&token);
    }
    // Both descriptors are released whichever condition failed; those that were not filled are
    // null.
    AEDisposeDesc(&from);
    AEDisposeDesc(&direct);
    return answer;
}

}  // namespace Scripting
