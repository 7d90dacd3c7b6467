#include "services/ScriptProperties.h"

#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/FailOSErr.h"

#include <string>

namespace {

// Pascal strings hold at most 255 bytes; the name between bars needs two more.
constexpr unsigned char kLongestBarredName = 253;

bool IsComponentsOwnName(const unsigned char* name)
{
    return name[0] > 2 && name[1] == '_' && name[2] == '&';
}

}  // namespace

void CopyScriptProperties(const COSAIDReader& destination, const COSAIDReader& source, long modeFlags)
{
    const ComponentInstance sourceComponent = source.GetComponent();
    CAEDesc names;
    FailOSErr(OSAGetPropertyNames(sourceComponent, kOSAModeNull, source.GetOSAID(), &names));
    long count = 0;
    FailOSErr(AECountItems(&names, &count));
    COSAID value(destination.GetComponent());
    for (long index = count; index >= 1; --index) {
        CAEDesc name;
        AEKeyword keyword = 0;
        FailOSErr(AEGetNthDesc(&names, index, typeWildCard, &keyword, &name));
        unsigned char pascalName[256] = {0};
        name.GetStr255(pascalName);
        if (IsComponentsOwnName(pascalName))
            continue;

        OSAID got = kOSANullScript;
        OSAError status = OSAGetProperty(sourceComponent, kOSAModeNull, source.GetOSAID(), &name, &got);
        if (status == paramErr) {
            if (pascalName[0] > kLongestBarredName)
                throw long(paramErr);
            std::string barred = "|";
            barred.append(reinterpret_cast<const char*>(pascalName + 1), pascalName[0]);
            barred += '|';
            name.Free();
            name.Set(typeChar, barred.data(), Size(barred.size()));
            status = OSAGetProperty(sourceComponent, kOSAModeNull, source.GetOSAID(), &name, &got);
        }
        FailOSErr(status);
        value.Aquire(got);
        FailOSErr(OSASetProperty(destination.GetComponent(), SInt32(modeFlags), destination.GetOSAID(),
                                 &name, value.GetOSAID()));
        value.Free();
    }
}
