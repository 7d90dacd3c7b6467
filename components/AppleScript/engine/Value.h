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

#include "ListStorage.h"

#include <bit>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace AppleScript {

class ScriptObject;
class Value;
// The items of a list, in order.
using ValueList = std::vector<Value, ListItemAllocator<Value>>;
struct ListData;
struct RecordData;
struct ReferenceData;
struct HandlerData;

enum class ValueKind {
    Nothing,  // no result
    Integer,
    Real,
    Boolean,
    Class,
    Constant,
    MissingValue,
    // The kinds from here on hold their contents behind a pointer (see Value's tags).
    Text,
    List,
    Record,
    Date,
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

// Texts and lists that a script builds grow no larger than this: a script that doubles one in
// a loop gets an out-of-memory error (-108) long before it takes all of the machine's memory.
constexpr size_t kMaxTextLength = size_t(1) << 27;  // UTF-16 code units
constexpr size_t kMaxListLength = size_t(1) << 24;  // items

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
    Value() noexcept : scalar_{}, tag_(kNothing) {}
    Value(const Value& other)
    {
        if (!HoldsPointer(other.tag_)) {
            scalar_ = other.scalar_;
            tag_ = other.tag_;
        } else {
            copyPointerFrom(other);
        }
    }
    [[gnu::always_inline]] Value(Value&& other) noexcept { takeFrom(other); }
    Value& operator=(const Value& other)
    {
        if (this == &other)
            return *this;
        if (!HoldsPointer(tag_) && !HoldsPointer(other.tag_)) {
            scalar_ = other.scalar_;
            tag_ = other.tag_;
            return *this;
        }
        // Copied before this value lets go of what it holds, which may own `other`.
        Value copy(other);
        release();
        takeFrom(copy);
        return *this;
    }
    // Always in line: moving a number is two stores, less than the call the compiler would
    // otherwise make of this in the interpreter's hottest paths (returns, parameters).
    [[gnu::always_inline]] Value& operator=(Value&& other) noexcept
    {
        if (!HoldsPointer(tag_) && !HoldsPointer(other.tag_)) {
            scalar_ = other.scalar_;
            tag_ = other.tag_;
            return *this;
        }
        return moveAssignPointer(other);
    }
    ~Value()
    {
        if (HoldsPointer(tag_))
            releasePointer();
    }

    static Value Integer(int32_t v)
    {
        Value r;
        r.tag_ = kInteger;
        r.scalar_.bits = Word(uint32_t(v));
        return r;
    }
    static Value Real(double v)
    {
        Value r;
        r.tag_ = kReal;
        r.scalar_.real = v;
        return r;
    }
    // An integer when the number fits the integer range, otherwise a real.
    static Value Number(int64_t v)
    {
        return v >= kMinInteger && v <= kMaxInteger ? Integer(int32_t(v)) : Real(double(v));
    }
    static Value Boolean(bool v)
    {
        Value r;
        r.tag_ = kBoolean;
        r.scalar_.bits = Word(v ? 1u : 0u);
        return r;
    }
    static Value Text(std::u16string v) { return Holding<kText>(TextValue{std::make_shared<std::u16string>(std::move(v))}); }
    static Value List(ValueList items = {});
    static Value Record(RecordPtr record) { return Holding<kRecord>(std::move(record)); }
    static Value Date(int64_t seconds) { return Holding<kDate>(std::make_shared<DateData>(DateData{seconds})); }
    static Value Class(FourCharCode code) { return Code(kClass, code); }
    static Value Constant(FourCharCode code) { return Code(kConstant, code); }
    static Value Missing()
    {
        Value r;
        r.tag_ = kMissingValue;
        return r;
    }
    static Value Script(ScriptPtr script) { return Holding<kScript>(std::move(script)); }
    static Value Handler(HandlerPtr handler) { return Holding<kHandler>(std::move(handler)); }
    static Value Reference(ReferencePtr reference) { return Holding<kReference>(std::move(reference)); }
    static Value File(FileForm form, std::u16string path)
    {
        return Holding<kFile>(std::make_shared<const FileValue>(FileValue{form, std::move(path)}));
    }
    static Value Data(FourCharCode type, std::vector<uint8_t> bytes)
    {
        return Holding<kData>(std::make_shared<const DataValue>(DataValue{type, std::move(bytes)}));
    }

    ValueKind kind() const
    {
        // The tags are in ValueKind order up to the file forms.
        if (tag_ <= kReference)
            return ValueKind(tag_);
        return tag_ == kFile ? fileKind() : ValueKind::Data;
    }
    bool isNothing() const { return tag_ == kNothing; }
    bool isNumber() const { return tag_ == kInteger || tag_ == kReal; }
    // The same as asking kind() for these kinds, in one test.
    bool isInteger() const { return tag_ == kInteger; }
    bool isScript() const { return tag_ == kScript; }
    bool isReference() const { return tag_ == kReference; }

    int32_t integer() const { return expect(kInteger).scalar_.integer; }
    // The number when the value is an integer, in one test of its kind.
    bool integerIf(int32_t& number) const
    {
        if (tag_ != kInteger)
            return false;
        number = scalar_.integer;
        return true;
    }
    // Lets go of what the value holds, leaving no result (Nothing).
    void clear() noexcept
    {
        if (HoldsPointer(tag_)) {
            releasePointer();
        } else {
            scalar_.bits = 0;
            tag_ = kNothing;
        }
    }
    double real() const { return expect(kReal).scalar_.real; }
    double number() const { return tag_ == kInteger ? scalar_.integer : real(); }
    bool boolean() const { return expect(kBoolean).scalar_.integer != 0; }
    const std::u16string& text() const { return *expect(kText).text_.text; }
    // Appends to this text in place when no other value shares its characters (a loop that
    // grows a text then takes linear time); otherwise makes this value a new, longer text.
    void appendText(std::u16string_view more);
    const ListPtr& list() const { return expect(kList).list_; }
    const RecordPtr& record() const { return expect(kRecord).record_; }
    int64_t date() const { return expect(kDate).date_->seconds; }
    // Changes the date object itself, and so every variable and item that shares it.
    void setDate(int64_t seconds) const { expect(kDate).date_->seconds = seconds; }
    // The date object itself: what tells a shared date from an equal one (stored scripts keep
    // the sharing).
    const DatePtr& dateObject() const { return expect(kDate).date_; }
    FourCharCode classCode() const { return expect(kClass).scalar_.code; }
    FourCharCode constantCode() const { return expect(kConstant).scalar_.code; }
    const ScriptPtr& script() const { return expect(kScript).script_; }
    const HandlerPtr& handler() const { return expect(kHandler).handler_; }
    const ReferencePtr& reference() const { return expect(kReference).reference_; }
    const FileValue& file() const { return *expect(kFile).file_; }
    const DataValue& data() const { return *expect(kData).data_; }

private:
    // Files and raw data sit behind pointers so that every value stays small and cheap to copy.
    using FilePtr = std::shared_ptr<const FileValue>;
    using DataPtr = std::shared_ptr<const DataValue>;

    // What a value holds. Numbers, booleans, codes and the empty kinds are copied as plain
    // bytes; the others hold a shared pointer, copied and released by kind. Those come last,
    // so that whether a value holds a pointer, asked on every copy, move and release, is one
    // comparison.
    enum Tag : uint8_t {
        kNothing, kInteger, kReal, kBoolean, kClass, kConstant, kMissingValue,
        kText, kList, kRecord, kDate, kScript, kHandler, kReference, kFile, kData,
    };
    static constexpr Tag kFirstPointerTag = kText;
    static bool HoldsPointer(uint8_t tag) { return tag >= kFirstPointerTag; }
    // The word whose first four bytes (where `integer`, `boolean` and `code` lie) hold `v`, the
    // rest zero.
    static constexpr uint64_t Word(uint32_t v)
    {
        if constexpr (std::endian::native == std::endian::little)
            return v;
        else
            return uint64_t(v) << 32;
    }

    template <Tag tag, typename Pointer>
    static Value Holding(Pointer&& pointer)
    {
        Value r;
        r.placePointer(tag, std::forward<Pointer>(pointer));
        return r;
    }
    static Value Code(Tag tag, FourCharCode code)
    {
        Value r;
        r.tag_ = tag;
        r.scalar_.bits = Word(code);
        return r;
    }
    void placePointer(Tag tag, TextValue&& p) { new (&text_) TextValue(std::move(p)), tag_ = tag; }
    void placePointer(Tag tag, ListPtr&& p) { new (&list_) ListPtr(std::move(p)), tag_ = tag; }
    void placePointer(Tag tag, RecordPtr&& p) { new (&record_) RecordPtr(std::move(p)), tag_ = tag; }
    void placePointer(Tag tag, DatePtr&& p) { new (&date_) DatePtr(std::move(p)), tag_ = tag; }
    void placePointer(Tag tag, ScriptPtr&& p) { new (&script_) ScriptPtr(std::move(p)), tag_ = tag; }
    void placePointer(Tag tag, HandlerPtr&& p) { new (&handler_) HandlerPtr(std::move(p)), tag_ = tag; }
    void placePointer(Tag tag, ReferencePtr&& p) { new (&reference_) ReferencePtr(std::move(p)), tag_ = tag; }
    void placePointer(Tag tag, FilePtr&& p) { new (&file_) FilePtr(std::move(p)), tag_ = tag; }
    void placePointer(Tag tag, DataPtr&& p) { new (&data_) DataPtr(std::move(p)), tag_ = tag; }

    // The value itself when it holds `tag`; a value of another kind throws, as asking a
    // variant for the wrong alternative does.
    const Value& expect(Tag tag) const
    {
        if (tag_ != tag) [[unlikely]]
            ThrowWrongKind();
        return *this;
    }
    [[noreturn]] static void ThrowWrongKind();

    void copyPointerFrom(const Value& other);  // this holds no pointer
    // This holds no pointer; `other` is left Nothing.
    void takeFrom(Value& other) noexcept
    {
        if (!HoldsPointer(other.tag_)) {
            scalar_ = other.scalar_;
            tag_ = other.tag_;
        } else {
            takePointerFrom(other);
        }
    }
    void takePointerFrom(Value& other) noexcept;
    Value& moveAssignPointer(Value& other) noexcept;  // either side holds a pointer
    void release() noexcept
    {
        if (HoldsPointer(tag_))
            releasePointer();
    }
    void releasePointer() noexcept;  // leaves Nothing
    ValueKind fileKind() const;

    // A scalar is always written whole, as one word (see Word), so that copying it, which
    // moves the whole word, reads what one store wrote: a copy that gathered the word from a
    // narrower store and stale bytes beside it would stall the processor on every integer an
    // expression passes along.
    union Scalar {
        uint64_t bits;
        int32_t integer;
        double real;
        FourCharCode code;
    };
    union {
        Scalar scalar_;
        TextValue text_;
        ListPtr list_;
        RecordPtr record_;
        DatePtr date_;
        ScriptPtr script_;
        HandlerPtr handler_;
        ReferencePtr reference_;
        FilePtr file_;
        DataPtr data_;
    };
    uint8_t tag_;
};

struct ListData {
    ValueList items;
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
    // A property whose initial value waits for the script's first run (see ScriptObject),
    // while it is not defined: one given a value meanwhile (by the script's host) keeps it.
    bool waiting = false;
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
    // Forms of application objects (see ApplicationObjects.h)
    Name,         // document "Notes": key data is the name
    UniqueID,     // document id 3
    Test,         // paragraphs whose …: key data is the test
    Relative,     // paragraph after paragraph 2: key data 'next' or 'prev', the container the base
    Application,  // application "TextPad": key data names it, rangeEnd says how
};

struct ReferenceData {
    FourCharCode elementClass = 0;  // the class of the element ('cobj' item, 'cha ' character …)
    Value container;
    KeyForm form = KeyForm::Index;
    Value key;
    Value rangeEnd;  // the second bound of a range
    VariablePtr variable;  // for KeyForm::Variable
};

// A reference value made from its parts.
inline Value ReferenceValue(ReferenceData data)
{
    return Value::Reference(std::make_shared<const ReferenceData>(std::move(data)));
}

// Creates a deep copy of lists, records, dates and script objects (the "copy" command); other values
// are returned as they are. Throws a stack-overflow error for structures nested past the engine's limit.
Value DeepCopy(const Value& value);

}  // namespace AppleScript
