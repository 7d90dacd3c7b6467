#pragma once
// The system log: one line per message on the standard error stream, stamped with the local
// time, the program's name and its process id, written in one piece so that lines from
// several threads never interleave. For failures nobody is there to see in a dialog, such as
// "Uncaught MacOS Error exception: %d".

#include <QString>

#include <cstdarg>

namespace Foundation {

// printf-style.
void SystemLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SystemLogV(const char* format, va_list arguments) __attribute__((format(printf, 1, 0)));

// A finished message.
void SystemLog(const QString& message);

}  // namespace Foundation
