#pragma once
// The key equivalent a script file keeps for itself: resource 'KEYM' 128 of its resource fork
// (the sidecar file beside it). Its bytes are a binary property list holding exactly
// {"key": non-empty string, "mask": unsigned 32-bit integer}, at most 4 KiB. Anything else
// reads as no key equivalent.
#include "AppKit/KeyEquivalents.h"
#include "CarbonCore/MacTypes.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace QVX {

constexpr OSType kKeyEquivalentResourceType = 0x4B45594D;  // 'KEYM'
constexpr short kKeyEquivalentResourceID = 128;
constexpr int kMaxKeyEquivalentResourceSize = 4096;

// The resource's bytes for a key equivalent with a non-empty key.
QByteArray EncodeKeyEquivalentResource(const AppKit::KeyEquivalent& keyEquivalent);
// The key equivalent the bytes hold; none when they are not of the form above.
std::optional<AppKit::KeyEquivalent> DecodeKeyEquivalentResource(const QByteArray& bytes);

// The key equivalent of the file at `path`; empty when it has none, or none that reads, or
// the file cannot be read.
AppKit::KeyEquivalent ReadScriptKeyEquivalent(const QString& path);
// Stores the key equivalent in the file (giving it a resource fork when it has none); an
// empty key removes the resource and leaves a file without a resource fork alone. Answers
// noErr or the status of the step that failed.
OSStatus WriteScriptKeyEquivalent(const QString& path, const AppKit::KeyEquivalent& keyEquivalent);

}  // namespace QVX
