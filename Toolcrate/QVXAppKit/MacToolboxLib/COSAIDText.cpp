// Script IDs as text: the display form of a value and the source of a script.

#include "MacToolboxLib/COSAID.h"
#include "MacToolboxLib/ToolboxCodes.h"

using namespace ToolboxCodes;

void COSAIDReader::Display(AEDesc* text, DescType type, long mode) const
{
    if (text == nullptr)
        throw long(paramErr);
    OSAError status = OSADisplay(mComponent, mScript, type, SInt32(mode), text);
    // Styled text that cannot be produced is retried as plain text, so a caller asking for
    // typeStyledText may receive typeChar. The retry uses kOSAModeNull, not the caller's mode.
    // Other types get no second try.
    if (status == errAECoercionFail && type == typeStyledText)
        status = OSADisplay(mComponent, mScript, typeChar, kOSAModeNull, text);
    FailOSErr(status);
}

void COSAIDReader::Display(CAEDesc& text, DescType type, long mode) const
{
    text.Free();
    Display(static_cast<AEDesc*>(&text), type, mode);
}

// The component chooses the text type here, and GetString turns it into UTF-16. The call goes
// directly to OSADisplay, without the styled-text retry above.
void COSAIDReader::Display(std::u16string& text, long mode) const
{
    CAEDesc shown;
    FailOSErr(OSADisplay(mComponent, mScript, typeBestType, SInt32(mode), &shown));
    shown.GetString(text);
}

void COSAIDReader::Display(std::string& text, long mode) const
{
    CAEDesc shown;
    FailOSErr(OSADisplay(mComponent, mScript, typeChar, SInt32(mode), &shown));
    shown.GetString(text);
}

void COSAIDReader::Display(QString& text, long mode) const
{
    CAEDesc shown;
    FailOSErr(OSADisplay(mComponent, mScript, typeUnicodeText, SInt32(mode), &shown));
    shown.GetString(text);
}

// Filled through a local, so text changes only on success.
void COSAIDReader::Display(OSAAttributedString& text, long mode) const
{
    OSAAttributedString shown;
    FailOSErr(OSACopyDisplayString(mComponent, mScript, SInt32(mode), &shown));
    text = std::move(shown);
}

void COSAIDReader::GetSource(AEDesc* source, DescType type) const
{
    if (source == nullptr)
        throw long(paramErr);
    // typeBestType is asked for as styled text, which also makes it eligible for the plain-text
    // retry below.
    const DescType asked = type == typeBestType ? typeStyledText : type;
    OSAError status = OSAGetSource(mComponent, mScript, asked, source);
    // An ID the component keeps no source for as a script (-1751) shows its display form.
    if (status == errOSAInvalidID)
        status = OSADisplay(mComponent, mScript, typeChar, kOSAModeNull, source);
    // This tests whichever call ran last, the source request or the display fallback. Only a
    // styled request is repeated as typeChar; for another type the coercion error is final.
    if (status == errAECoercionFail) {
        if (asked != typeStyledText)
            throw long(errAECoercionFail);
        status = OSAGetSource(mComponent, mScript, typeChar, source);
    }
    FailOSErr(status);
}

void COSAIDReader::GetSource(CAEDesc& source, DescType type) const
{
    source.Free();
    GetSource(static_cast<AEDesc*>(&source), type);
}

// Goes through the descriptor overload, so an ID without source still yields its display form.
void COSAIDReader::GetSource(std::u16string& source) const
{
    CAEDesc text;
    GetSource(text, typeUnicodeText);
    text.GetString(source);
}

void COSAIDReader::GetSource(std::string& source) const
{
    CAEDesc text;
    GetSource(text, typeChar);
    text.GetString(source);
}

void COSAIDReader::GetSource(QString& source) const
{
    CAEDesc text;
    GetSource(text, typeUnicodeText);
    text.GetString(source);
}

// Asks the component directly, so none of the fallbacks of the descriptor overload apply: an ID
// without source is an error here.
void COSAIDReader::GetSource(OSAAttributedString& source, long mode) const
{
    OSAAttributedString text;
    FailOSErr(OSACopySourceString(mComponent, mScript, SInt32(mode), &text));
    source = std::move(text);
}
