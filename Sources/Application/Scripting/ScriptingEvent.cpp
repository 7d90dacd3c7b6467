/*
 * Reads an event's class, ID and direct parameter once, at construction, and keeps the parts of a
 * property specifier for later queries. A failed read does not stop construction.
 */
#include "Application/Scripting/ScriptingEvent.h"

#include "AppleEvents/AEObjects.h"
#include "Application/Scripting/ScriptingValues.h"

namespace ScriptingValues {

ScriptingEvent::ScriptingEvent(const AppleEvent* event)
    : ScriptingEvent(event, TypeAttribute(event, keyEventClassAttr), TypeAttribute(event, keyEventIDAttr))
{
}

ScriptingEvent::ScriptingEvent(const AppleEvent* event, AEEventClass eventClass, AEEventID eventID)
    : m_event(event), m_eventClass(eventClass), m_eventID(eventID)
{
    readDirect();
}

bool ScriptingEvent::isCore(AEEventID eventID) const
{
    return m_eventClass == kAECoreSuite && m_eventID == eventID;
}

const CAEDesc* ScriptingEvent::direct() const
{
    // Only an absent parameter gives null; another read error, stored by readDirect, is thrown
    // here when a caller first asks.
    if (m_directStatus == errAEDescNotFound)
        return nullptr;
    FailOSErr(m_directStatus);
    return &m_direct;
}

void ScriptingEvent::readDirect()
{
    m_directStatus = AEGetParamDesc(m_event, keyDirectObject, typeWildCard, &m_direct);
    if (m_directStatus != noErr)
        return;
    m_directClass = DesiredClass(m_direct);
    if (m_directClass == cProperty && PropertySpecifier(m_direct, m_property, m_propertyContainer)) {
        m_isPropertySpecifier = true;
        m_propertyContainerClass = DesiredClass(m_propertyContainer);
    } else {
        // PropertySpecifier can store a property code and still fail on the container, so both are
        // reset together.
        m_property = 0;
        m_propertyContainer.Free();
    }
}

}  // namespace ScriptingValues
