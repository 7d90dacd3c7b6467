#pragma once
// Script values as Apple-event descriptors and back: what a script's result, a property or
// an event parameter looks like to the host and to other processes.
//
//   integer 'long'          real 'doub'              boolean 'bool'
//   text 'utxt'             list 'list'              date 'ldt ' (seconds since 1904)
//   record 'reco': fields with a term of their own under its code ('pcls', 'pnam', 'ID  ',
//                  or «class abcd»), user fields as a 'usrf' list of alternating name and
//                  value
//   class 'type'            constant 'enum'          missing value 'type' 'msng'
//   data «data abcd…»: a descriptor of type abcd holding the bytes
//   reference 'obj ' ({'want', 'from', 'form', 'seld'}: by index 'indx', by name 'name',
//                  by ID 'ID  ', ranges 'rang', first/last/middle/some and every as 'abso'
//                  ordinals, properties 'prop' («class abcd») or 'usrp' (by name), whose
//                  tests 'test' ('cmpd' and 'logi' over the examined object 'exmn'), relative
//                  positions 'rele' ('next', 'prev'); beginning/end of … and before/after …
//                  as 'insl' {'kobj', 'kpos'}); a reference to a variable has no descriptor
//   application: 'null' where its own objects are rooted in it (ObjectRoots), else an 'obj '
//                  of class 'capp' by name 'name', by bundle identifier 'ID  ' or by
//                  signature 'sign', or the current process's address 'psn ' {0, 2}
//   alias 'alis' (a 'furl' when the item does not exist), file and POSIX file 'furl'
//   script object 'scpt' (stored form, through the ScriptDescriptorCodec)
//
// Reading accepts more than writing makes: the other integer, real and text types, 'true'
// and 'fals', 'fsrf' and 'file'; a descriptor of any other type becomes data.

#include "AppleEvents/AEDataModel.h"
#include "engine/ApplicationObjects.h"
#include "engine/Value.h"

#include <functional>

namespace AppleScript {

// Stores and loads script objects; the component supplies it, since only the component
// knows the interpreter the loaded script belongs to.
class ScriptDescriptorCodec {
public:
    virtual ~ScriptDescriptorCodec() = default;
    virtual OSErr storeScript(const ScriptPtr& script, AEDesc* result) = 0;
    virtual OSErr loadScript(const AEDesc& scriptData, Value& result) = 0;
};

// Where references to applications' objects are rooted. In an event to an application, and in
// its reply, the objects of `application` are rooted in 'null'; elsewhere 'null' roots nothing
// and applications are written out. Process addresses ('psn ', 'kpid') found as roots name
// the application through `processName`, when given.
struct ObjectRoots {
    Value application;
    std::function<std::optional<ApplicationSpec>(const AEDesc& address)> applicationForAddress;
};

// A new descriptor of the value. errAECoercionFail for a value that has no descriptor form
// (a handler, a reference to a variable, a script without a codec).
OSErr ValueToDescriptor(const Value& value, ScriptDescriptorCodec* codec, AEDesc* result);
OSErr ValueToDescriptor(const Value& value, ScriptDescriptorCodec* codec, AEDesc* result, const ObjectRoots& roots);

// The text that stands where a value was cut off: "…", as the language displays a structure
// too deep to write out.
inline constexpr std::u16string_view kCutMark = u"\u2026";

// The descriptor of a value to be shown, not sent: a list or record nested deeper than a
// descriptor can carry keeps its levels as far as they go, and the level below becomes the
// text kCutMark.
OSErr ValueToShownDescriptor(const Value& value, ScriptDescriptorCodec* codec, AEDesc* result);

// The value of a descriptor. errAECorruptData for data that is not of its type's form.
OSErr DescriptorToValue(const AEDesc& desc, ScriptDescriptorCodec* codec, Value& result);
OSErr DescriptorToValue(const AEDesc& desc, ScriptDescriptorCodec* codec, Value& result, const ObjectRoots& roots);

// The label a record field with that keyword gets ("class", "name", "id", «class abcd»), and
// the keyword of a label (0 for a user field).
std::u16string RecordLabelForKeyword(AEKeyword keyword);
AEKeyword KeywordForRecordLabel(std::u16string_view label);

}  // namespace AppleScript
