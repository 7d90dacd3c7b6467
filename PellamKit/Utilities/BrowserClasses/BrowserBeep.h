#pragma once
// The outline's beep: through the application object when there is one (it counts beeps),
// else the desktop's.
void BrowserBeep();
