#pragma once
// The event log window and value viewer windows as scriptable windows: their own properties
// (the log's document, logging level and format; a viewer's container and contents) and
// 'make', which opens them. Used by the window interface (WindowScripting.cpp) only.
#include "AppleEvents/AEDataModel.h"
#include "MacToolboxLib/CAEDesc.h"

#include <optional>

class QWidget;

namespace WindowScripting {

// The window's value of `property` when it is one of the log's or a viewer's own properties;
// nothing when it is not (the caller goes on with the properties of other windows).
std::optional<CAEDesc> MonitorWindowProperty(QWidget* window, DescType property);
// Sets one of those properties (refusing read-only ones with -10003); false when `property`
// is not one of them.
bool SetMonitorWindowProperty(QWidget* window, DescType property, const AEDesc& value);
// 'make new event log window [with data <document>]' shows the log on that document's tab (the
// front script's without one); 'make new viewer window with data <document>' opens the
// document's result in a viewer. Answers the window; -1708 for any other class.
OSErr HandleMakeMonitorWindow(const AppleEvent* event, AppleEvent* reply);

// The unique-ID specifier of a window by its kind (WindowScripting.cpp).
CAEDesc SpecifierOfWindow(QWidget* window);

}  // namespace WindowScripting
