#include "services/SelfAddressing.h"

#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/TCLString.h"

#include "CarbonCore/FourCharCode.h"
#include "Foundation/Bundle.h"

namespace {

TCLString MainBundleIdentifier()
{
    const auto bundle = Foundation::Bundle::MainBundle();
    if (!bundle)
        return {};
    return ToTCLString(bundle->Identifier());
}

}  // namespace

const ProcessSerialNumber& GetCurrentPSN()
{
    static const ProcessSerialNumber sCurrent{0, kCurrentProcess};
    return sCurrent;
}

OSType GetApplicationSignature()
{
    return FOUR_CHAR_CODE("daDU");
}

bool IsAddressedToSelf(const AEDesc& address)
{
    try {
        const CAEDescReader reader(address);
        switch (address.descriptorType) {
        case typeNull:
            return true;
        case typeProcessSerialNumber: {
            const ProcessSerialNumber psn = reader.GetPSN();
            Boolean same = false;
            return SameProcess(&psn, &GetCurrentPSN(), &same) == noErr && same;
        }
        case typeApplSignature:
            return reader.GetSignature() == GetApplicationSignature();
        case typeApplicationBundleID: {
            TCLString identifier;
            reader.GetString(identifier);
            return identifier == MainBundleIdentifier();
        }
        default:
            return false;
        }
    } catch (...) {
        return false;
    }
}
