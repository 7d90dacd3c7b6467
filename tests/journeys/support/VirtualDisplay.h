#pragma once
// A virtual X display with a window manager, for journeys that depend on what only a real
// desktop does: which window is active, where the keyboard goes, a window manager's close.
//
// The X server is started with -displayfd, so it picks a free display itself (tests running
// side by side never race for one) and says which once it takes connections; the window
// manager (openbox) counts as ready once it has announced itself on the root window.
#include <QImage>

#include <string>
#include <sys/types.h>

namespace journey {

class VirtualDisplay {
public:
    VirtualDisplay() = default;
    // Ends the window manager and the X server.
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // The size of the screen the next Start makes (1280×1024 unless set).
    void SetScreenSize(int width, int height);
    // Starts both and waits (at most 30 s each) until they serve; false, with the reason in
    // `error`, when either does not.
    bool Start(std::string* error = nullptr);
    // ":N".
    const std::string& Name() const { return mName; }
    // What the screen shows now; a null image when it could not be read.
    QImage Picture() const;
    // Saves what the screen shows as a PNG picture; false when it could not.
    bool SavePicture(const std::string& path) const;

private:
    std::string mScreen = "1280x1024x24";
    pid_t mServer = 0;
    pid_t mWindowManager = 0;
    std::string mName;
};

}  // namespace journey
