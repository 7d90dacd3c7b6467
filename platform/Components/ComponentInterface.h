#pragma once
// What a component bundle holds and what its code implements.
//
// The bundle:
//
//     Name.component/Contents/Info.plist
//     Name.component/Contents/MacOS/<CFBundleExecutable>      a shared library (.so)
//
// Info.plist keys (strings of four characters are Mac OS Roman codes, "osa "):
//
//     CFBundleExecutable      the file name of the library in Contents/MacOS (required)
//     ComponentType           four-character code (required)
//     ComponentSubtype        four-character code (required)
//     ComponentManufacturer   four-character code (required)
//     ComponentFlags          integer, or a string such as "0x0126" (default 0); for
//                             scripting components the capability bits of OSA/OSA.h
//     ComponentVersion        integer, or a string such as "0x04500001"; answered by
//                             GetComponentVersion when the code does not answer itself
//     ComponentName           the name GetComponentInfo reports (default: the bundle's
//                             name without ".component")
//     ComponentInfo           a line of information text (optional)
//
// The library exports one C function, found with dlsym when the first instance is opened:
//
//     extern "C" const ComponentEntryTable* TraceleafComponentEntry(void);
//
// Its table's `open` makes one implementation object per open instance; the Component
// Manager deletes that object when the instance is closed and its last running call has
// returned. Every call of an instance may come on any thread; the host serialises its calls
// into scripting components with its own lock, but a component must not assume one thread.
//
// A component library carries its own copy of the platform libraries it links (link them
// statically, see traceleaf_component_bundle in ComponentBundle.cmake). Values cross between
// host and component as descriptors, handles and plain C++ values, which either side may
// dispose of. Process-wide tables of the platform (installed coercion handlers, event
// handler tables) are the component's own copy; whatever the component must do in the
// host's name (send an event, let the host breathe) goes through the procedures the host
// installs on the instance; components it opens itself it opens through the host's
// Component Manager (ComponentHostServices below).

#include "CarbonCore/MacErrors.h"
#include "Components/Components.h"

#include <memory>

// The version of this interface; a library built against another version is not opened.
constexpr UInt32 kComponentInterfaceVersion = 1;

// One open instance of a component, as its code implements it. Every call a component
// does not implement answers badComponentSelector.
class ComponentImplementation {
public:
    virtual ~ComponentImplementation() = default;

    // The calling interface the object implements beyond this one: 0 for none, or the
    // component type whose interface class it derives from ('osa ': OSAComponentImplementation).
    virtual OSType InterfaceKind() const { return 0; }

    // The component's version. badComponentSelector lets the Component Manager answer the
    // Info.plist's "ComponentVersion".
    virtual ComponentResult Version() { return badComponentSelector; }

    // A private selector. The block is as CallComponentDispatch received it; read the
    // arguments with ComponentParameterAt.
    virtual ComponentResult Dispatch(const ComponentParameters& params)
    {
        (void)params;
        return badComponentSelector;
    }
};

// The number of parameters in a block, and parameter `index` in call order (0 = first).
inline int ComponentParameterCount(const ComponentParameters& params) { return params.paramSize / 4; }
inline long ComponentParameterAt(const ComponentParameters& params, int index)
{
    const int count = ComponentParameterCount(params);
    return (index >= 0 && index < count) ? params.params[count - 1 - index] : 0;
}

// The host's Component Manager. A component that itself opens components or makes OSA calls
// on instances (the debugging component opens a plain AppleScript instance and hands it to
// the host) links platform_Components and puts Components::AttachToHost in its entry
// table: the host calls it once, right after loading the library, and from then on the
// Component Manager calls of the library's copy (and the OSA calls built on them) reach the
// host's registry, so instances and components mean the same on both sides.
struct ComponentHostServices {
    UInt32 interfaceVersion;  // kComponentInterfaceVersion
    Component (*findNextComponent)(Component, const ComponentDescription*);
    long (*countComponents)(const ComponentDescription*);
    OSErr (*getComponentInfo)(Component, ComponentDescription*, Handle, Handle, Handle);
    long (*getComponentListModSeed)();
    OSErr (*registerComponentFileRef)(const FSRef*, SInt16, Component*);
    OSErr (*unregisterComponent)(Component);
    OSErr (*openAComponent)(Component, ComponentInstance*);
    OSErr (*openADefaultComponent)(OSType, OSType, ComponentInstance*);
    OSStatus (*closeComponent)(ComponentInstance);
    Component (*getComponentFromInstance)(ComponentInstance);
    ComponentResult (*getComponentVersion)(ComponentInstance);
    ComponentResult (*callComponentDispatch)(ComponentParameters*);
    std::shared_ptr<ComponentImplementation> (*implementationOf)(ComponentInstance);
    bool (*descriptionOf)(ComponentInstance, ComponentDescription&);
};

struct ComponentEntryTable {
    UInt32 interfaceVersion;  // kComponentInterfaceVersion
    // Opens one instance. `self` is the instance the host hands out (a component may keep it
    // to tell its instances apart); `registered` is the description the bundle registered
    // with, so one library can serve several bundles. On failure: null, with *status set.
    ComponentImplementation* (*open)(ComponentInstance self, const ComponentDescription* registered,
                                     OSErr* status);
    // Optional (may be null): given the host's Component Manager once, after loading.
    void (*attachToHost)(const ComponentHostServices* host) = nullptr;
};

#define TRACELEAF_COMPONENT_ENTRY_NAME "TraceleafComponentEntry"
// Put before the definition of the entry function so that it stays visible when the library
// is built with hidden symbols.
#define TRACELEAF_COMPONENT_EXPORT extern "C" __attribute__((visibility("default")))
using ComponentEntryFunction = const ComponentEntryTable* (*)();

namespace Components {
// This copy of the Component Manager as a table for components (given to attachToHost).
const ComponentHostServices& OwnServices();
// Makes this copy of the Component Manager forward every call to the host's. Inside the host
// itself (the table is its own) nothing changes.
void AttachToHost(const ComponentHostServices* host);

// Components built into the host program itself (the generic scripting component) register
// their open function directly; they have no bundle and are enumerated before the folders'.
Component RegisterBuiltInComponent(const ComponentDescription& description, const char* name,
                                   const char* info, long version,
                                   ComponentImplementation* (*open)(ComponentInstance,
                                                                    const ComponentDescription*,
                                                                    OSErr*));
}  // namespace Components
