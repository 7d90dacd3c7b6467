#pragma once
// Comparing names the way the file browser sorts them: by the user's language, numbers by
// their value ("File 2" before "File 10"), case and character width ignored, accents and
// punctuation significant.

#include "MacToolboxLib/TCLString.h"

#include <QString>

// Negative when `a` sorts before `b`, zero when they are equal, positive when after.
int CompareLikeTheFinder(const TCLString& a, const TCLString& b);
// A null string compares as the empty one.
int CompareLikeTheFinder(const QString& a, const QString& b);
