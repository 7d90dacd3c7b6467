#pragma once
// Tells when a program on the display has begun a drag. A drag takes the display's
// drag-and-drop selection ("XdndSelection") when it starts, so the watch takes that selection
// for a window of its own first: once another client owns it, the drag is under way. A journey
// that let go of the button before that would race the program's start of the drag.
#include <cstdint>
#include <string>

struct xcb_connection_t;

namespace journey {

class DragWatch {
public:
    // Connects to the display (":N").
    explicit DragWatch(const std::string& display);
    ~DragWatch();
    DragWatch(const DragWatch&) = delete;
    DragWatch& operator=(const DragWatch&) = delete;

    // Takes the selection; call before the button goes down. False when the display could not
    // be reached.
    bool Arm();
    // Whether a drag has taken the selection since Arm.
    bool DragStarted() const;

private:
    xcb_connection_t* mConnection = nullptr;
    uint32_t mWindow = 0;
    uint32_t mSelection = 0;
};

}  // namespace journey
