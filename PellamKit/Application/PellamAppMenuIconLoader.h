#pragma once
// Loads the 16-pixel icons of application menu items off the main thread. One worker thread
// takes the files in the order they were asked for and makes their images through the icon
// cache; each image is set on its menu item back on the main thread, and only when the item
// still stands for that file (a menu refilled in the meantime keeps what it shows now). The
// main thread never waits for an icon. The worker ends with the loader.

#include "MacToolboxLib/CFileSpec.h"

#include <QImage>
#include <QObject>
#include <QPointer>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

class QAction;

class PellamAppMenuIconLoader : public QObject {
    Q_OBJECT
public:
    explicit PellamAppMenuIconLoader(QObject* parent = nullptr);
    ~PellamAppMenuIconLoader() override;

    // Main thread: loads the file's icon and sets it on `item` when it arrives.
    void addFileSpec(const CFileSpec& file, QAction* item);

    // The bytes of a file reference as a menu item carries them.
    static QByteArray ReferenceData(const CFileSpec& file);

signals:
    // Main thread, after the icon of `item` was set.
    void iconSet(QAction* item);

private:
    struct Task {
        quint64 id = 0;
        CFileSpec file;
    };
    void run();
    void deliver(quint64 id, const CFileSpec& file, const QImage& image);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_tasks;
    bool m_stopping = false;
    std::thread m_worker;
    // Main thread only: the items waiting for their icons.
    std::map<quint64, QPointer<QAction>> m_items;
    quint64 m_nextId = 1;
};
