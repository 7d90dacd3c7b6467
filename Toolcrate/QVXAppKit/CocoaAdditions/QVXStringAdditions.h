#pragma once
// Additions to strings: type-identifier tests, alias resolution, canonical, absolute and
// relative paths, the last line of a status text, URL encodings, ISO Latin 1 conversions and
// small text utilities. A null QString is the absent answer.

#include "AppKit/TextRange.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace QVX {

// --- Uniform type identifiers ------------------------------------------------------------------

// Whether the type identifier conforms to / equals the other one.
bool ConformsToUTI(const QString& uti, const QString& otherUTI);
bool EqualToUTI(const QString& uti, const QString& otherUTI);

// --- Aliases -----------------------------------------------------------------------------------

// The path of the item an alias file (or a chain of them) leads to; the path itself when it
// names no file, names no alias file, or the alias cannot be resolved.
QString StringByResolvingAliasAtPath(const QString& path);

// --- Canonical, absolute and relative paths ----------------------------------------------------
// Components as paths are split: an absolute path starts with the component "/".

// The path's components with "~" expanded and ".", empty and ".." components resolved; a
// relative path is taken from the current working folder. Absent when that folder cannot be
// read.
std::optional<QStringList> CanonPathComponents(const QString& path);
// The same with the path appended to `base`; absent when the result is not absolute.
std::optional<QStringList> CanonPathComponentsRelativeTo(const QString& path, const QString& base);
// The path made absolute against the folder `base`. A relative base sets errno to EINVAL and
// gives a null string. An absolute path stays where it is (made canonical).
QString StringByMakingPathAbsoluteWithBase(const QString& path, const QString& base);
// The path relative to the folder holding the file `base` ("../../x", "img", and "" for the
// path itself). A path that is not absolute once made canonical comes back as it is; a
// relative base sets errno to EINVAL and gives a null string.
QString StringByMakingPathRelativeTo(const QString& path, const QString& base);

// --- Lines and status messages -----------------------------------------------------------------

// The text after the last line feed, or the whole text when there is none.
QString LastLine(const QString& text);
// Whether the last line begins with "<user>: " and ends with the message.
bool EndsWithStatusMessage(const QString& text, const QString& message, const QString& user);

// --- URL encodings -----------------------------------------------------------------------------
// Form encoding: ASCII letters, digits and "-_.~" are copied, a space becomes "+", and every
// other character is written as "%XX" escapes in upper case.

// Each character as the escapes of its UTF-8 bytes; a surrogate pair is one four-byte
// character, and a lone surrogate stands for U+FFFD.
QString URLEncodedUTF8String(const QString& text);
QString URLEncodingForUTF8Character(char32_t character);
// Each character as its ISO Latin 1 byte; a character outside ISO Latin 1 becomes "?"
// (escaped, as "%3F").
QString URLEncodedISOLatin1String(const QString& text);
QString URLEncodingForISOLatin1Character(unsigned char byte);

// ISO Latin 1 bytes of the text (characters outside it become "?"), and text from them.
QByteArray ISOLatin1EncodedCString(const QString& text);
QString StringWithISOLatin1EncodedCString(const QByteArray& bytes);

// --- Small utilities ---------------------------------------------------------------------------

// Whether the text begins with the armour header line of an OpenPGP public-key block.
bool IsPublicKey(const QString& text);
// Whether the text ends with "pings <name>".
bool IsPing(const QString& text, const QString& name);
// Every literal, case-sensitive occurrence of the target replaced, left to right; replaced
// text is not searched again. An empty target replaces nothing.
void ReplaceAllOccurancesOf(QString& text, const QString& target, const QString& replacement);
QString StringByReplacingAllOccurancesOf(const QString& text, const QString& target,
                                         const QString& replacement);
// Double quotes dropped and the spaces between them written "&SP&"; spaces outside quotes
// stay.
QString StringByRemovingQuotesAndSpaces(const QString& text);
// The text as ASCII (accents dropped), keeping only "_", digits and letters.
QString StringByRemovingNonAlphaNum(const QString& text);
// Both texts compared ignoring case, with every space removed: <0, 0 or >0.
int CaseAndSpaceInsensitiveCompare(const QString& text, const QString& other);
// From the start of the first paragraph the range touches to the end of the last one's
// contents (its line terminator excluded). The range is clipped to the text.
AppKit::TextRange ParagraphContentRangeForRange(const QString& text, AppKit::TextRange range);

}  // namespace QVX
