#include "engine/Value.h"

#include "engine/ScriptError.h"
#include "engine/ScriptObject.h"
#include "engine/UnicodeText.h"

namespace AppleScript {

namespace {

constexpr int kMaxCopyDepth = 100;

Value Copy(const Value& value, int depth)
{
    if (depth > kMaxCopyDepth)
        throw StackOverflowError();
    switch (value.kind()) {
    case ValueKind::List: {
        std::vector<Value> items;
        items.reserve(value.list()->items.size());
        for (const auto& item : value.list()->items)
            items.push_back(Copy(item, depth + 1));
        return Value::List(std::move(items));
    }
    case ValueKind::Record: {
        auto record = std::make_shared<RecordData>();
        for (const auto& field : value.record()->fields)
            record->fields.push_back({field.label, Copy(field.value, depth + 1)});
        return Value::Record(record);
    }
    case ValueKind::Script:
        return Value::Script(value.script()->clone([depth](const Value& v) { return Copy(v, depth + 1); }));
    default:
        return value;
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

ValueKind Value::kind() const
{
    switch (storage_.index()) {
    case 0: return ValueKind::Nothing;
    case 1: return ValueKind::Integer;
    case 2: return ValueKind::Real;
    case 3: return ValueKind::Boolean;
    case 4: return ValueKind::Text;
    case 5: return ValueKind::List;
    case 6: return ValueKind::Record;
    case 7: return ValueKind::Date;
    case 8: return ValueKind::Class;
    case 9: return ValueKind::Constant;
    case 10: return ValueKind::MissingValue;
    case 11: return ValueKind::Script;
    case 12: return ValueKind::Handler;
    case 13: return ValueKind::Reference;
    case 14:
        switch (std::get<FileValue>(storage_).form) {
        case FileForm::Alias: return ValueKind::Alias;
        case FileForm::File: return ValueKind::File;
        case FileForm::PosixFile: return ValueKind::PosixFile;
        }
        return ValueKind::File;
    default: return ValueKind::Data;
    }
}

const Value* RecordData::find(std::u16string_view label) const
{
    auto folded = FoldCase(label);
    for (const auto& field : fields)
        if (FoldCase(field.label) == folded)
            return &field.value;
    return nullptr;
}

Value* RecordData::find(std::u16string_view label)
{
    return const_cast<Value*>(static_cast<const RecordData*>(this)->find(label));
}

Value DeepCopy(const Value& value)
{
    return Copy(value, 0);
}

}  // namespace AppleScript
