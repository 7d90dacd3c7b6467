/*
 * Compiles typed text without printing it first, saves the loaded script as bytes, and hands them
 * back in a generic storage descriptor that ends with the stored-script trailer.
 */
#include "TypedScripts.h"

#include "ComponentFixture.h"
#include "OSA/OSAStoredScript.h"
#include "engine/Interpreter.h"
#include "engine/Parser.h"
#include "engine/ScriptStorage.h"

#include <gtest/gtest.h>

#include <vector>

namespace ComponentTests {

void StoreTypedScript(const std::string& typedText, AEDesc* result)
{
    // Emptied first, because the checks below return early and the caller's descriptor must be
    // valid even then.
    AEInitializeDesc(result);
    AppleScript::Interpreter interpreter;
    std::vector<uint8_t> bytes;
    try {
        auto script = interpreter.load(AppleScript::CompileSource(U16(typedText)));
        ASSERT_EQ(AppleScript::StoreScript(script, false, bytes), noErr);
    } catch (const AppleScript::ScriptError&) {
        FAIL() << "does not compile: " << typedText;
    }
    ASSERT_EQ(AECreateDesc(typeOSAGenericStorage, bytes.data(), Size(bytes.size()), result), noErr);
    ASSERT_EQ(OSA::AppendStoredScriptTrailer(*result, FOUR_CHAR_CODE("ascr")), noErr);
}

}  // namespace ComponentTests
