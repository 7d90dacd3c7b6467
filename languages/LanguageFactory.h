#pragma once
// Making language objects. Every language object lives to the end of the process: the
// factory keeps each one it makes in a process-wide list that is never freed.

#include "languages/COSALanguage.h"

// The language object for a component of that subtype: CAppleTraceleafLanguage for 'daDU',
// CAppleScriptLanguage for 'ascr', CJavaScriptLanguage for 'Jscr', COSALanguage for any other.
// It starts valid.
COSALanguage* MakeLanguage(const TCLString& name, UInt32 flags, Component component, OSType subtype, SInt32 version);
