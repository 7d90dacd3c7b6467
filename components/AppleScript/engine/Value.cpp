/*
 * Holds the slower paths of Value, taken when a shared pointer is involved, along with the deep
 * copy and the look-up of record fields. The tag names the one live member of the union: a pointer
 * is built in place only where none lives, and must be destroyed by its tag before another takes
 * the storage. A deep copy starts in DeepCopy, whose single CopyState travels through Copy and
 * CopyParts as they call each other down the structure.
 */
#include "engine/Value.h"

#include "engine/ScriptError.h"
#include "engine/ScriptObject.h"
#include "engine/UnicodeText.h"

#include <variant>
#include <unordered_map>
#include <unordered_set>

namespace AppleScript {

namespace {

constexpr int kMaxCopyDepth = 100;
constexpr size_t kMaxCopiedContainers = 1000000;

// One "copy" command: a list that appears twice in what is copied is copied once and appears
// twice in the copy, so a structure that shares its parts copies in the time of its distinct
// parts. A structure that contains itself cannot be copied (the copy would never end).
struct CopyState {
    // Finished copies by the address of their source. The set below holds the containers whose
    // parts are still being copied, that is, the path from the top down to the current one.
    std::unordered_map<const void*, Value> copied;
    std::unordered_set<const void*> inProgress;
};

// Null means there are no parts to descend into, so Copy handles the value on the spot.
const void* Identity(const Value& value)
{
    switch (value.kind()) {
    case ValueKind::List: return value.list().get();
    case ValueKind::Record: return value.record().get();
    case ValueKind::Script: return value.script().get();
    default: return nullptr;
    }
}

Value CopyParts(const Value& value, int depth, CopyState& state);

Value Copy(const Value& value, int depth, CopyState& state)
{
    // The outermost value is at depth 0, and plain values count as well: an integer inside 100
    // nested lists is at depth 100 and passes, one inside 101 lists throws.
    if (depth > kMaxCopyDepth)
        throw StackOverflowError();
    const void* identity = Identity(value);
    // A date needs a new object, or setDate on the copy would change the source as well.
    if (!identity)
        return value.kind() == ValueKind::Date ? Value::Date(value.date()) : value;
    // For a list holding the same list twice, the second item finds the copy made for the first,
    // and both items of the result share it.
    if (auto it = state.copied.find(identity); it != state.copied.end())
        return it->second;
    // The insertion fails when this container is already on the path, which means that it contains
    // itself.
    if (!state.inProgress.insert(identity).second || state.copied.size() >= kMaxCopiedContainers)
        throw StackOverflowError();
    Value copy = CopyParts(value, depth, state);
    state.inProgress.erase(identity);
    state.copied.emplace(identity, copy);
    return copy;
}

// Called only for values that Identity gives an address, so the default case is a script. A
// container kind added there needs a case of its own here.
Value CopyParts(const Value& value, int depth, CopyState& state)
{
    switch (value.kind()) {
    case ValueKind::List: {
        ValueList items;
        items.reserve(value.list()->items.size());
        for (const auto& item : value.list()->items)
            items.push_back(Copy(item, depth + 1, state));
        return Value::List(std::move(items));
    }
    case ValueKind::Record: {
        auto record = std::make_shared<RecordData>();
        for (const auto& field : value.record()->fields)
            record->fields.push_back({field.label, Copy(field.value, depth + 1, state)});
        return Value::Record(record);
    }
    default:
        // The callback carries the same state, so a list reached both through the script and from
        // outside it is still copied once.
        return Value::Script(value.script()->clone([depth, &state](const Value& v) { return Copy(v, depth + 1, state); }));
    }
}

}  // namespace

Value Value::List(ValueList items)
{
    auto list = std::make_shared<ListData>();
    list->items = std::move(items);
    return Holding<kList>(std::move(list));
}

void Value::appendText(std::u16string_view more)
{
    expect(kText);
    auto& text = text_.text;
    // Checked before anything changes, so a text that would grow too long is left as it was.
    if (text->size() + more.size() > kMaxTextLength)
        throw OutOfMemoryError();
    if (text.use_count() == 1) {
        text->append(more);
        return;
    }
    // Other values still read the old characters, so only this one moves to the new string: with
    // two values sharing "ab", appending "c" to one leaves the other at "ab".
    std::u16string joined;
    joined.reserve(text->size() + more.size());
    joined.append(*text).append(more);
    text = std::make_shared<std::u16string>(std::move(joined));
}

void Value::ThrowWrongKind()
{
    throw std::bad_variant_access();
}

// Placement new is required because no pointer object exists in the union yet; a plain assignment
// would try to release whatever bytes lie there.
void Value::copyPointerFrom(const Value& other)
{
    switch (other.tag_) {
    case kText: new (&text_) TextValue(other.text_); break;
    case kList: new (&list_) ListPtr(other.list_); break;
    case kRecord: new (&record_) RecordPtr(other.record_); break;
    case kDate: new (&date_) DatePtr(other.date_); break;
    case kScript: new (&script_) ScriptPtr(other.script_); break;
    case kHandler: new (&handler_) HandlerPtr(other.handler_); break;
    case kReference: new (&reference_) ReferencePtr(other.reference_); break;
    case kFile: new (&file_) FilePtr(other.file_); break;
    case kData: new (&data_) DataPtr(other.data_); break;
    default: scalar_ = other.scalar_; break;
    }
    tag_ = other.tag_;
}

void Value::takePointerFrom(Value& other) noexcept
{
    switch (other.tag_) {
    case kText: new (&text_) TextValue(std::move(other.text_)); break;
    case kList: new (&list_) ListPtr(std::move(other.list_)); break;
    case kRecord: new (&record_) RecordPtr(std::move(other.record_)); break;
    case kDate: new (&date_) DatePtr(std::move(other.date_)); break;
    case kScript: new (&script_) ScriptPtr(std::move(other.script_)); break;
    case kHandler: new (&handler_) HandlerPtr(std::move(other.handler_)); break;
    case kReference: new (&reference_) ReferencePtr(std::move(other.reference_)); break;
    case kFile: new (&file_) FilePtr(std::move(other.file_)); break;
    case kData: new (&data_) DataPtr(std::move(other.data_)); break;
    default:
        scalar_ = other.scalar_;
        tag_ = other.tag_;
        return;
    }
    tag_ = other.tag_;
    // The moved-from pointer is empty but still a live object; releasing it ends its life and
    // leaves the source as Nothing.
    other.release();
}

// Handles an assignment such as moving the first item of a list into the variable that holds the
// list: releasing the list first could destroy the item before it was read.
Value& Value::moveAssignPointer(Value& other) noexcept
{
    if (this == &other)
        return *this;
    if (!HoldsPointer(tag_)) {
        takePointerFrom(other);
        return *this;
    }
    // Taken before this value lets go of what it holds, which may own `other`.
    Value taken(std::move(other));
    releasePointer();
    // The release left Nothing here, which takeFrom relies on, since it builds over the storage
    // without destroying anything.
    takeFrom(taken);
    return *this;
}

void Value::releasePointer() noexcept
{
    switch (tag_) {
    case kText: text_.~TextValue(); break;
    case kList: list_.~ListPtr(); break;
    case kRecord: record_.~RecordPtr(); break;
    case kDate: date_.~DatePtr(); break;
    case kScript: script_.~ScriptPtr(); break;
    case kHandler: handler_.~HandlerPtr(); break;
    case kReference: reference_.~ReferencePtr(); break;
    case kFile: file_.~FilePtr(); break;
    case kData: data_.~DataPtr(); break;
    default: break;
    }
    // Back to a scalar state, so a later release or the destructor does not destroy the pointer a
    // second time.
    tag_ = kNothing;
    scalar_ = Scalar{};
}

ValueKind Value::fileKind() const
{
    // With two-word shared pointers on a 64-bit build, 16 bytes of union plus the tag round up to
    // 24. The next check guards the cast in kind(), for which Tag and ValueKind must keep the same
    // order through Reference.
    static_assert(sizeof(Value) <= 24, "values stay small: large alternatives go behind pointers");
    static_assert(int(kNothing) == int(ValueKind::Nothing) && int(kMissingValue) == int(ValueKind::MissingValue)
            && int(kText) == int(ValueKind::Text) && int(kReference) == int(ValueKind::Reference),
        "kind() answers the tag itself up to the file forms");
    switch (file_->form) {
    case FileForm::Alias: return ValueKind::Alias;
    case FileForm::File: return ValueKind::File;
    case FileForm::PosixFile: return ValueKind::PosixFile;
    }
    return ValueKind::File;
}

// Searches in field order, so the first of two equal labels wins; null when there is none. The
// pointer leads into the vector and does not outlast a change that reallocates it.
const Value* RecordData::find(std::u16string_view label) const
{
    for (const auto& field : fields)
        if (EqualFolded(field.label, label))
            return &field.value;
    return nullptr;
}

Value* RecordData::find(std::u16string_view label)
{
    return const_cast<Value*>(static_cast<const RecordData*>(this)->find(label));
}

// Each call starts with an empty state, so sharing is kept within one copy but not between two
// separate ones.
Value DeepCopy(const Value& value)
{
    CopyState state;
    return Copy(value, 0, state);
}

}  // namespace AppleScript
