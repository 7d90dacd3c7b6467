#pragma once
// Apple events and property codes as script source, for hosts that show what a script sent
// (an event log): an event becomes the command that sends it, in its target's terms
// ("set text of document 1 to \"x\""), 'ascr'/'tell' the tell line naming its direct
// parameter's application, 'ascr'/'tend' the end-tell line, 'ascr'/'cmnt' the log comment
// "(*text*)", 'ToyS'/'log1' and 'log0' "start log" and "stop log", and a 'prop' descriptor
// its property's term.

#include "AppleEvents/AEDataModel.h"
#include "component/ValueDescriptors.h"
#include "engine/ApplicationBridge.h"
#include "engine/PrettyPrinter.h"

#include <memory>
#include <optional>

namespace AppleScript {

struct RenderedSource {
    // The statement as a compiled tree (printed in either form), or fixed text for the lines
    // that are no statement of their own (tell, end tell, comments).
    std::shared_ptr<Program> program;
    std::optional<StyledSource> text;
};

// Whether the descriptor is one this renders: an Apple event or a 'prop' code.
bool IsRenderedDescriptor(const AEDesc& desc);

// `defaultApplication` gives the terms of a property code and of events addressed to nobody.
OSErr RenderDescriptor(const AEDesc& desc, const Value& defaultApplication, ApplicationBridge& bridge,
    ScriptDescriptorCodec* codec, RenderedSource& rendered);

}  // namespace AppleScript
