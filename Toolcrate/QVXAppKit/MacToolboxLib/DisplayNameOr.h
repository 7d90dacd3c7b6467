#pragma once
// The display name of a file for the places that show something else when the item cannot be
// looked up (an empty reference, an item that has gone).

#include "MacToolboxLib/CFileSpec.h"

#include <QString>

QString DisplayNameOr(const CFileSpec& file, const QString& fallback);
