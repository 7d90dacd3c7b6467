/*
 * Splits each icon request into two halves joined by an id. The file goes into m_tasks, guarded by
 * the mutex and read by the worker; the menu item stays in m_items, which only the main thread
 * touches. The worker makes the image and posts it back with the id, and deliver() finds the item
 * again and checks it before setting the icon.
 */
#include "PellamKit/Application/PellamAppMenuIconLoader.h"

#include "PellamKit/Application/ApplicationLists.h"

#include "AppKit/MainMenu.h"
#include "Foundation/MainThread.h"

#include <QAction>
#include <QIcon>
#include <QPixmap>
#include <QPointer>

PellamAppMenuIconLoader::PellamAppMenuIconLoader(QObject* parent) : QObject(parent) {}

PellamAppMenuIconLoader::~PellamAppMenuIconLoader()
{
    {
        // The flag changes under the mutex so that the worker cannot miss it between testing its
        // condition and going to sleep. Queued files are dropped, but an image already being made
        // is finished before join() returns.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_tasks.clear();
    }
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

QByteArray PellamAppMenuIconLoader::ReferenceData(const CFileSpec& file)
{
    // deliver() compares these raw bytes with an item's represented object, so whoever fills the
    // menu has to store the same form.
    return QByteArray(reinterpret_cast<const char*>(static_cast<const FSRef*>(&file)), sizeof(FSRef));
}

void PellamAppMenuIconLoader::addFileSpec(const CFileSpec& file, QAction* item)
{
    const quint64 id = m_nextId++;
    m_items[id] = item;
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back({id, file});
        // The thread starts with the first request, so a loader that is never used costs none.
        if (!m_worker.joinable())
            m_worker = std::thread([this] { run(); });
    }
    m_wake.notify_one();
}

void PellamAppMenuIconLoader::run()
{
    for (;;) {
        Task task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            if (m_stopping)
                return;
            task = m_tasks.front();
            m_tasks.pop_front();
        }
        // The cache takes its own lock; only the image crosses back.
        const QImage image = ApplicationIcon16(task.file);
        // The worker does not wait for delivery; if it did, the destructor's join() on the main
        // thread could block forever. The QPointer covers a delivery that arrives after the loader
        // is gone.
        Foundation::PerformOnMainThread(
            [self = QPointer<PellamAppMenuIconLoader>(this), id = task.id, file = task.file, image] {
                if (self)
                    self->deliver(id, file, image);
            },
            false);
    }
}

void PellamAppMenuIconLoader::deliver(quint64 id, const CFileSpec& file, const QImage& image)
{
    const auto found = m_items.find(id);
    if (found == m_items.end())
        return;
    const QPointer<QAction> item = found->second;
    // The entry goes whatever the outcome, so requests with a vanished item or a null image do not
    // pile up.
    m_items.erase(found);
    if (!item || image.isNull())
        return;
    // The item may stand for another application by now.
    if (auto* menuItem = qobject_cast<AppKit::MenuItem*>(item.data());
        menuItem && menuItem->representedObject().toByteArray() != ReferenceData(file))
        return;
    item->setIcon(QIcon(QPixmap::fromImage(image)));
    emit iconSet(item);
}

#include "moc_PellamAppMenuIconLoader.cpp"
