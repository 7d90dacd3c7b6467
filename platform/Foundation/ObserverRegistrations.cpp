/*
 * Forwards registrations to a centre under one fixed owner pointer, so the destructor can end them
 * all with a single removal.
 */
#include "Foundation/ObserverRegistrations.h"

namespace Foundation {

ObserverRegistrations::ObserverRegistrations(const void* owner, NotificationCenter& center)
    : m_owner(owner), m_center(center)
{
}

ObserverRegistrations::~ObserverRegistrations()
{
    removeAll();
}

ObserverToken ObserverRegistrations::add(const QString& name, const void* object, NotificationCenter::Callback callback)
{
    return m_center.addObserver(m_owner, name, object, std::move(callback));
}

void ObserverRegistrations::remove(ObserverToken token)
{
    m_center.removeObserver(token);
}

void ObserverRegistrations::removeAll()
{
    // Also ends registrations made directly with the centre under the same owner.
    m_center.removeObserver(m_owner);
}

}  // namespace Foundation
