/*
 * Converts script values to Apple Event descriptors and back. ToDesc switches on the kind of value
 * and FromDesc on the descriptor type; both recurse through helpers for lists, records, references
 * and whose tests, handing down a depth that bounds the recursion. The public entry points start
 * at depth 0 and set the thread's object roots for the length of the call, which is how a null
 * container and the root application stand for each other. Script objects go through the caller's
 * codec. A failure anywhere is passed straight up, and the entry points then clear the result.
 */
#include "component/ValueDescriptors.h"
#include "component/DescriptorHelpers.h"

#include "AppleEvents/AEFlatten.h"
#include "AppleEvents/AEObjects.h"
#include "component/DescriptorText.h"
#include "component/FileDescriptors.h"
#include "engine/TypeNames.h"
#include "engine/UnicodeText.h"

#include <cstring>
#include <vector>

namespace AppleScript {

namespace {

constexpr DescType typeInsertionLoc = FOUR_CHAR_CODE("insl");
constexpr AEKeyword keyAEObject = FOUR_CHAR_CODE("kobj");
constexpr AEKeyword keyAEPosition = FOUR_CHAR_CODE("kpos");
constexpr FourCharCode kMissingValueCode = FOUR_CHAR_CODE("msng");
// Nested structures deeper than this are refused rather than walked on the stack.
constexpr int kMaxDepth = 200;
// Stands for the object being tested inside a whose clause. It carries no data; the type alone
// says it.
constexpr DescType typeObjectExamined = FOUR_CHAR_CODE("exmn");
constexpr DescType typeComparison = FOUR_CHAR_CODE("cmpd");
constexpr DescType typeLogical = FOUR_CHAR_CODE("logi");
constexpr AEKeyword keyOperator = FOUR_CHAR_CODE("relo");
constexpr AEKeyword keyFirstOperand = FOUR_CHAR_CODE("obj1");
constexpr AEKeyword keySecondOperand = FOUR_CHAR_CODE("obj2");
constexpr AEKeyword keyLogicalOperator = FOUR_CHAR_CODE("logc");
constexpr AEKeyword keyLogicalTerms = FOUR_CHAR_CODE("term");
constexpr DescType formApplicationSignature = FOUR_CHAR_CODE("sign");

// The roots of the conversion under way on this thread (ValueToDescriptor and
// DescriptorToValue set them for their length).
thread_local const ObjectRoots* tRoots = nullptr;

// Set while a value is made a descriptor to be shown (ValueToShownDescriptor): a list or
// record deeper than a descriptor can carry becomes the cut mark.
thread_local bool tCutTooDeep = false;

// Restores the earlier flag on each way out, early returns included, so a shown conversion cannot
// change how later ones on this thread treat deep values.
struct CutScope {
    bool saved;
    CutScope() : saved(tCutTooDeep) { tCutTooDeep = true; }
    ~CutScope() { tCutTooDeep = saved; }
};

// Keeps a pointer, not a copy: the roots must outlive the scope. Saving the previous pointer lets
// a conversion started inside another one, for instance by a codec, give the outer one its roots
// back.
struct RootsScope {
    const ObjectRoots* saved;
    explicit RootsScope(const ObjectRoots* roots) : saved(tRoots) { tRoots = roots; }
    ~RootsScope() { tRoots = saved; }
};

// Compares what the two applications are named by, not whether they are the same object. Without a
// root application nothing matches, and ApplicationToDesc then spells the application out.
bool IsRootApplication(const Value& application)
{
    if (!tRoots || tRoots->application.isNothing())
        return false;
    auto a = ApplicationSpecOf(application);
    auto b = ApplicationSpecOf(tRoots->application);
    return a && b && *a == *b;
}

// One row serves both directions, keyword to label when reading and label to keyword when writing.
// KeywordForRecordLabel compares case-folded input with these labels, so a new label must be
// written in its folded form.
struct KnownField {
    AEKeyword keyword;
    const char16_t* label;
};
constexpr KnownField kKnownFields[] = {
    {FOUR_CHAR_CODE("pcls"), u"class"},
    {FOUR_CHAR_CODE("pnam"), u"name"},
    {FOUR_CHAR_CODE("ID  "), u"id"},
};

template <typename T>
bool ReadScalar(const AEDesc& desc, T& out)
{
    // The size must match exactly, so data of another length is refused instead of being partly
    // read. T may be an array, as with the two words of a process serial number.
    if (AEGetDescDataSize(&desc) != Size(sizeof(T)))
        return false;
    return AEGetDescData(&desc, &out, sizeof(T)) == noErr;
}

OSErr MakeCode(DescType type, FourCharCode code, AEDesc* result)
{
    return AECreateDesc(type, &code, sizeof code, result);
}

// Parses «class abcd» back into its code.
bool RawCode(std::u16string_view text, FourCharCode& code)
{
    constexpr std::u16string_view kPrefix = u"«class ";
    // The prefix has 7 characters, so the whole is 12: prefix, a code of exactly four characters,
    // closing mark. Spaces inside the code count, as in «class ID  ».
    if (text.size() != kPrefix.size() + 5 || text.substr(0, kPrefix.size()) != kPrefix || text.back() != u'»')
        return false;
    code = 0;
    for (std::size_t i = kPrefix.size(); i < kPrefix.size() + 4; ++i) {
        // Each character becomes one byte of the code, the first one highest: pnam gives
        // 0x706E616D. A character above 0xFF has no such byte.
        if (text[i] > 0xFF)
            return false;
        code = (code << 8) | uint8_t(text[i]);
    }
    return true;
}

OSErr ToDesc(const Value& value, ScriptDescriptorCodec* codec, AEDesc* result, int depth);

// The list is built in a holder and handed to the result only once every item is in, so a failing
// item leaves the result as the null descriptor that ToDesc began with.
OSErr ListToDesc(const ValueList& items, ScriptDescriptorCodec* codec, AEDesc* result, int depth)
{
    DescHolder list;
    if (OSErr status = AECreateList(nullptr, 0, false, &list.desc))
        return status;
    for (const auto& item : items) {
        DescHolder itemDesc;
        if (OSErr status = ToDesc(item, codec, &itemDesc.desc, depth + 1))
            return status;
        // Index 0 appends, which keeps the items in order.
        if (OSErr status = AEPutDesc(&list.desc, 0, &itemDesc.desc))
            return status;
    }
    *result = list.release();
    return noErr;
}

// Fields with a keyword become keyed entries. The others are gathered in one list of alternating
// labels and values under keyAEUserFields: {name:"a", size:3} gives pnam with "a" and a user list
// of "size", 3. RecordFromDesc undoes this.
OSErr RecordToDesc(const RecordData& record, ScriptDescriptorCodec* codec, AEDesc* result, int depth)
{
    DescHolder reco, userFields;
    if (OSErr status = AECreateList(nullptr, 0, true, &reco.desc))
        return status;
    if (OSErr status = AECreateList(nullptr, 0, false, &userFields.desc))
        return status;
    bool hasUserFields = false;
    for (const auto& field : record.fields) {
        // A user field's value lies inside the list of user fields, one level deeper.
        const AEKeyword keyword = KeywordForRecordLabel(field.label);
        DescHolder valueDesc;
        if (OSErr status = ToDesc(field.value, codec, &valueDesc.desc, keyword ? depth + 1 : depth + 2))
            return status;
        if (keyword) {
            // Putting a keyword again replaces its value, so of two labels that mean the same
            // keyword, such as class and «class pcls», the later field wins.
            if (OSErr status = AEPutKeyDesc(&reco.desc, keyword, &valueDesc.desc))
                return status;
            continue;
        }
        DescHolder label;
        if (OSErr status = MakeText(field.label, &label.desc))
            return status;
        if (OSErr status = AEPutDesc(&userFields.desc, 0, &label.desc))
            return status;
        if (OSErr status = AEPutDesc(&userFields.desc, 0, &valueDesc.desc))
            return status;
        hasUserFields = true;
    }
    // Without user fields the key is left out altogether, not written with an empty list.
    if (hasUserFields) {
        if (OSErr status = AEPutKeyDesc(&reco.desc, keyAEUserFields, &userFields.desc))
            return status;
    }
    *result = reco.release();
    return noErr;
}

OSErr ApplicationToDesc(const Value& application, AEDesc* result)
{
    auto spec = ApplicationSpecOf(application);
    // A null descriptor means the root application, so that a reference sent to an application
    // does not name it again. ContainerFromDesc reads null back as the root.
    if (!spec || IsRootApplication(application))
        return AECreateDesc(typeNull, nullptr, 0, result);
    // The serial number {0, 2} is the Process Manager's constant for the current process.
    // ApplicationOfAddress recognises the same pair.
    if (spec->by == AppCodes::Current) {
        const UInt32 psn[2] = {0, 2};
        return AECreateDesc(FOUR_CHAR_CODE("psn "), psn, sizeof psn, result);
    }
    DescHolder keyData;
    DescType form = formName;
    if (spec->by == AppCodes::BySignature) {
        // The signature is kept as text and has to parse as a code; text that does not is a
        // coercion failure.
        auto code = CodeFromText(spec->text);
        if (!code)
            return errAECoercionFail;
        form = formApplicationSignature;
        if (OSErr status = MakeCode(typeType, *code, &keyData.desc))
            return status;
    } else {
        form = spec->by == AppCodes::ByBundleID ? formUniqueID : formName;
        if (OSErr status = MakeText(spec->text, &keyData.desc))
            return status;
    }
    // The container is null because an application is where a chain of containers ends. The false
    // argument leaves the key data to its holder instead of having the call dispose of it.
    return CreateObjSpecifier(AppCodes::Application, nullptr, form, &keyData.desc, false, result);
}

OSErr ToDesc(const Value& value, ScriptDescriptorCodec* codec, AEDesc* result, int depth);

// {op, left, right} and {logic, terms…}: the test of a whose clause.
OSErr TestToDesc(const Value& test, ScriptDescriptorCodec* codec, AEDesc* result, int depth)
{
    // The depth is checked here as well because nested logical terms recurse directly, without
    // passing through ToDesc. A test must be a list that begins with its operator as a constant.
    if (depth > kMaxDepth || test.kind() != ValueKind::List || test.list()->items.empty()
        || test.list()->items[0].kind() != ValueKind::Constant)
        return errAECoercionFail;
    const auto& items = test.list()->items;
    const FourCharCode op = items[0].constantCode();
    // These three operators take tests as their terms; any other constant is taken as a comparison
    // of two values. {and, {=, a, 1}, {>, b, 2}} becomes a logical descriptor whose two terms are
    // comparison descriptors.
    if (op == AppCodes::And || op == AppCodes::Or || op == AppCodes::Not) {
        DescHolder terms;
        if (OSErr status = AECreateList(nullptr, 0, false, &terms.desc))
            return status;
        // Starts at 1 because item 0 is the operator.
        for (size_t i = 1; i < items.size(); ++i) {
            DescHolder term;
            if (OSErr status = TestToDesc(items[i], codec, &term.desc, depth + 1))
                return status;
            if (OSErr status = AEPutDesc(&terms.desc, 0, &term.desc))
                return status;
        }
        return CreateLogicalDescriptor(&terms.desc, op, false, result);
    }
    if (items.size() != 3)
        return errAECoercionFail;
    DescHolder left, right;
    if (OSErr status = ToDesc(items[1], codec, &left.desc, depth + 1))
        return status;
    if (OSErr status = ToDesc(items[2], codec, &right.desc, depth + 1))
        return status;
    return CreateCompDescriptor(op, &left.desc, &right.desc, false, result);
}

// Builds the container first and then wraps this element around it, so a chain like word 1 of
// paragraph 2 becomes nested specifiers with the outermost object deepest. Each link adds one to
// the depth.
OSErr ReferenceToDesc(const ReferenceData& ref, ScriptDescriptorCodec* codec, AEDesc* result, int depth)
{
    DescHolder container;
    if (!ref.container.isNothing()) {
        if (OSErr status = ToDesc(ref.container, codec, &container.desc, depth + 1))
            return status;
    }
    // An insertion point is no object specifier: it has a container and a position but no class or
    // key form. It is therefore built as a record and given its own type, ahead of the switch on
    // key forms.
    if (ref.form == KeyForm::Insertion) {
        DescHolder insertion;
        if (OSErr status = AECreateList(nullptr, 0, true, &insertion.desc))
            return status;
        // A key that is not a constant counts as the end of the container.
        FourCharCode position = ref.key.kind() == ValueKind::Constant ? ref.key.constantCode() : Codes::End;
        if (OSErr status = AEPutKeyDesc(&insertion.desc, keyAEObject, &container.desc))
            return status;
        if (OSErr status = AEPutKeyPtr(&insertion.desc, keyAEPosition, typeEnumerated, &position, sizeof position))
            return status;
        return MakeRecordShaped(insertion.desc, typeInsertionLoc, result);
    }
    DescHolder keyData;
    // Index, Every and Ordinal all keep this form; the type of the key data tells them apart, a
    // plain value for an index and typeAbsoluteOrdinal for the other two.
    DescType form = formAbsolutePosition;
    switch (ref.form) {
    case KeyForm::Index:
        // item "name" picks its element by name.
        if (ref.key.kind() == ValueKind::Text)
            form = formName;
        if (OSErr status = ToDesc(ref.key, codec, &keyData.desc, depth + 1))
            return status;
        break;
    case KeyForm::Range: {
        // A bound that is an element with no container of its own (text 1 thru word 3 of
        // document 1) is an element of the range's container: the current container.
        auto bound = [&](const Value& value, AEDesc* out) -> OSErr {
            // Bounds with a container, variables and plain values such as the 1 in 1 thru 3 take
            // the ordinary path; the code below is for elements that lack a container.
            if (value.kind() != ValueKind::Reference || !value.reference()->container.isNothing()
                || value.reference()->form == KeyForm::Variable)
                return ToDesc(value, codec, out, depth + 1);
            DescHolder element, current;
            if (OSErr status = ReferenceToDesc(*value.reference(), codec, &element.desc, depth + 1))
                return status;
            if (OSErr status = AECreateDesc(typeCurrentContainer, nullptr, 0, &current.desc))
                return status;
            // The specifier already has an entry under this key from ReferenceToDesc, and putting
            // the key again replaces it with the current container.
            if (OSErr status = AEPutKeyDesc(&element.desc, keyAEContainer, &current.desc))
                return status;
            return AEDuplicateDesc(&element.desc, out);
        };
        DescHolder start, stop;
        if (OSErr status = bound(ref.key, &start.desc))
            return status;
        if (OSErr status = bound(ref.rangeEnd, &stop.desc))
            return status;
        if (OSErr status = CreateRangeDescriptor(&start.desc, &stop.desc, false, &keyData.desc))
            return status;
        form = formRange;
        break;
    }
    case KeyForm::Every:
        if (OSErr status = MakeCode(typeAbsoluteOrdinal, kAEAll, &keyData.desc))
            return status;
        break;
    case KeyForm::Ordinal: {
        // An ordinal without a constant key means any element.
        FourCharCode which = ref.key.kind() == ValueKind::Constant ? ref.key.constantCode() : kAEAny;
        if (OSErr status = MakeCode(typeAbsoluteOrdinal, which, &keyData.desc))
            return status;
        break;
    }
    case KeyForm::Property: {
        FourCharCode code;
        // A raw code such as «class pnam» travels as a four-byte type code under formPropertyID.
        // Any other text travels by its spelling as a user property, and a key that is not text is
        // refused.
        if (ref.key.kind() == ValueKind::Text && RawCode(ref.key.text(), code)) {
            if (OSErr status = MakeCode(typeType, code, &keyData.desc))
                return status;
            form = formPropertyID;
        } else if (ref.key.kind() == ValueKind::Text) {
            if (OSErr status = MakeText(ref.key.text(), &keyData.desc))
                return status;
            form = formUserPropertyID;
        } else {
            return errAECoercionFail;
        }
        break;
    }
    case KeyForm::Name:
        if (OSErr status = ToDesc(ref.key, codec, &keyData.desc, depth + 1))
            return status;
        form = formName;
        break;
    case KeyForm::UniqueID:
        if (OSErr status = ToDesc(ref.key, codec, &keyData.desc, depth + 1))
            return status;
        form = formUniqueID;
        break;
    case KeyForm::Test:
        if (OSErr status = TestToDesc(ref.key, codec, &keyData.desc, depth + 1))
            return status;
        form = formTest;
        break;
    case KeyForm::Relative: {
        FourCharCode which = ref.key.kind() == ValueKind::Constant ? ref.key.constantCode() : AppCodes::Next;
        if (OSErr status = MakeCode(typeEnumerated, which, &keyData.desc))
            return status;
        form = formRelativePosition;
        break;
    }
    // Variables and applications have no specifier form here: ToDesc sends applications to
    // ApplicationToDesc beforehand. Insertions have already returned above and are listed to
    // complete the switch.
    case KeyForm::Variable:
    case KeyForm::Insertion:
    case KeyForm::Application:
        return errAECoercionFail;
    }
    return CreateObjSpecifier(ref.elementClass, &container.desc, form, &keyData.desc, false, result);
}

// The one dispatcher for writing: compound kinds go to helpers that call back here with a greater
// depth, simple kinds are written in place.
OSErr ToDesc(const Value& value, ScriptDescriptorCodec* codec, AEDesc* result, int depth)
{
    // Done before any check, so each early return leaves a descriptor that can be disposed of.
    // Whatever the result held before is overwritten, not released, so callers pass in an empty
    // one.
    AEInitializeDesc(result);
    if (depth > kMaxDepth)
        return errAECoercionFail;
    // Applies to shown values alone. Lists and records at the nesting limit are replaced by the
    // mark as text, while a number or text at the same depth still converts normally.
    if (tCutTooDeep && depth >= kAEMaximumNestingDepth
        && (value.kind() == ValueKind::List || value.kind() == ValueKind::Record))
        return MakeText(std::u16string(kCutMark), result);
    switch (value.kind()) {
    case ValueKind::Nothing:
        // The result is already the null descriptor, which is how nothing is written.
        return noErr;
    case ValueKind::Integer: {
        SInt32 n = value.integer();
        return AECreateDesc(typeSInt32, &n, sizeof n, result);
    }
    case ValueKind::Real: {
        double d = value.real();
        return AECreateDesc(typeIEEE64BitFloatingPoint, &d, sizeof d, result);
    }
    case ValueKind::Boolean: {
        UInt8 b = value.boolean() ? 1 : 0;
        return AECreateDesc(typeBoolean, &b, 1, result);
    }
    case ValueKind::Text:
        return MakeText(value.text(), result);
    case ValueKind::List:
        return ListToDesc(value.list()->items, codec, result, depth);
    case ValueKind::Record:
        return RecordToDesc(*value.record(), codec, result, depth);
    case ValueKind::Date: {
        SInt64 seconds = value.date();
        return AECreateDesc(typeLongDateTime, &seconds, sizeof seconds, result);
    }
    case ValueKind::Class:
        return MakeCode(typeType, value.classCode(), result);
    case ValueKind::Constant:
        // The examined object is itself held as a constant, so it has to be recognised before the
        // general case would write it as an enumerated code.
        if (IsExaminedObject(value))
            return AECreateDesc(typeObjectExamined, nullptr, 0, result);
        return MakeCode(typeEnumerated, value.constantCode(), result);
    case ValueKind::MissingValue:
        // Missing value travels as a type code, not as null, which keeps it distinct from nothing.
        // FromDesc looks for this code before it makes a class.
        return MakeCode(typeType, kMissingValueCode, result);
    case ValueKind::Script:
        // Without a codec a script object cannot be written, and neither can any list or record
        // that holds one.
        return codec ? codec->storeScript(value.script(), result) : OSErr(errAECoercionFail);
    case ValueKind::Handler:
        return errAECoercionFail;
    case ValueKind::Reference:
        // Must come first, since ReferenceToDesc refuses the application form.
        if (IsApplication(value))
            return ApplicationToDesc(value, result);
        return ReferenceToDesc(*value.reference(), codec, result, depth);
    case ValueKind::Alias:
    case ValueKind::File:
    case ValueKind::PosixFile:
        return FileValueToDescriptor(value, result);
    case ValueKind::Data: {
        const auto& data = value.data();
        // Raw data goes out under its own type with its bytes unchanged; it is the counterpart of
        // what FromDesc makes from types it does not know.
        return AECreateDesc(data.type, data.bytes.data(), Size(data.bytes.size()), result);
    }
    }
    return errAECoercionFail;
}

OSErr FromDesc(const AEDesc& desc, ScriptDescriptorCodec* codec, Value& result, int depth);

OSErr ListFromDesc(const AEDesc& desc, ScriptDescriptorCodec* codec, ValueList& items, int depth)
{
    long count = 0;
    if (OSErr status = AECountItems(&desc, &count))
        return status;
    // Apple Event lists count from 1. The wildcard type fetches each item as it is stored, without
    // coercion.
    for (long i = 1; i <= count; ++i) {
        DescHolder item;
        if (OSErr status = AEGetNthDesc(&desc, i, typeWildCard, nullptr, &item.desc))
            return status;
        Value value;
        if (OSErr status = FromDesc(item.desc, codec, value, depth + 1))
            return status;
        items.push_back(std::move(value));
    }
    return noErr;
}

OSErr TextOfDesc(const AEDesc& desc, std::u16string& text)
{
    DescHolder utxt;
    if (OSErr status = AECoerceDesc(&desc, typeUnicodeText, &utxt.desc))
        return status;
    std::vector<uint8_t> bytes = DescBytes(utxt.desc);
    // Counts whole UTF-16 units, so an odd last byte is dropped: 7 bytes give 3 units.
    text.assign(bytes.size() / 2, u'\0');
    if (!text.empty())
        std::memcpy(text.data(), bytes.data(), text.size() * 2);
    // A leading byte order mark belongs to the encoding and is taken off the text.
    if (!text.empty() && text[0] == 0xFEFF)
        text.erase(0, 1);
    return noErr;
}

// `keepUnreadable`: a field whose value this process cannot make (a file reference made in
// another process whose item it cannot find) stays as its data instead of failing the record.
OSErr RecordFromDesc(const AEDesc& desc, ScriptDescriptorCodec* codec, Value& result, int depth,
    bool keepUnreadable = false)
{
    auto record = std::make_shared<RecordData>();
    long count = 0;
    if (OSErr status = AECountItems(&desc, &count))
        return status;
    for (long i = 1; i <= count; ++i) {
        DescHolder field;
        AEKeyword keyword = 0;
        if (OSErr status = AEGetNthDesc(&desc, i, typeWildCard, &keyword, &field.desc))
            return status;
        // The user list is unpacked in place: "size", 3, "owner", "x" become two fields. An odd
        // count or a label that is not text makes the record corrupt. An entry with this keyword
        // that is not a list is treated like any other field.
        if (keyword == keyAEUserFields && field.desc.descriptorType == typeAEList) {
            ValueList pairs;
            if (OSErr status = ListFromDesc(field.desc, codec, pairs, depth + 1))
                return status;
            if (pairs.size() % 2 != 0)
                return errAECorruptData;
            for (std::size_t p = 0; p < pairs.size(); p += 2) {
                if (pairs[p].kind() != ValueKind::Text)
                    return errAECorruptData;
                record->fields.push_back({pairs[p].text(), pairs[p + 1]});
            }
            continue;
        }
        Value value;
        if (OSErr status = FromDesc(field.desc, codec, value, depth + 1)) {
            // Corrupt data fails the record even when unreadable fields are to be kept; other
            // failures then leave the field as raw data under its own type.
            if (!keepUnreadable || status == errAECorruptData)
                return status;
            value = Value::Data(field.desc.descriptorType, DescBytes(field.desc));
        }
        record->fields.push_back({RecordLabelForKeyword(keyword), std::move(value)});
    }
    result = Value::Record(std::move(record));
    return noErr;
}

OSErr TestFromDesc(const AEDesc& desc, ScriptDescriptorCodec* codec, Value& result, int depth)
{
    // Logical terms recurse here directly, so this check bounds them just as FromDesc bounds other
    // values.
    if (depth > kMaxDepth)
        return errAECorruptData;
    FourCharCode op = 0;
    if (desc.descriptorType == typeLogical) {
        DescHolder terms;
        if (AEGetKeyPtr(&desc, keyLogicalOperator, typeEnumerated, nullptr, &op, sizeof op, nullptr)
            || AEGetKeyDesc(&desc, keyLogicalTerms, typeAEList, &terms.desc))
            return errAECorruptData;
        long count = 0;
        AECountItems(&terms.desc, &count);
        // The operator goes first and the terms follow, the shape that TestToDesc expects when the
        // test is written again.
        ValueList items{Value::Constant(op)};
        for (long i = 1; i <= count; ++i) {
            DescHolder term;
            Value value;
            if (AEGetNthDesc(&terms.desc, i, typeWildCard, nullptr, &term.desc))
                return errAECorruptData;
            if (OSErr status = TestFromDesc(term.desc, codec, value, depth + 1))
                return status;
            items.push_back(std::move(value));
        }
        result = Value::List(std::move(items));
        return noErr;
    }
    // A test is either logical or a comparison, so a term of another type is refused here instead
    // of being read as a plain value.
    if (desc.descriptorType != typeComparison)
        return errAECorruptData;
    DescHolder left, right;
    Value a, b;
    if (AEGetKeyPtr(&desc, keyOperator, typeEnumerated, nullptr, &op, sizeof op, nullptr)
        || AEGetKeyDesc(&desc, keyFirstOperand, typeWildCard, &left.desc)
        || AEGetKeyDesc(&desc, keySecondOperand, typeWildCard, &right.desc))
        return errAECorruptData;
    if (OSErr status = FromDesc(left.desc, codec, a, depth + 1))
        return status;
    if (OSErr status = FromDesc(right.desc, codec, b, depth + 1))
        return status;
    result = MakeComparison(op, std::move(a), std::move(b));
    return noErr;
}

// An address as the root of a chain of containers: the application it names.
std::optional<ApplicationSpec> ApplicationOfAddress(const AEDesc& address)
{
    // Signatures, bundle identifiers and the current process are decoded here. Other addresses,
    // including any other process serial number, go to the caller's applicationForAddress; if
    // there is none the answer is empty, and ContainerFromDesc reports corrupt data.
    std::vector<uint8_t> bytes = DescBytes(address);
    switch (address.descriptorType) {
    case FOUR_CHAR_CODE("sign"): {
        FourCharCode code = 0;
        if (!ReadScalar(address, code))
            return std::nullopt;
        return ApplicationSpec{AppCodes::BySignature, RawCodeText(code)};
    }
    case FOUR_CHAR_CODE("bund"):
        return ApplicationSpec{AppCodes::ByBundleID, FromUtf8(std::string(bytes.begin(), bytes.end()))};
    case FOUR_CHAR_CODE("psn "): {
        UInt32 psn[2] = {0, 0};
        // Only {0, 2} is settled here. Another number leaves the switch and reaches the lookup
        // below.
        if (ReadScalar(address, psn) && psn[0] == 0 && psn[1] == 2)
            return ApplicationSpec{AppCodes::Current, {}};
        break;
    }
    default:
        break;
    }
    if (tRoots && tRoots->applicationForAddress)
        return tRoots->applicationForAddress(address);
    return std::nullopt;
}

// FromDesc has no case for these types, so ContainerFromDesc has to ask here before it falls back
// on FromDesc. A type added here also needs ApplicationOfAddress or the caller's lookup to name
// its application.
bool IsAddressType(DescType type)
{
    switch (type) {
    case FOUR_CHAR_CODE("sign"):
    case FOUR_CHAR_CODE("bund"):
    case FOUR_CHAR_CODE("psn "):
    case FOUR_CHAR_CODE("kpid"):
    case FOUR_CHAR_CODE("aprl"):
        return true;
    default:
        return false;
    }
}

// A container descriptor: 'null' is the root application (if any), an address or a 'capp'
// specifier an application, anything else a value.
OSErr ContainerFromDesc(const AEDesc& desc, ScriptDescriptorCodec* codec, Value& result, int depth)
{
    if (desc.descriptorType == typeNull) {
        // Null takes on the root application of this conversion, or stays nothing when no roots
        // are set.
        result = tRoots ? tRoots->application : Value();
        return noErr;
    }
    if (IsAddressType(desc.descriptorType)) {
        auto spec = ApplicationOfAddress(desc);
        if (!spec)
            return errAECorruptData;
        result = MakeApplication(*spec);
        return noErr;
    }
    return FromDesc(desc, codec, result, depth);
}

OSErr ReferenceFromDesc(const AEDesc& desc, ScriptDescriptorCodec* codec, Value& result, int depth)
{
    auto ref = std::make_shared<ReferenceData>();
    DescType form = 0;
    DescHolder container, keyData;
    // Any non-zero status stops the chain, so a specifier lacking its class, form, container or
    // key data is corrupt.
    if (AEGetKeyPtr(&desc, keyAEDesiredClass, typeType, nullptr, &ref->elementClass, sizeof ref->elementClass, nullptr)
        || AEGetKeyPtr(&desc, keyAEKeyForm, typeEnumerated, nullptr, &form, sizeof form, nullptr)
        || AEGetKeyDesc(&desc, keyAEContainer, typeWildCard, &container.desc)
        || AEGetKeyDesc(&desc, keyAEKeyData, typeWildCard, &keyData.desc))
        return errAECorruptData;
    // Such a specifier names an application and becomes an application value, not an element
    // reference. A form that is not handled here, an index for example, goes on to the general
    // reading below.
    if (ref->elementClass == AppCodes::Application && container.desc.descriptorType == typeNull) {
        // application "Name" / id "…" / by signature
        std::u16string text;
        FourCharCode code = 0;
        if (form == formApplicationSignature && ReadScalar(keyData.desc, code)) {
            result = MakeApplication({AppCodes::BySignature, RawCodeText(code)});
            return noErr;
        }
        if ((form == formName || form == formUniqueID) && TextOfDesc(keyData.desc, text) == noErr) {
            result = MakeApplication({form == formName ? AppCodes::ByName : AppCodes::ByBundleID, text});
            return noErr;
        }
    }
    // The container has to be read before the key, because the property case decides how to keep
    // its code by looking at the container.
    if (OSErr status = ContainerFromDesc(container.desc, codec, ref->container, depth + 1))
        return status;
    FourCharCode code = 0;
    switch (form) {
    case formAbsolutePosition:
        // An ordinal code for all elements becomes Every and the other ordinals keep their code
        // under Ordinal. Anything else is an index, which may be any value that FromDesc can read.
        if (keyData.desc.descriptorType == typeAbsoluteOrdinal && ReadScalar(keyData.desc, code)) {
            ref->form = code == kAEAll ? KeyForm::Every : KeyForm::Ordinal;
            ref->key = Value::Constant(code);
        } else {
            ref->form = KeyForm::Index;
            if (OSErr status = FromDesc(keyData.desc, codec, ref->key, depth + 1))
                return status;
        }
        break;
    case formName:
        ref->form = KeyForm::Name;
        if (OSErr status = FromDesc(keyData.desc, codec, ref->key, depth + 1))
            return status;
        break;
    case formUniqueID:
        ref->form = KeyForm::UniqueID;
        if (OSErr status = FromDesc(keyData.desc, codec, ref->key, depth + 1))
            return status;
        break;
    case formTest:
        ref->form = KeyForm::Test;
        if (OSErr status = TestFromDesc(keyData.desc, codec, ref->key, depth + 1))
            return status;
        break;
    case formRelativePosition:
        if (!ReadScalar(keyData.desc, code))
            return errAECorruptData;
        ref->form = KeyForm::Relative;
        ref->key = Value::Constant(code);
        break;
    case formRange: {
        DescHolder start, stop;
        if (AEGetKeyDesc(&keyData.desc, keyAERangeStart, typeWildCard, &start.desc)
            || AEGetKeyDesc(&keyData.desc, keyAERangeStop, typeWildCard, &stop.desc))
            return errAECorruptData;
        ref->form = KeyForm::Range;
        // A bound that is an element of the range's own class in the current container
        // ("characters 5 thru 10") is its index, as the language writes it.
        auto bound = [&](const AEDesc& bound, Value& out) -> OSErr {
            DescHolder boundContainer, boundKey;
            DescType boundClass = 0, boundForm = 0;
            // The tests run in order and stop at the first failure, and boundContainer stays
            // filled for the check further down. For characters 5 thru 10 both bounds pass and
            // shrink to 5 and 10. A word bounding a range of characters fails on its class, and an
            // ordinal such as last stays a reference because it has no plain index.
            if (bound.descriptorType == typeObjectSpecifier
                && AEGetKeyDesc(&bound, keyAEContainer, typeWildCard, &boundContainer.desc) == noErr
                && boundContainer.desc.descriptorType == typeCurrentContainer
                && AEGetKeyPtr(&bound, keyAEDesiredClass, typeType, nullptr, &boundClass, sizeof boundClass, nullptr) == noErr
                && boundClass == ref->elementClass
                && AEGetKeyPtr(&bound, keyAEKeyForm, typeEnumerated, nullptr, &boundForm, sizeof boundForm, nullptr) == noErr
                && boundForm == formAbsolutePosition
                && AEGetKeyDesc(&bound, keyAEKeyData, typeWildCard, &boundKey.desc) == noErr
                && boundKey.desc.descriptorType != typeAbsoluteOrdinal)
                return FromDesc(boundKey.desc, codec, out, depth + 1);
            if (OSErr status = FromDesc(bound, codec, out, depth + 1))
                return status;
            // Another element of the current container (text 1 thru word 3): an element
            // with no container of its own, as the language writes it.
            if (boundContainer.desc.descriptorType == typeCurrentContainer && out.kind() == ValueKind::Reference) {
                // Works on a copy and clears its container. ReferenceToDesc gives an element
                // without a container the current container again, so the range survives a round
                // trip.
                ReferenceData element = *out.reference();
                element.container = Value();
                out = ReferenceValue(std::move(element));
            }
            return noErr;
        };
        if (OSErr status = bound(start.desc, ref->key))
            return status;
        if (OSErr status = bound(stop.desc, ref->rangeEnd))
            return status;
        break;
    }
    case formPropertyID:
        if (!ReadScalar(keyData.desc, code))
            return errAECorruptData;
        ref->form = KeyForm::Property;
        // An application's property keeps its code; the language's own reads by name.
        ref->key = IsApplicationObject(ref->container) ? PropertyKey(code) : Value::Text(RecordLabelForKeyword(code));
        break;
    case formUserPropertyID: {
        std::u16string name;
        // The counterpart of the user property in ReferenceToDesc: the name is kept as plain text.
        if (TextOfDesc(keyData.desc, name))
            return errAECorruptData;
        ref->form = KeyForm::Property;
        ref->key = Value::Text(name);
        break;
    }
    default:
        // Key forms the language has no reference for stay as they came.
        result = Value::Data(desc.descriptorType, DescBytes(desc));
        return noErr;
    }
    result = Value::Reference(std::move(ref));
    return noErr;
}

OSErr InsertionFromDesc(const AEDesc& desc, ScriptDescriptorCodec* codec, Value& result, int depth)
{
    auto ref = std::make_shared<ReferenceData>();
    DescHolder container;
    FourCharCode position = 0;
    if (AEGetKeyDesc(&desc, keyAEObject, typeWildCard, &container.desc)
        || AEGetKeyPtr(&desc, keyAEPosition, typeEnumerated, nullptr, &position, sizeof position, nullptr))
        return errAECorruptData;
    if (OSErr status = ContainerFromDesc(container.desc, codec, ref->container, depth + 1))
        return status;
    // An insertion point has no element class; ReferenceToDesc does not look at this one when it
    // writes an insertion.
    ref->elementClass = Codes::Item;
    ref->form = KeyForm::Insertion;
    // Beginning, before and after are kept; every other position code is read as the end.
    ref->key = Value::Constant(position == Codes::Beginning || position == AppCodes::Before || position == AppCodes::After
            ? position
            : Codes::End);
    result = Value::Reference(std::move(ref));
    return noErr;
}

// The one dispatcher for reading. Lists and records get the present depth because their helpers
// add one for each item they read.
OSErr FromDesc(const AEDesc& desc, ScriptDescriptorCodec* codec, Value& result, int depth)
{
    result = Value();
    // Too deep a descriptor counts as corrupt data, where ToDesc reports a coercion failure for
    // too deep a value.
    if (depth > kMaxDepth)
        return errAECorruptData;
    switch (desc.descriptorType) {
    case typeNull:
        return noErr;
    case typeSInt16:
    case typeSInt32:
    case typeUInt32:
    case typeSInt64: {
        DescHolder number;
        SInt64 n = 0;
        // Coercing to 64 bits first lets all four widths share one path, and an unsigned value
        // above the signed 32-bit range keeps its sign.
        if (AECoerceDesc(&desc, typeSInt64, &number.desc) || !ReadScalar(number.desc, n))
            return errAECorruptData;
        // Integers past the language's 30 bits become reals, as its arithmetic does.
        result = Value::Number(n);
        return noErr;
    }
    case typeIEEE32BitFloatingPoint:
    case typeIEEE64BitFloatingPoint:
    case typeFixed: {
        DescHolder number;
        double d = 0;
        // Short floats and fixed-point numbers are widened to a double in the same way.
        if (AECoerceDesc(&desc, typeIEEE64BitFloatingPoint, &number.desc) || !ReadScalar(number.desc, d))
            return errAECorruptData;
        result = Value::Real(d);
        return noErr;
    }
    case typeBoolean: {
        UInt8 b = 0;
        if (!ReadScalar(desc, b))
            return errAECorruptData;
        result = Value::Boolean(b != 0);
        return noErr;
    }
    case typeTrue:
        result = Value::Boolean(true);
        return noErr;
    case typeFalse:
        result = Value::Boolean(false);
        return noErr;
    case typeUnicodeText:
    case typeChar:
    case typeUTF8Text:
    case typeStyledText:
    case typeStyledUnicodeText:
    case typeIntlText:
    case typeEncodedString:
    case typeCString:
    case typePString: {
        std::u16string text;
        // All the text types go through one coercion to Unicode text, and a failed coercion is
        // reported as corrupt data.
        if (TextOfDesc(desc, text))
            return errAECorruptData;
        result = Value::Text(std::move(text));
        return noErr;
    }
    case typeAEList: {
        ValueList items;
        if (OSErr status = ListFromDesc(desc, codec, items, depth))
            return status;
        result = Value::List(std::move(items));
        return noErr;
    }
    case typeAERecord:
        // A plain record is read strictly: one field that cannot be made fails the whole record.
        // Records with a type of their own are read more leniently below.
        return RecordFromDesc(desc, codec, result, depth);
    case typeLongDateTime: {
        SInt64 seconds = 0;
        if (!ReadScalar(desc, seconds))
            return errAECorruptData;
        result = Value::Date(seconds);
        return noErr;
    }
    case typeType: {
        FourCharCode code = 0;
        if (!ReadScalar(desc, code))
            return errAECorruptData;
        result = code == kMissingValueCode ? Value::Missing() : Value::Class(code);
        return noErr;
    }
    case typeEnumerated: {
        FourCharCode code = 0;
        if (!ReadScalar(desc, code))
            return errAECorruptData;
        result = Value::Constant(code);
        return noErr;
    }
    case typeObjectSpecifier:
        return ReferenceFromDesc(desc, codec, result, depth);
    case typeObjectExamined:
        result = ExaminedObject();
        return noErr;
    case typeComparison:
    case typeLogical:
        // A comparison or logical descriptor outside a specifier is read too and gives the same
        // kind of value as a whose test.
        return TestFromDesc(desc, codec, result, depth);
    case typeInsertionLoc:
        return InsertionFromDesc(desc, codec, result, depth);
    case typeOSAGenericStorage:
        return codec ? codec->loadScript(desc, result) : OSErr(errAECoercionFail);
    default:
        // File types are tried before the record test and the raw fallback, so a type that both
        // could accept is read as a file.
        if (IsFileDescriptorType(desc.descriptorType))
            return FileDescriptorToValue(desc, result);
        // An Apple event passes for a record but is kept whole as data.
        if (desc.descriptorType != typeAppleEvent && AECheckIsRecord(&desc)) {
            // A record of its own type (a manifest, an application's record class) is a record
            // whose class is that type, unless it names its class itself.
            if (OSErr status = RecordFromDesc(desc, codec, result, depth, true))
                return status;
            auto& fields = result.record()->fields;
            const std::u16string classLabel = RecordLabelForKeyword(pClass);
            // A record of type abcd with a name becomes {class:«class abcd», name:…}. The class
            // goes to the front, and one that the record already has is left alone.
            if (std::none_of(fields.begin(), fields.end(), [&](const auto& field) { return field.label == classLabel; }))
                fields.insert(fields.begin(), {classLabel, Value::Class(desc.descriptorType)});
            return noErr;
        }
        // An unknown type is no error: its type and bytes are kept, and ToDesc writes them back as
        // they were.
        result = Value::Data(desc.descriptorType, DescBytes(desc));
        return noErr;
    }
}

}  // namespace

// pnam gives name, while a keyword outside the table gives its raw spelling, which RawCode can
// parse back.
std::u16string RecordLabelForKeyword(AEKeyword keyword)
{
    for (const auto& known : kKnownFields)
        if (known.keyword == keyword)
            return known.label;
    return u"«class " + RawCodeText(keyword) + u"»";
}

// Known labels match in any case, but a raw code is parsed from the label as given, since case
// matters inside a code. The answer 0 means no keyword, and RecordToDesc then treats the field as
// a user field.
AEKeyword KeywordForRecordLabel(std::u16string_view label)
{
    std::u16string folded = FoldCase(label);
    for (const auto& known : kKnownFields)
        if (folded == known.label)
            return known.keyword;
    FourCharCode code;
    return RawCode(label, code) ? code : 0;
}

OSErr ValueToDescriptor(const Value& value, ScriptDescriptorCodec* codec, AEDesc* result)
{
    // The temporary roots last until the call returns, which is as long as the scope inside needs
    // them.
    return ValueToDescriptor(value, codec, result, ObjectRoots{});
}

// The roots count for this call alone. On failure the result is disposed of, so the caller has
// nothing to release; on success the caller owns it.
OSErr ValueToDescriptor(const Value& value, ScriptDescriptorCodec* codec, AEDesc* result, const ObjectRoots& roots)
{
    RootsScope scope(&roots);
    OSErr status = ToDesc(value, codec, result, 0);
    if (status != noErr)
        AEDisposeDesc(result);
    return status;
}

OSErr ValueToShownDescriptor(const Value& value, ScriptDescriptorCodec* codec, AEDesc* result)
{
    // Has to be in place before the conversion starts, because ToDesc reads the flag at each
    // level.
    CutScope cut;
    return ValueToDescriptor(value, codec, result);
}

OSErr DescriptorToValue(const AEDesc& desc, ScriptDescriptorCodec* codec, Value& result)
{
    return DescriptorToValue(desc, codec, result, ObjectRoots{});
}

OSErr DescriptorToValue(const AEDesc& desc, ScriptDescriptorCodec* codec, Value& result, const ObjectRoots& roots)
{
    RootsScope scope(&roots);
    OSErr status = FromDesc(desc, codec, result, 0);
    // Callers see nothing rather than a value that was only partly read.
    if (status != noErr)
        result = Value();
    return status;
}

}  // namespace AppleScript
