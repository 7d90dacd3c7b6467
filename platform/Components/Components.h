#pragma once
// The Component Manager: finds, registers and opens components, and dispatches calls to the
// open instances.
//
// A component is a bundle "Name.component/Contents/{Info.plist, MacOS/<executable>.so}"
// (see ComponentInterface.h for what the bundle and its code hold). Bundles are found in the
// Components folders of the user, local and system domains (Files/Folders.h,
// kComponentsFolderType), in that order and within a folder by name. The folders are looked
// at again, when the bundles in them have changed, whenever an enumeration starts
// (FindNextComponent from null, CountComponents, GetComponentListModSeed,
// OpenADefaultComponent, RegisterComponentFileRef): a bundle copied into a folder is found
// without further ado, one removed is unregistered. A bundle's code is loaded with dlopen
// when the first instance of the component is opened and stays loaded.
//
// The registration list has four parts, enumerated in this order: components registered
// without registerComponentAfterExisting (the newest first), the components built into the
// program (the generic scripting component), the components found in the folders, then
// those registered with registerComponentAfterExisting (in registration order). Every change
// of the list changes the modification seed.
//
// Component and ComponentInstance values are opaque tokens, never reused: a stale one is
// answered with a status (invalidComponentID, badComponentInstance), never followed.
// Every call may be made from any thread; none holds a lock while the component's own code
// runs, so a component may open other components from within its calls.

#include "CarbonCore/MacErrors.h"
#include "CarbonCore/MacTypes.h"
#include "Files/FSRef.h"

#include <array>

struct ComponentRecord;
struct ComponentInstanceRecord;
using Component = ComponentRecord*;
using ComponentInstance = ComponentInstanceRecord*;
using ComponentResult = SInt32;

// What a component is, and what FindNextComponent looks for. In a search, 0 in the type,
// subtype or manufacturer matches anything, and only the flag bits set in
// componentFlagsMask must equal those of componentFlags.
struct ComponentDescription {
    OSType componentType = 0;
    OSType componentSubType = 0;
    OSType componentManufacturer = 0;
    UInt32 componentFlags = 0;
    UInt32 componentFlagsMask = 0;
};

// Flags of RegisterComponentFileRef.
enum : SInt16 {
    registerComponentGlobal = 1,          // accepted; every registration is process-wide
    registerComponentNoDuplicates = 2,    // refuse when a component of the same type,
                                          // subtype and manufacturer is registered
    registerComponentAfterExisting = 4,   // enumerate after every existing registration
};

// The parameter block of CallComponentDispatch: flags, the size in bytes of the parameters
// (4 for each, whatever its real width), the selector, then the parameters in reverse order
// followed by the component instance. Every slot is wide enough for a pointer.
constexpr int kMaxComponentParameters = 16;
struct ComponentParameters {
    UInt8 flags = 0;
    UInt8 paramSize = 0;
    SInt16 what = 0;
    std::array<long, kMaxComponentParameters + 1> params{};
};

// Enumeration: the next registered component after aComponent (null starts at the first)
// that matches the description; null after the last. A null description matches all.
Component FindNextComponent(Component aComponent, const ComponentDescription* looking);

// How many registered components match (a null description counts all).
long CountComponents(const ComponentDescription* looking);

// The description, name and information text of a registered component. Any out pointer
// may be null; the handles, when given, must be valid handles and are resized to hold the
// name and the information as Pascal strings (system text encoding), the icon handle is
// emptied. invalidComponentID for a component that is not registered.
OSErr GetComponentInfo(Component aComponent, ComponentDescription* cd, Handle componentName,
                       Handle componentInfo, Handle componentIcon);

// Changes whenever the registration list changes (never -1).
long GetComponentListModSeed();

// Registers the component bundle at ref (flags above). A bundle that is already registered
// keeps its registration and is given back. paramErr for a null reference, fnfErr when the
// item is gone, componentDontRegister when the bundle's Info.plist names no component or
// registerComponentNoDuplicates refuses it. outComponent (may be null) receives the component.
OSErr RegisterComponentFileRef(const FSRef* ref, SInt16 global, Component* outComponent = nullptr);

// Removes a registration; a bundle found in a Components folder stays unregistered until it
// is registered again. validInstancesExist while instances are open, invalidComponentID for
// a component that is not registered.
OSErr UnregisterComponent(Component aComponent);

// Opening and closing instances. OpenAComponent loads the component's code when needed:
// componentDllLoadErr when the code can't be loaded, componentDllEntryNotFoundErr when it has
// no entry point or one of another interface version, or the status the component's open
// gives. OpenADefaultComponent opens the first registered component of the type and subtype
// (0 = any) that opens; errOSACantOpenComponent when none does. The forms without "A" give
// null on failure.
OSErr OpenAComponent(Component aComponent, ComponentInstance* ci);
ComponentInstance OpenComponent(Component aComponent);
OSErr OpenADefaultComponent(OSType componentType, OSType componentSubType, ComponentInstance* ci);
ComponentInstance OpenDefaultComponent(OSType componentType, OSType componentSubType);
// badComponentInstance for an instance that is not open (hence the 32-bit status).
OSStatus CloseComponent(ComponentInstance aComponentInstance);

// The registered component of an instance; null when the instance is not open.
Component GetComponentFromInstance(ComponentInstance aComponentInstance);

// The component's version: what its code answers, else the "ComponentVersion" of its
// Info.plist. A component that has neither, and an instance that is not open, give
// badComponentInstance (0x80008001).
ComponentResult GetComponentVersion(ComponentInstance aComponentInstance);

// Private selectors: the parameter block goes to the component as it stands. paramErr for a
// null block or one with more than kMaxComponentParameters parameters, badComponentInstance
// when the instance (after the parameters) is not open, badComponentSelector (0x80008002)
// for a selector the component does not know.
ComponentResult CallComponentDispatch(ComponentParameters* params);

// Builds the parameter block for a private selector and dispatches it: the arguments in call
// order, each converted to a pointer-wide slot.
template <typename... Args>
ComponentResult CallComponentSelector(ComponentInstance ci, SInt16 selector, Args... args)
{
    static_assert(sizeof...(Args) <= kMaxComponentParameters);
    ComponentParameters block;
    block.paramSize = UInt8(4 * sizeof...(Args));
    block.what = selector;
    const long values[] = {0, (long)(args)...};
    for (std::size_t i = 0; i < sizeof...(Args); ++i)
        block.params[i] = values[sizeof...(Args) - i];
    block.params[sizeof...(Args)] = reinterpret_cast<long>(ci);
    return CallComponentDispatch(&block);
}
