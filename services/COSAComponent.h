#pragma once
// COSAComponent: the holder of one open scripting-component instance. It closes the instance
// when it is destroyed only when it opened (owns) it; holders made from an instance someone
// else opened leave that instance open. CAppleScriptComponent is the holder of an instance of
// the AppleScript component ('ascr'); GetAppleScriptComponent gives the one the whole process
// shares.
//
// Failures are thrown as `long` carrying the status.

#include "Components/Components.h"
#include "OSA/OSA.h"

constexpr OSType kAppleScriptSubtype = 0x61736372;  // 'ascr'

class COSAComponent {
public:
    // Opens the generic scripting component ('scpt'), owned.
    COSAComponent();
    // Opens the default component of type 'osa ' and this subtype, owned; -1762 when none opens.
    explicit COSAComponent(OSType subtype);
    // Holds an instance someone else opened; it stays open when this holder goes.
    explicit COSAComponent(ComponentInstance instance);
    // Holds the other holder's instance without its ownership.
    COSAComponent(const COSAComponent& other);
    COSAComponent& operator=(const COSAComponent&) = delete;
    virtual ~COSAComponent();

    ComponentInstance GetComponent() const { return mComponent; }

    // The source range (start, end) of the instance's last error. Both keep their values when
    // the first call fails.
    void GetLastErrorRange(long& start, long& end) const;

    // The instance (may be null) and whether this holder closes it.
    ComponentInstance mComponent = nullptr;
    bool mOwnsComponent = false;
};

class CAppleScriptComponent : public COSAComponent {
public:
    CAppleScriptComponent() : COSAComponent(kAppleScriptSubtype) {}
};

// The process-wide AppleScript instance, opened on first use (under the scripting lock) and
// never closed. -1762 when no AppleScript component opens; the next call tries again.
CAppleScriptComponent& GetAppleScriptComponent();
