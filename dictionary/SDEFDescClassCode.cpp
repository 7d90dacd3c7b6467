// The class code of an Apple-event descriptor, as the object explorer needs it: the class an
// object specifier asks for, or for a property specifier the type of that property.

#include "dictionary/SDEFEntries.h"

#include "MacToolboxLib/CAEDesc.h"

FourCharCode SDEFDictionary::GetDescClassCode(const AEDesc& descriptor)
{
    const CAEDescReader reader(descriptor);
    if (!reader.HasData() || reader.GetType() == FOUR_CHAR_CODE("null")) {
        if (ClassEntry* application = GetApplicationClass())
            return application->mAECode;
    }
    if (reader.GetType() == FOUR_CHAR_CODE("type")) {
        try {
            return reader.GetTypeType();
        } catch (long) {
            return reader.GetType();
        }
    }
    if (reader.GetType() != FOUR_CHAR_CODE("obj "))
        return reader.GetType();
    try {
        CAEDesc record;
        reader.CoerceTo(FOUR_CHAR_CODE("reco"), record);
        CAEDesc want;
        record.GetProperty(FOUR_CHAR_CODE("want"), want, FOUR_CHAR_CODE("type"));
        const FourCharCode wanted = want.GetTypeType();
        if (wanted != FOUR_CHAR_CODE("prop"))
            return wanted;
        CAEDesc selector;
        record.GetProperty(FOUR_CHAR_CODE("seld"), selector, FOUR_CHAR_CODE("type"));
        const FourCharCode propertyCode = selector.GetTypeType();
        CAEDesc from;
        record.GetProperty(FOUR_CHAR_CODE("from"), from);
        FourCharCode containerClass = FOUR_CHAR_CODE("capp");
        switch (from.GetType()) {
        case FOUR_CHAR_CODE("null"):
        case FOUR_CHAR_CODE("capp"):
        case FOUR_CHAR_CODE("psn "):
        case FOUR_CHAR_CODE("sign"):
            break;
        default:
            containerClass = GetDescClassCode(from);
        }
        ClassEntry* container = FindClassByCode(containerClass);
        if (container == nullptr)
            return FOUR_CHAR_CODE("obj ");
        const auto& properties = container->GetAllProperties();
        auto found = properties.find(propertyCode);
        if (found == properties.end() || found->second->GetTypeEntries().empty())
            return FOUR_CHAR_CODE("obj ");
        const std::set<FourCharCode>& codes = found->second->GetTypeCodes();
        if (codes.empty() || codes.count(FOUR_CHAR_CODE("obj ")) != 0)
            return FOUR_CHAR_CODE("obj ");
        return *codes.begin();
    } catch (long) {
        return reader.GetType();
    }
}
