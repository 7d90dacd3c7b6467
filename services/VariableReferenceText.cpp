#include "services/VariableReferenceText.h"

#include "MacToolboxLib/CAEDesc.h"
#include "MacToolboxLib/COSAID.h"

#include "AppleEvents/AEObjects.h"

#include <QStringList>

namespace {

constexpr DescType kUserPropertyForm = FOUR_CHAR_CODE("usrp");
constexpr DescType kMeProperty = FOUR_CHAR_CODE("me  ");
constexpr DescType kUserFieldsKeyword = FOUR_CHAR_CODE("usrf");
constexpr DescType kAnyItem = FOUR_CHAR_CODE("cobj");

// The label of the one field of `record` as the component writes a record: "{label:0}".
QString RecordLabel(ComponentInstance component, const CAEDesc& record)
{
    QString text;
    COSAID value(component, &record);
    value.Display(text, kOSAModeNull);
    const QString tail = QStringLiteral(":0}");
    if (!text.startsWith(QLatin1Char('{')) || !text.endsWith(tail) || text.size() <= 1 + tail.size())
        return {};
    return text.mid(1, text.size() - 1 - tail.size());
}

CAEDesc RecordOfOneField()
{
    CAEDesc record;
    ::FailOSErr(AECreateList(nullptr, 0, true, &record));
    return record;
}

}  // namespace

QString UserNameInSource(ComponentInstance component, const QString& name)
{
    CAEDesc fields;
    ::FailOSErr(AECreateList(nullptr, 0, false, &fields));
    const std::u16string text = name.toStdU16String();
    ::FailOSErr(AEPutPtr(&fields, 0, typeUnicodeText, text.data(), Size(text.size() * sizeof(char16_t))));
    const SInt32 zero = 0;
    ::FailOSErr(AEPutPtr(&fields, 0, typeSInt32, &zero, sizeof zero));
    CAEDesc record = RecordOfOneField();
    ::FailOSErr(AEPutParamDesc(&record, kUserFieldsKeyword, &fields));
    return RecordLabel(component, record);
}

namespace {

// A property the language knows by its code (name, class, «class abcd»).
QString PropertyInSource(ComponentInstance component, DescType code)
{
    if (code == kMeProperty)
        return QStringLiteral("me");
    CAEDesc record = RecordOfOneField();
    const SInt32 zero = 0;
    ::FailOSErr(AEPutParamPtr(&record, code, typeSInt32, &zero, sizeof zero));
    return RecordLabel(component, record);
}

bool KeyOf(const AEDesc& specifier, AEKeyword key, DescType type, void* out, Size size)
{
    return AEGetKeyPtr(&specifier, key, type, nullptr, out, size, nullptr) == noErr;
}

}  // namespace

QString VariableReferenceText(ComponentInstance component, const AEDesc& reference)
{
    QStringList steps;
    CAEDesc step;
    ::FailOSErr(AEDuplicateDesc(&reference, &step));
    // Outermost first: the value named, then each container out to the script.
    for (int depth = 0; depth < 1000; ++depth) {
        if (step.descriptorType == typeNull)
            return steps.isEmpty() ? QString() : steps.join(QStringLiteral(" of "));
        if (step.descriptorType != typeObjectSpecifier)
            return {};  // rooted in an application or in a value: not the script's own
        DescType wanted = 0;
        DescType form = 0;
        if (!KeyOf(step, keyAEDesiredClass, typeType, &wanted, sizeof wanted)
            || !KeyOf(step, keyAEKeyForm, typeEnumerated, &form, sizeof form))
            return {};
        CAEDesc key;
        ::FailOSErr(AEGetKeyDesc(&step, keyAEKeyData, typeWildCard, &key));
        QString text;
        if (form == kUserPropertyForm) {
            QString name;
            key.GetString(name);
            text = UserNameInSource(component, name);
        } else if (form == formPropertyID) {
            DescType code = 0;
            if (!KeyOf(step, keyAEKeyData, typeType, &code, sizeof code))
                return {};
            text = PropertyInSource(component, code);
        } else if (form == formAbsolutePosition && wanted == kAnyItem && key.descriptorType == typeSInt32) {
            text = QStringLiteral("item %1").arg(key.GetLong());
        } else {
            return {};
        }
        if (text.isEmpty())
            return {};
        steps << text;
        CAEDesc container;
        ::FailOSErr(AEGetKeyDesc(&step, keyAEContainer, typeWildCard, &container));
        step = std::move(container);
    }
    return {};
}
