#pragma once
// The RTF copy of a script's source that compiled script files keep: written plain (one
// monospaced font, the characters as Unicode escapes where they are not ASCII) and read back
// through the platform's RTF reader with its limits, so a damaged copy gives an error and
// never more than its own text.
#include "CarbonCore/MacTypes.h"

#include <QByteArray>
#include <QString>

namespace ScriptStorage {

// RTF of the source; line ends (CR, LF or CR LF) become paragraph ends.
QByteArray SourceToRTF(const QString& source);

// The text of RTF, its paragraph ends as LF. paramErr when the bytes are no RTF, or the
// reader's status.
OSStatus ReadSourceRTF(const QByteArray& rtf, QString& source);

}  // namespace ScriptStorage
