#pragma once
// The texts of the dictionary loader: its progress lines and its alerts, looked up by key in
// the string table "PellamKit" of the main bundle. A key the table lacks gets the loader's
// own English text, so a message never loses its arguments to a missing entry.

#include "MacToolboxLib/TCLString.h"

TCLString DictionaryLoaderText(const char* key);
