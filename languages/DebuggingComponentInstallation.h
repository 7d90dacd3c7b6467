#pragma once
// Installing the debugging component. The application carries a copy of "Traceleaf 4.5.component"
// among its bundle's resources; before anything at start-up uses a scripting component, a copy
// of the same CFBundleVersion must be installed where the Component Manager finds it: in the
// user's Components folder, or in the local one. When the first installed copy found (user
// folder first) has another version, or there is none, the bundle copy is copied into the
// user's Components folder, replacing an older one there. Versions are compared as strings for
// equality, so a newer installed copy is replaced too.
//
// Called once at start-up, before the component scan. It never reports a failure: a missing or
// stale installation is caught by the component scan, which registers the bundle copy itself.
// The new copy is made under a temporary name and only then put in place of the old one, so an
// interrupted copy never leaves a broken component where the old one was.
void InstallDebuggingComponent();
