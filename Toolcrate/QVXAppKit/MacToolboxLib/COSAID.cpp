// The owning script ID: whatever ID it holds it disposes of when it is freed, replaced or
// destroyed. Every operation that empties it goes through the virtual Free().

#include "MacToolboxLib/COSAID.h"

COSAID::COSAID(ComponentInstance component, const AEDesc* value)
{
    mComponent = component;
    Set(value);
}

COSAID::~COSAID()
{
    Free();
}

void COSAID::SetOSAID(ComponentInstance component, OSAID script)
{
    if (component == mComponent && script == mScript)
        return;
    Free();
    mComponent = component;
    mScript = script;
}

void COSAID::SetComponent(ComponentInstance component)
{
    Free();
    mComponent = component;
}

void COSAID::Free()
{
    if (mScript == kOSANullScript)
        return;
    OSADispose(mComponent, mScript);
    mScript = kOSANullScript;
}

void COSAID::Aquire(COSAID& other)
{
    if (&other == this)
        return;
    Free();
    mComponent = other.mComponent;
    mScript = other.mScript;
    other.mComponent = nullptr;
    other.mScript = kOSANullScript;
}

void COSAID::Aquire(const COSAIDReader& reader)
{
    // A reader of the ID held here hands over nothing new; freeing first would dispose of it.
    if (reader.GetComponent() == mComponent && reader.GetOSAID() == mScript)
        return;
    Free();
    mComponent = reader.GetComponent();
    mScript = reader.GetOSAID();
}

void COSAID::Aquire(OSAID script)
{
    if (script == mScript)
        return;
    Free();
    mScript = script;
}

void COSAID::Copy(const COSAID& other)
{
    Copy(other.mScript);
}

void COSAID::Copy(OSAID script)
{
    // The copy is made before the held ID goes, so copying the held ID itself is safe.
    OSAID copy = kOSANullScript;
    if (script != kOSANullScript)
        FailOSErr(OSACopyID(mComponent, script, &copy));
    Free();
    mScript = copy;
}

void COSAID::Set(const AEDesc* value)
{
    Free();
    if (value == nullptr || value->descriptorType == typeNull)
        return;
    // A value without data bytes (an empty text) is a value all the same: "" is no missing
    // value. One the component makes nothing of leaves the ID empty, as 'null' does.
    const OSAError status = OSACoerceFromDesc(mComponent, value, kOSAModeNull, &mScript);
    if (status != noErr && value->dataHandle == nullptr) {
        mScript = kOSANullScript;
        return;
    }
    FailOSErr(status);
}
