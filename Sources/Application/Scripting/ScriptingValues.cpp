/*
 * Converts between Apple event descriptors and C++ values, and reports refusals. The readers check
 * a descriptor's type or coerce it, and throw a CommandError through Fail when the value does not
 * fit; Answering catches that and has PutError write it into the reply. The specifier readers
 * instead return 0 or false for what they cannot read, so that callers can test for a shape
 * without catching anything. Counting joins both halves: it reads the class and the specifier,
 * evaluates them through the object model and puts an integer result.
 */
#include "Application/Scripting/ScriptingValues.h"

#include "AppleEvents/AETextTypes.h"
#include "Scripting/Scripting.h"

#include <cmath>

namespace ScriptingValues {

void Fail(OSErr number, const QString& text)
{
    throw CommandError{number, text};
}

QString DoesNotCompileText(const QString& documentName)
{
    return QStringLiteral("The script of “%1” doesn’t compile.").arg(documentName);
}

void FailDoesNotCompile(const QString& documentName)
{
    Fail(kScriptDoesNotCompile, DoesNotCompileText(documentName));
}

void PutError(AppleEvent* reply, OSErr number, const QString& text)
{
    // A null descriptor as the reply means the sender waits for none, so there is nowhere to write
    // the error.
    if (!reply || reply->descriptorType == typeNull)
        return;
    // OSErr is 16 bits wide; it is widened so that the four bytes written match typeSInt32.
    const SInt32 value = number;
    AEPutParamPtr(reply, keyErrorNumber, typeSInt32, &value, sizeof value);
    if (!text.isEmpty()) {
        const QByteArray utf8 = text.toUtf8();
        AEPutParamPtr(reply, keyErrorString, typeUTF8Text, utf8.constData(), utf8.size());
    }
}

bool IsApplicationItself(const AEDesc& value)
{
    switch (value.descriptorType) {
    case typeNull:
    case typeProcessSerialNumber:
    case typeKernelProcessID:
    case typeApplicationBundleID:
    case typeApplSignature:
    case typeApplicationURL:
        return true;
    default:
        return false;
    }
}

QList<DescType> DeclaredProperties(DescType classCode)
{
    const Scripting::SuiteRegistry& registry = Scripting::SuiteRegistry::shared();
    QList<DescType> codes;
    const Scripting::ClassDescription* cls = registry.classWithCode(classCode);
    // The class's own properties first, then those it inherits, each once.
    QList<const Scripting::ClassDescription*> chain;
    // The bound ends the walk even if classes inherit from each other in a circle; at most 32
    // classes are collected.
    for (int depth = 0; cls && depth < 32; ++depth) {
        // Prepending puts the most distant ancestor first: for C inheriting B inheriting A the
        // chain is A, B, C, and a code that both A and C declare keeps its place among A's.
        chain.prepend(cls);
        cls = cls->inherits.isEmpty() ? nullptr : registry.classWithName(cls->inherits);
    }
    for (const Scripting::ClassDescription* each : chain) {
        for (const Scripting::PropertyDescription& property : each->properties) {
            if (property.code != FOUR_CHAR_CODE("pALL") && !codes.contains(property.code))
                codes.append(property.code);
        }
    }
    return codes;
}

// Without a reply to fill, the value is dropped and the command still counts as successful.
void PutResult(AppleEvent* reply, const AEDesc& value)
{
    if (reply && reply->descriptorType != typeNull)
        FailOSErr(AEPutParamDesc(reply, keyDirectObject, &value));
}

CAEDesc TextDesc(const QString& text)
{
    CAEDesc desc;
    const QByteArray utf8 = text.toUtf8();
    desc.Set(typeUTF8Text, utf8.constData(), Size(utf8.size()));
    return desc;
}

CAEDesc BooleanDesc(bool value)
{
    CAEDesc desc;
    const Boolean byte = value ? 1 : 0;
    desc.Set(typeBoolean, &byte, sizeof byte);
    return desc;
}

CAEDesc IntegerDesc(SInt32 value)
{
    CAEDesc desc;
    desc.Set(typeSInt32, &value, sizeof value);
    return desc;
}

CAEDesc RealDesc(double value)
{
    CAEDesc desc;
    desc.Set(typeIEEE64BitFloatingPoint, &value, sizeof value);
    return desc;
}

CAEDesc CodeDesc(DescType type, FourCharCode code)
{
    CAEDesc desc;
    desc.Set(type, &code, sizeof code);
    return desc;
}

CAEDesc MissingValue()
{
    return CodeDesc(typeType, kMissingValue);
}

CAEDesc IntegerListDesc(const QList<SInt32>& numbers)
{
    CAEDesc list;
    FailOSErr(AECreateList(nullptr, 0, false, &list));
    // Index 0 appends, so the list keeps the order of `numbers`.
    for (const SInt32 number : numbers)
        FailOSErr(AEPutPtr(&list, 0, typeSInt32, &number, sizeof number));
    return list;
}

// Only a value of a text type is taken where text belongs. A number, a date or a file has a text
// form too, but taking it would put "3.5" into a script that meant to select something.
QString TextOfValue(const AEDesc& value)
{
    if (!AEIsTextType(value.descriptorType))
        Fail(errAEWrongDataType);
    // A plain AEDesc does not release itself, so it must be disposed of by hand once its bytes are
    // copied out.
    AEDesc utf8{typeNull, nullptr};
    if (AECoerceDesc(&value, typeUTF8Text, &utf8) != noErr)
        Fail(errAEWrongDataType);
    QByteArray bytes(qsizetype(AEGetDescDataSize(&utf8)), Qt::Uninitialized);
    AEGetDescData(&utf8, bytes.data(), Size(bytes.size()));
    AEDisposeDesc(&utf8);
    return QString::fromUtf8(bytes);
}

bool BooleanOfValue(const AEDesc& value)
{
    AEDesc coerced{typeNull, nullptr};
    // Lists are refused before any coercion is tried, so {true} does not pass for true whatever a
    // coercion would make of it.
    if (value.descriptorType == typeAEList || AECoerceDesc(&value, typeBoolean, &coerced) != noErr)
        Fail(errAEWrongDataType);
    Boolean byte = 0;
    AEGetDescData(&coerced, &byte, sizeof byte);
    AEDisposeDesc(&coerced);
    return byte != 0;
}

double RealOfValue(const AEDesc& value)
{
    // These kinds are refused outright; what else counts as a number is left to the coercion.
    if (value.descriptorType == typeAEList || value.descriptorType == typeAERecord
        || value.descriptorType == typeObjectSpecifier)
        Fail(errAEWrongDataType);
    AEDesc coerced{typeNull, nullptr};
    if (AECoerceDesc(&value, typeIEEE64BitFloatingPoint, &coerced) != noErr)
        Fail(errAEWrongDataType);
    double number = 0;
    AEGetDescData(&coerced, &number, sizeof number);
    AEDisposeDesc(&coerced);
    // A NaN or an infinity is a valid double but no usable number, so it is refused like a value
    // of the wrong kind.
    if (!std::isfinite(number))
        Fail(errAEWrongDataType);
    return number;
}

FourCharCode CodeOfValue(const AEDesc& value)
{
    if (value.descriptorType != typeEnumerated && value.descriptorType != typeType)
        Fail(errAEWrongDataType);
    FourCharCode code = 0;
    // The data must be exactly four bytes; a shorter or longer one is refused rather than read in
    // part.
    if (AEGetDescDataSize(&value) != Size(sizeof code) || AEGetDescData(&value, &code, sizeof code) != noErr)
        Fail(errAEWrongDataType);
    return code;
}

QList<SInt32> IntegerListOfValue(const AEDesc& value, int count)
{
    if (value.descriptorType != typeAEList)
        Fail(errAEWrongDataType);
    long items = 0;
    if (AECountItems(&value, &items) != noErr || items != count)
        Fail(errAEWrongDataType);
    QList<SInt32> numbers;
    // Apple event lists are indexed from 1, so the last item is at `items` itself.
    for (long i = 1; i <= items; ++i) {
        AEKeyword keyword = 0;
        AEDesc item{typeNull, nullptr};
        if (AEGetNthDesc(&value, i, typeWildCard, &keyword, &item) != noErr)
            Fail(errAEWrongDataType);
        const DescType type = item.descriptorType;
        SInt32 number = 0;
        OSErr err = errAEWrongDataType;
        // The item's own type decides, before coercion: 3 is taken, while a real is refused, 3.0
        // as well as 3.5, instead of being rounded.
        if (type == typeSInt32 || type == typeSInt16) {
            AEDesc coerced{typeNull, nullptr};
            err = AECoerceDesc(&item, typeSInt32, &coerced);
            if (err == noErr)
                AEGetDescData(&coerced, &number, sizeof number);
            AEDisposeDesc(&coerced);
        }
        // The item is released before the error is checked, because Fail throws and would leave it
        // allocated.
        AEDisposeDesc(&item);
        if (err != noErr)
            Fail(errAEWrongDataType);
        numbers.append(number);
    }
    return numbers;
}

DescType TypeAttribute(const AppleEvent* event, AEKeyword keyword)
{
    DescType value = 0, actual = 0;
    Size size = 0;
    if (AEGetAttributePtr(event, keyword, typeType, &actual, &value, sizeof value, &size) != noErr)
        return 0;
    return value;
}

bool Parameter(const AppleEvent* event, AEKeyword keyword, CAEDesc& out)
{
    // Clearing first lets a caller reuse `out`: after a false return it holds nothing from an
    // earlier read.
    out.Free();
    const OSErr err = AEGetParamDesc(event, keyword, typeWildCard, &out);
    if (err == errAEDescNotFound)
        return false;
    FailOSErr(err);
    return true;
}

DescType RequestedType(const AppleEvent* event)
{
    DescType requested = 0, actual = 0;
    Size size = 0;
    if (AEGetParamPtr(event, keyAERequestedType, typeType, &actual, &requested, sizeof requested, &size) != noErr)
        return 0;
    return requested;
}

DescType DesiredClass(const AEDesc& specifier)
{
    if (specifier.descriptorType != typeObjectSpecifier)
        return 0;
    DescType want = 0, actual = 0;
    Size size = 0;
    if (AEGetKeyPtr(&specifier, keyAEDesiredClass, typeType, &actual, &want, sizeof want, &size) != noErr)
        return 0;
    return want;
}

// `property` may already be overwritten when this returns false, so use it only after true.
// `container` must not be the same descriptor as `specifier`, because it is freed before the
// specifier is read for the last time.
bool PropertySpecifier(const AEDesc& specifier, DescType& property, CAEDesc& container)
{
    if (DesiredClass(specifier) != cProperty)
        return false;
    DescType form = 0, actual = 0;
    Size size = 0;
    if (AEGetKeyPtr(&specifier, keyAEKeyForm, typeEnumerated, &actual, &form, sizeof form, &size) != noErr
        || form != formPropertyID
        || AEGetKeyPtr(&specifier, keyAEKeyData, typeType, &actual, &property, sizeof property, &size) != noErr)
        return false;
    container.Free();
    return AEGetKeyDesc(&specifier, keyAEContainer, typeWildCard, &container) == noErr;
}

OSErr CountApplicationElements(const AppleEvent* event, AppleEvent* reply, bool (*accepts)(DescType))
{
    return Answering(reply, [&]() -> OSErr {
        CAEDesc kind, direct;
        // Declining is returned, not thrown, so Answering leaves the reply without an error.
        if (!Parameter(event, keyAEObjectClass, kind) || kind.GetType() != typeType)
            return kNotServed;
        const DescType elementClass = CodeOfValue(kind);
        if (!accepts(elementClass))
            return kNotServed;
        // A direct parameter that stands for the application is treated like an absent one, and
        // the whole application is counted.
        const bool hasDirect = Parameter(event, keyDirectObject, direct) && !IsApplicationItself(direct);
        // With the class window, a specifier for windows is counted as it stands, but one for a
        // document is declined, since that asks for the windows inside the document.
        if (hasDirect && DesiredClass(direct) == elementClass)
            PutElementCount(reply, elementClass, &direct);
        else if (!hasDirect)
            PutElementCount(reply, elementClass, nullptr);
        else
            return kNotServed;
        return noErr;
    });
}

void PutElementCount(AppleEvent* reply, DescType elementClass, const CAEDesc* specifier)
{
    // Declared outside the block because `specifier` points to it until the evaluation below is
    // done.
    CAEDesc every;
    if (!specifier) {
        CAEDesc all, application;
        const DescType everything = kAEAll;
        all.Set(typeAbsoluteOrdinal, &everything, sizeof everything);
        // The empty container descriptor stands for the application, which makes this "every
        // element of the class".
        FailOSErr(CreateObjSpecifier(elementClass, &application, formAbsolutePosition, &all, false, &every));
        specifier = &every;
    }
    QList<QObject*> objects;
    const OSErr err = Scripting::ObjectsByEvaluatingSpecifier(*specifier, objects);
    // A specifier that matches nothing is still answered with a count; other errors refuse the
    // command.
    if (err != noErr && err != errAENoSuchObject)
        Fail(err);
    PutResult(reply, IntegerDesc(SInt32(objects.size())));
}

}  // namespace ScriptingValues
