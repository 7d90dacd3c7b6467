#pragma once
// Failure messages show Qt strings as text.
#include <QString>
#include <ostream>

inline void PrintTo(const QString& string, std::ostream* out)
{
    *out << '"' << string.toStdString() << '"';
}
