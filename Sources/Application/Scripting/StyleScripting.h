#pragma once
// The eight AppleScript source styles and the installed OSA languages as objects other
// processes address: a style's name, font, size and colour (kept by the shared AppleScript
// component), a language's name, code and abilities.
#include "AppleEvents/AEDataModel.h"
#include "MacToolboxLib/CAEDesc.h"

#include <QString>

class COSALanguage;
namespace ScriptingValues {
class ScriptingEvent;
}

namespace StyleScripting {

// Registers the application's element lists of source styles and languages.
void InstallStyleAndLanguageElements();

// Answers get and set of the properties of source styles and languages; -1708 (nothing
// written) for any other event.
OSErr DispatchStyleEvent(const ScriptingValues::ScriptingEvent& request, AppleEvent* reply);

// The specifier of an installed language (by its four-letter code), and the language a
// specifier names: -1728 when it names none, -1703 when it is no language's specifier.
CAEDesc LanguageSpecifier(COSALanguage* language);
COSALanguage* LanguageOfSpecifier(const AEDesc& specifier);

// A source style's font as a display name ("Verdana Bold"), and the bits of a colour
// component as the style record keeps it (the component × 65535 in single precision,
// truncated; outside 0 to 1 clamped).
QString FontDisplayName(SInt16 family, UInt8 face, SInt16 size);
UInt16 ColorComponentBits(double component);

}  // namespace StyleScripting
