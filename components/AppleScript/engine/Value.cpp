#include "engine/Value.h"

#include "engine/ScriptError.h"
#include "engine/ScriptObject.h"
#include "engine/UnicodeText.h"

#include <type_traits>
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
    std::unordered_map<const void*, Value> copied;
    std::unordered_set<const void*> inProgress;
};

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
    if (depth > kMaxCopyDepth)
        throw StackOverflowError();
    const void* identity = Identity(value);
    if (!identity)
        return value.kind() == ValueKind::Date ? Value::Date(value.date()) : value;
    if (auto it = state.copied.find(identity); it != state.copied.end())
        return it->second;
    if (!state.inProgress.insert(identity).second || state.copied.size() >= kMaxCopiedContainers)
        throw StackOverflowError();
    Value copy = CopyParts(value, depth, state);
    state.inProgress.erase(identity);
    state.copied.emplace(identity, copy);
    return copy;
}

Value CopyParts(const Value& value, int depth, CopyState& state)
{
    switch (value.kind()) {
    case ValueKind::List: {
        std::vector<Value> items;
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
        return Value::Script(value.script()->clone([depth, &state](const Value& v) { return Copy(v, depth + 1, state); }));
    }
}

}  // namespace

Value Value::Number(int64_t v)
{
    if (v >= kMinInteger && v <= kMaxInteger)
        return Integer(int32_t(v));
    return Real(double(v));
}

Value Value::List(std::vector<Value> items)
{
    auto list = std::make_shared<ListData>();
    list->items = std::move(items);
    return Value(Storage(std::move(list)));
}

void Value::appendText(std::u16string_view more)
{
    auto& shared = std::get<TextValue>(storage_).text;
    if (shared.use_count() == 1) {
        shared->append(more);
        return;
    }
    std::u16string joined;
    joined.reserve(shared->size() + more.size());
    joined.append(*shared).append(more);
    shared = std::make_shared<std::u16string>(std::move(joined));
}

ValueKind Value::fileKind() const
{
    static_assert(sizeof(Value) <= 24, "values stay small: large alternatives go behind pointers");
    static_assert(std::is_same_v<std::variant_alternative_t<kFileIndex, Storage>, FilePtr>);
    static_assert(std::is_same_v<std::variant_alternative_t<size_t(ValueKind::Reference), Storage>, ReferencePtr>);
    switch (std::get<FilePtr>(storage_)->form) {
    case FileForm::Alias: return ValueKind::Alias;
    case FileForm::File: return ValueKind::File;
    case FileForm::PosixFile: return ValueKind::PosixFile;
    }
    return ValueKind::File;
}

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

Value DeepCopy(const Value& value)
{
    CopyState state;
    return Copy(value, 0, state);
}

}  // namespace AppleScript
