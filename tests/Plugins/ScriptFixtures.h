#pragma once
// Script files of every kind the plug-ins tell apart, written into a folder through the
// project's own lower layers: Finder info and resource forks go into AppleDouble sidecars
// through the Files stand-in and the toolbox's CResFile, window states through the
// sequential archiver, bundle lists through the property-list writer. The damaged ones are
// made by cutting or patching what those writers wrote.

#include <QString>

namespace fixtures {

// Writes the fixtures into `folder` (which must exist). Each file's name says what it shows.
void WriteScriptFixtures(const QString& folder);

// The size of the 'RTF ' 2000 of "large-rtf.scpt", for the benchmark.
inline constexpr int kLargeRTFSize = 1024 * 1024;

// A compiled script with a large RTF copy of its source ('RTF ' 2000) and nothing else.
void WriteLargeRTFScript(const QString& path, int rtfSize);

}  // namespace fixtures
