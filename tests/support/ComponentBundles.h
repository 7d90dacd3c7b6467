#pragma once

namespace testsupport {

// Puts the AppleScript component (system domain) and the program's debugging component (user
// domain) into the scratch platform's component folders, as an installed system has them.
// A bundle already in place is left as it is.
void InstallComponentBundles();

// Puts the applet skeleton (the shell inside every saved applet, from which bundle applets are
// made) into the scratch platform root, as an installed system has it. One already in place
// is left as it is.
void InstallAppletSkeleton();

}  // namespace testsupport
