#pragma once
// The program's main thread, recorded once at start-up. Recording it also routes the Apple
// events that arrive from other processes (and their queued replies) to its event loop.

class QThread;

// Records the calling thread as the main thread and installs the main-thread dispatcher of
// the Apple-event layer (work is queued to the application's event loop).
void SetMainThread();

// The recorded main thread; null before SetMainThread. Whether the calling thread is the main
// thread is Foundation::IsMainThread's to answer.
QThread* GetMainThread();
