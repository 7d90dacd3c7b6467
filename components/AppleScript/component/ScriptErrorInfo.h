#pragma once
// The last error of a component instance, as OSAScriptError hands it out piece by piece:
// 'errn' number, 'errs' message, 'errb' brief message, 'erng' source range ({'srcs',
// 'srce'}), 'erob' offending object, 'errt' expected type, 'ptlr' partial result.

#include "AppleEvents/AEDataModel.h"
#include "component/ValueDescriptors.h"
#include "engine/ScriptError.h"

namespace AppleScript {

class ScriptErrorInfo {
public:
    void set(const ScriptError& error) { error_ = error; }
    void setStatus(OSStatus number, std::u16string message);
    const ScriptError& error() const { return error_; }

    // The piece the selector names, in the desired type ('****' and 'best' take it as it
    // is). errAEDescNotFound for a piece the error does not have, errOSABadSelector for an
    // unknown selector.
    OSErr describe(OSType selector, DescType desiredType, ScriptDescriptorCodec* codec, AEDesc* result) const;

private:
    ScriptError error_;
};

}  // namespace AppleScript
