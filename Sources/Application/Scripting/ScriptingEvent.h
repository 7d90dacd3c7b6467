#pragma once
// An Apple event as the scripting interface's handlers look at it: its class and ID, and its
// direct parameter with the parts of a property specifier. Each handler in turn asks whether
// the event is its own; reading these parts once for all of them spares every handler a walk
// through the event's and the specifier's bytes.
#include "AppleEvents/AEDataModel.h"
#include "MacToolboxLib/CAEDesc.h"

namespace ScriptingValues {

class ScriptingEvent {
public:
    // Reads the event's class and ID (0 when it lacks one) and its direct parameter.
    explicit ScriptingEvent(const AppleEvent* event);
    // The same, with the class and ID already read by the caller.
    ScriptingEvent(const AppleEvent* event, AEEventClass eventClass, AEEventID eventID);
    ScriptingEvent(const ScriptingEvent&) = delete;
    ScriptingEvent& operator=(const ScriptingEvent&) = delete;

    const AppleEvent* event() const { return m_event; }
    AEEventClass eventClass() const { return m_eventClass; }
    AEEventID eventID() const { return m_eventID; }
    bool isCore(AEEventID eventID) const;

    // The direct parameter, null without one. One that is there but cannot be read is refused
    // with its error, as ScriptingValues::Parameter refuses it.
    const CAEDesc* direct() const;
    // The class the direct parameter specifies; 0 when it is no object specifier.
    DescType directClass() const { return m_directClass; }
    // Whether the direct parameter is a property specifier, and then its property code, its
    // container and the class that container specifies (0 for none, as for the application).
    bool isPropertySpecifier() const { return m_isPropertySpecifier; }
    DescType property() const { return m_property; }
    const CAEDesc& propertyContainer() const { return m_propertyContainer; }
    DescType propertyContainerClass() const { return m_propertyContainerClass; }

private:
    void readDirect();

    const AppleEvent* m_event;
    AEEventClass m_eventClass = 0;
    AEEventID m_eventID = 0;
    OSErr m_directStatus = errAEDescNotFound;
    CAEDesc m_direct;
    DescType m_directClass = 0;
    bool m_isPropertySpecifier = false;
    DescType m_property = 0;
    CAEDesc m_propertyContainer;
    DescType m_propertyContainerClass = 0;
};

}  // namespace ScriptingValues
