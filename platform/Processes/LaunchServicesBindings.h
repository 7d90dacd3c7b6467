#pragma once
// The user's own Launch Services bindings: which application opens documents of a file type
// or extension, chosen by the user (or by a program on the user's behalf) over what the
// applications' Info.plist claims. LSGetApplicationForInfo consults them before the claims.
//
// They live in the per-user property list
// `$XDG_CONFIG_HOME/traceleaf/LaunchServicesBindings.plist` (`~/.config` when the variable is
// unset): an array of dictionaries {"type": integer (file type, 0 for any), "creator":
// integer (0 for any), "extension": string (absent for none), "roles": integer (role mask),
// "application": string (path of the application bundle)}. These bindings belong to this
// platform alone; the desktop's own defaults (xdg-mime) are neither read nor written.
//
// A file that is no such list reads as no bindings, and is never overwritten: a change on it
// fails with coreFoundationUnknownErr. Entries that are not dictionaries, or lack a usable
// type or extension or application, are skipped and kept as they are.
//
// Programs make bindings through the function _LSSetWeakBindingForType, which the small
// framework "ApplicationServices.framework" in the platform's Frameworks folder exports; they
// look it up by name at run time (LSSetWeakBindingForTypeFunction).

#include "CarbonCore/MacTypes.h"
#include "Files/Files.h"
#include "Processes/LaunchServices.h"

#include <QString>

// Binds documents of the file type (0: none) or the extension (null: none) with the creator
// (0: any) in the roles to the application: a binding of the same type, creator and
// extension is replaced. paramErr without a type and an extension or without an
// application; fnfErr when the reference names no application bundle.
using LSSetWeakBindingForTypeFunction = OSStatus (*)(OSType inType, OSType inCreator, const QString& inExtension,
                                                     LSRolesMask inRoleMask, const FSRef* inAppRef);
inline constexpr const char* kLSSetWeakBindingForTypeName = "_LSSetWeakBindingForType";

namespace Processes {

// What the framework's function does.
OSStatus SetWeakBinding(OSType type, OSType creator, const QString& extension, LSRolesMask roles,
                        const FSRef* application);

// The application bound to the type or extension (and creator) in one of the roles; empty
// when no binding applies or its application is gone.
QString BoundApplication(OSType type, OSType creator, const QString& extension, LSRolesMask roles);

// The path of the user's file.
QString BindingsPath();

}  // namespace Processes
