#pragma once
// The page-setup panel: paper size, orientation and margins of a print info, edited in Qt's
// page-setup dialog.
//
// It runs as a sheet on a window, or as an application-modal panel. Either way it edits a
// copy: the print info handed in is never touched while the panel is open, and the edits come
// back only when the user confirms with OK (return code 1); Cancel (0) gives back the print
// info as it was.
#include "AppKit/PrintInfo.h"

#include <functional>

class QWidget;

namespace AppKit {

class PageLayout {
public:
    using Completion = std::function<void(int returnCode, const PrintInfo& printInfo)>;

    // Shows the panel as a sheet on the top-level window of `window` (without a window: as a
    // modal panel) and returns. `didEnd` gets the return code and, on OK, the edited print
    // info; on Cancel, `printInfo` unchanged.
    static void beginSheet(const PrintInfo& printInfo, QWidget* window, Completion didEnd);

    // Runs the panel modally. On OK `printInfo` takes the edits and the answer is 1; on
    // Cancel it stays as it was and the answer is 0.
    static int runModal(PrintInfo& printInfo);
};

}  // namespace AppKit
