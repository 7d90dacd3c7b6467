#pragma once
// The values a script computes with, modelled on the language's classes so that each maps
// onto an Apple-event descriptor: integer ('long'), real ('doub'), boolean, text ('utxt'),
// list, record, date, class and constant, missing value, script, handler, reference
// (an object specifier: class, container, key form, key data), alias, file, POSIX file and
// raw data.
//
// Lists, records, dates and script objects are shared when assigned ("set b to a" makes b and a
// the same list); "copy" makes a deep copy. Everything else behaves as a plain value.

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace AppleScript {

class ScriptObject;
struct ListData;
struct RecordData;
struct ReferenceData;
struct HandlerData;

enum class ValueKind {
    Nothing,  // no result
    Integer,
    Real,
    Boolean,
    Text,
    List,
    Record,
    Date,
    Class,
    Constant,
    MissingValue,
    Script,
    Handler,
    Reference,
    Alias,
    File,
    PosixFile,
    Data,
};

// The language's integers hold 30 bits; results outside become reals.
constexpr int64_t kMaxInteger = 536870911;
constexpr int64_t kMinInteger = -536870911;

struct NothingValue {
    bool operator==(const NothingValue&) const = default;
};
struct MissingValueValue {
    bool operator==(const MissingValueValue&) const = default;
};
// Texts are immutable values; their characters are shared between copies so that passing a
// long text around costs nothing.
struct TextValue {
    std::shared_ptr<std::u16string> text;
};
struct ClassValue {
    FourCharCode code;
};
struct ConstantValue {
    FourCharCode code;
};
// Local civil time as seconds since the first of January 1904, as the platform keeps dates.
// A date is an object: "set e to d" shares it, so "set day of e to 1" changes d as well;
// "copy" makes a new one.
struct DateData {
    int64_t seconds;
};
using DatePtr = std::shared_ptr<DateData>;
enum class FileForm { Alias, File, PosixFile };
struct FileValue {
    FileForm form;
    std::u16string path;
};
struct DataValue {
    FourCharCode type;
    std::vector<uint8_t> bytes;
};

using ListPtr = std::shared_ptr<ListData>;
using RecordPtr = std::shared_ptr<RecordData>;
using ScriptPtr = std::shared_ptr<ScriptObject>;
using HandlerPtr = std::shared_ptr<const HandlerData>;
using ReferencePtr = std::shared_ptr<const ReferenceData>;

class Value {
public:
    Value() = default;
    static Value Integer(int32_t v) { return Value(Storage(v)); }
    static Value Real(double v) { return Value(Storage(v)); }
    // An integer when the number fits the integer range, otherwise a real.
    static Value Number(int64_t v);
    static Value Boolean(bool v) { return Value(Storage(v)); }
    static Value Text(std::u16string v) { return Value(Storage(TextValue{std::make_shared<std::u16string>(std::move(v))})); }
    static Value List(std::vector<Value> items = {});
    static Value Record(RecordPtr record) { return Value(Storage(std::move(record))); }
    static Value Date(int64_t seconds) { return Value(Storage(std::make_shared<DateData>(DateData{seconds}))); }
    static Value Class(FourCharCode code) { return Value(Storage(ClassValue{code})); }
    static Value Constant(FourCharCode code) { return Value(Storage(ConstantValue{code})); }
    static Value Missing() { return Value(Storage(MissingValueValue{})); }
    static Value Script(ScriptPtr script) { return Value(Storage(std::move(script))); }
    static Value Handler(HandlerPtr handler) { return Value(Storage(std::move(handler))); }
    static Value Reference(ReferencePtr reference) { return Value(Storage(std::move(reference))); }
    static Value File(FileForm form, std::u16string path)
    {
        return Value(Storage(std::make_shared<const FileValue>(FileValue{form, std::move(path)})));
    }
    static Value Data(FourCharCode type, std::vector<uint8_t> bytes)
    {
        return Value(Storage(std::make_shared<const DataValue>(DataValue{type, std::move(bytes)})));
    }

    ValueKind kind() const
    {
        // The variant's alternatives are in ValueKind order up to the file forms.
        const size_t index = storage_.index();
        if (index <= size_t(ValueKind::Reference))
            return ValueKind(index);
        return index == kFileIndex ? fileKind() : ValueKind::Data;
    }
    bool isNothing() const { return kind() == ValueKind::Nothing; }
    bool isNumber() const { return kind() == ValueKind::Integer || kind() == ValueKind::Real; }

    int32_t integer() const { return std::get<int32_t>(storage_); }
    double real() const { return std::get<double>(storage_); }
    double number() const { return kind() == ValueKind::Integer ? integer() : real(); }
    bool boolean() const { return std::get<bool>(storage_); }
    const std::u16string& text() const { return *std::get<TextValue>(storage_).text; }
    // Appends to this text in place when no other value shares its characters (a loop that
    // grows a text then takes linear time); otherwise makes this value a new, longer text.
    void appendText(std::u16string_view more);
    const ListPtr& list() const { return std::get<ListPtr>(storage_); }
    const RecordPtr& record() const { return std::get<RecordPtr>(storage_); }
    int64_t date() const { return std::get<DatePtr>(storage_)->seconds; }
    // Changes the date object itself, and so every variable and item that shares it.
    void setDate(int64_t seconds) const { std::get<DatePtr>(storage_)->seconds = seconds; }
    // The date object itself: what tells a shared date from an equal one (stored scripts keep
    // the sharing).
    const DatePtr& dateObject() const { return std::get<DatePtr>(storage_); }
    FourCharCode classCode() const { return std::get<ClassValue>(storage_).code; }
    FourCharCode constantCode() const { return std::get<ConstantValue>(storage_).code; }
    const ScriptPtr& script() const { return std::get<ScriptPtr>(storage_); }
    const HandlerPtr& handler() const { return std::get<HandlerPtr>(storage_); }
    const ReferencePtr& reference() const { return std::get<ReferencePtr>(storage_); }
    const FileValue& file() const { return *std::get<FilePtr>(storage_); }
    const DataValue& data() const { return *std::get<DataPtr>(storage_); }

private:
    // Files and raw data sit behind pointers so that every value stays small and cheap to copy.
    using FilePtr = std::shared_ptr<const FileValue>;
    using DataPtr = std::shared_ptr<const DataValue>;
    using Storage = std::variant<NothingValue, int32_t, double, bool, TextValue, ListPtr, RecordPtr,
        DatePtr, ClassValue, ConstantValue, MissingValueValue, ScriptPtr, HandlerPtr, ReferencePtr,
        FilePtr, DataPtr>;
    explicit Value(Storage s) : storage_(std::move(s)) {}
    static constexpr size_t kFileIndex = 14;
    ValueKind fileKind() const;
    Storage storage_;
};

struct ListData {
    std::vector<Value> items;
};

// A record keeps its fields in the order written; labels compare without regard to case.
struct RecordField {
    std::u16string label;
    Value value;
};
struct RecordData {
    std::vector<RecordField> fields;

    const Value* find(std::u16string_view label) const;
    Value* find(std::u16string_view label);
};

// A variable's storage: shared so that a reference, a global and a handler frame can all
// name the same variable.
struct Variable {
    Value value;
    bool defined = false;
};
using VariablePtr = std::shared_ptr<Variable>;

// How a reference picks its object out of the container (the object specifier's key form).
enum class KeyForm {
    Index,      // item 2
    Range,      // items 2 thru 3
    Every,      // every item
    Ordinal,    // first/last/middle/some item: key data is the ordinal constant
    Property,   // length of …; key data is the property's name as text
    Insertion,  // beginning/end of …: key data is the position constant
    Variable,   // a reference to a variable: x of «script»
};

struct ReferenceData {
    FourCharCode elementClass = 0;  // the class of the element ('cobj' item, 'cha ' character …)
    Value container;
    KeyForm form = KeyForm::Index;
    Value key;
    Value rangeEnd;  // the second bound of a range
    VariablePtr variable;  // for KeyForm::Variable
};

// Creates a deep copy of lists, records, dates and script objects (the "copy" command); other values
// are returned as they are. Throws a stack-overflow error for structures nested past the engine's limit.
Value DeepCopy(const Value& value);

}  // namespace AppleScript
