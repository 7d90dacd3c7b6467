/*
 * Puts the built component where the platform looks for it and wraps the OSA calls in helpers that
 * take and give UTF-8 strings. The bundle has to be installed before an instance is opened, so the
 * suite set-up copies it and each test's SetUp then opens its own instance, which TearDown closes.
 * Script text passes through a UTF-16 descriptor on its way in, and results come back the same
 * way. Failures become text through the instance's last error, so that error must be read before
 * another call replaces it.
 */
#include "ComponentFixture.h"

#include "CarbonCore/TextEncodings.h"
#include "support/ScratchFolder.h"

#include <filesystem>

namespace ComponentTests {

namespace fs = std::filesystem;

void InstallComponentBundle()
{
    static bool installed = false;
    if (installed)
        return;
    const fs::path components = testsupport::ScratchRoot() / "platform-root/System/Library/Components";
    fs::create_directories(components);
    fs::copy(APPLESCRIPT_COMPONENT_BUNDLE, components / "AppleScript.component",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    installed = true;
}

std::u16string U16(const std::string& utf8)
{
    std::u16string text;
    CarbonCore::DecodeText(utf8, kTextEncodingUTF8, text);
    return text;
}

std::string U8(std::u16string_view text)
{
    std::string bytes;
    CarbonCore::EncodeText(text, kTextEncodingUTF8, bytes, CarbonCore::Unmappable::SubstituteLossByte);
    return bytes;
}

std::u16string TextOf(const AEDesc& desc)
{
    // The size is in bytes and a UTF-16 unit takes two, so 12 bytes make six units.
    std::u16string text(std::size_t(AEGetDescDataSize(&desc)) / 2, u'\0');
    if (!text.empty())
        AEGetDescData(&desc, text.data(), Size(text.size() * 2));
    return text;
}

std::string BytesOf(const AEDesc& desc)
{
    std::string bytes(std::size_t(AEGetDescDataSize(&desc)), '\0');
    if (!bytes.empty())
        AEGetDescData(&desc, bytes.data(), Size(bytes.size()));
    return bytes;
}

void MakeText(const std::string& text, AEDesc* desc)
{
    std::u16string u = U16(text);
    // A failed ASSERT leaves only this function; the caller goes on with the descriptor it passed.
    ASSERT_EQ(AECreateDesc(typeUnicodeText, u.data(), Size(u.size() * 2), desc), noErr);
}

void ComponentTest::SetUp()
{
    ci = OpenDefaultComponent(kOSAComponentType, FOUR_CHAR_CODE("ascr"));
    ASSERT_NE(ci, nullptr);
}

void ComponentTest::TearDown()
{
    if (ci)
        CloseComponent(ci);
}

OSAID ComponentTest::Compile(const std::string& source, SInt32 mode, OSAID into)
{
    Desc text;
    MakeText(source, &text);
    OSAID id = into;
    OSAError status = OSACompile(ci, &text, mode, &id);
    EXPECT_EQ(status, noErr) << Describe(status);
    return id;
}

std::string ComponentTest::Display(OSAID value, SInt32 mode)
{
    Desc text;
    OSAError status = OSADisplay(ci, value, typeUnicodeText, mode, &text);
    if (status != noErr)
        return "status " + std::to_string(status);
    return U8(TextOf(text.desc));
}

long ComponentTest::ErrorNumber()
{
    Desc number;
    SInt32 value = 0;
    // If the instance has no error number to give, value keeps its 0.
    if (OSAScriptError(ci, kOSAErrorNumber, typeSInt32, &number) == noErr)
        AEGetDescData(&number.desc, &value, sizeof value);
    return value;
}

std::string ComponentTest::Describe(OSAError status)
{
    if (status != errOSAScriptError)
        return "status " + std::to_string(status);
    Desc message;
    OSAScriptError(ci, kOSAErrorMessage, typeUnicodeText, &message);
    return "error " + std::to_string(ErrorNumber()) + ": " + U8(TextOf(message.desc));
}

std::string ComponentTest::Run(const std::string& source, SInt32 executeMode)
{
    Desc text;
    MakeText(source, &text);
    OSAID script = kOSANullScript, result = kOSANullScript;
    OSAError status = OSACompile(ci, &text, kOSAModeNull, &script);
    if (status == noErr)
        status = OSAExecute(ci, script, kOSANullScript, executeMode, &result);
    // Disposed after a failure too, when script may still be the null ID. Describe reads the error
    // afterwards, so the dispose must leave that error in place.
    OSADispose(ci, script);
    if (status != noErr)
        return Describe(status);
    std::string shown = result ? Display(result) : "";
    OSADispose(ci, result);
    return shown;
}

}  // namespace ComponentTests
