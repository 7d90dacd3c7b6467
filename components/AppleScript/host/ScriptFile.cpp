/*
 * Turns a script file, a run of bytes or typed text into UTF-16 source or stored compiled data,
 * and maps an offset in source to a line and column. Both readers clear the ScriptFile before
 * filling it, so its compiled flag tells which of text and bytes holds the result. ReadScriptBytes
 * looks for compiled data first, then for byte-order marks, and leaves the rest to
 * DecodeScriptText.
 */
#include "ScriptFile.h"

#include "CarbonCore/TextEncodings.h"
#include "services/ErrorText.h"
#include "storage/ScriptToRun.h"

#include <QFileInfo>
#include <QUrl>

namespace ScriptHost {

namespace {

constexpr unsigned char kTrailer[] = {0xFA, 0xDE, 0xDE, 0xAD};

bool EndsWithTrailer(std::string_view bytes)
{
    // At least one byte must precede the trailer; the four trailer bytes alone are treated as
    // text.
    if (bytes.size() < 5)
        return false;
    for (std::size_t i = 0; i < 4; ++i)
        if (static_cast<unsigned char>(bytes[bytes.size() - 4 + i]) != kTrailer[i])
            return false;
    return true;
}

bool StartsWith(std::string_view bytes, std::string_view prefix)
{
    return bytes.substr(0, prefix.size()) == prefix;
}

}  // namespace

bool ReadScriptFile(const std::string& path, ScriptFile& file, std::string& problem)
{
    file = {};
    const QString localPath = QString::fromLocal8Bit(path.c_str());
    if (!QFileInfo::exists(localPath)) {
        problem = "no such file";
        return false;
    }
    constexpr long kNotAScript = 1002;
    try {
        // Failure arrives as a thrown long status, so the path is made absolute and read inside
        // the try.
        const ScriptToRun script = ReadScriptToRun(CFileSpec(QUrl::fromLocalFile(QFileInfo(localPath).absoluteFilePath())));
        if (!script.stored.isEmpty()) {
            file.compiled = true;
            file.bytes = script.stored.toStdString();
        } else {
            file.text = script.source.toStdU16String();
        }
        return true;
    } catch (long status) {
        if (status == kNotAScript)
            problem = "not a script: the file holds no script of a kind this host runs";
        else
            problem = "the script could not be read: " + QString::fromStdU16String(GetErrorText(status)).toStdString();
    } catch (...) {
        problem = "the script could not be read";
    }
    return false;
}

bool ReadScriptBytes(std::string_view bytes, ScriptFile& file)
{
    file = {};
    if (EndsWithTrailer(bytes)) {
        file.compiled = true;
        file.bytes = std::string(bytes);
        return true;
    }
    // The mark stays in the bytes passed on; only this branch can return false.
    if (StartsWith(bytes, "\xFF\xFE") || StartsWith(bytes, "\xFE\xFF"))
        return CarbonCore::DecodeText(bytes, kTextEncodingUnicodeDefault, file.text, true) == noErr;
    if (StartsWith(bytes, "\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    file.text = DecodeScriptText(bytes);
    return true;
}

std::u16string DecodeScriptText(std::string_view bytes)
{
    // Text that is not well-formed UTF-8 is taken for Mac OS Roman, where every byte is a
    // character.
    std::u16string text;
    if (CarbonCore::DecodeText(bytes, kTextEncodingUTF8, text) != noErr)
        CarbonCore::DecodeText(bytes, kTextEncodingMacRoman, text);
    return text;
}

TextPosition PositionOfOffset(std::u16string_view text, std::size_t offset)
{
    TextPosition position;
    offset = std::min(offset, text.size());
    for (std::size_t i = 0; i < offset; ++i) {
        const char16_t c = text[i];
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            continue;  // the LF that follows ends the line
        if (c == u'\r' || c == u'\n' || c == 0x2028 || c == 0x2029) {
            ++position.line;
            position.column = 1;
        } else if (c < 0xDC00 || c > 0xDFFF || i == 0 || text[i - 1] < 0xD800 || text[i - 1] > 0xDBFF) {
            // A low surrogate right after a high one adds nothing, as the high one was already
            // counted; an unpaired surrogate counts as a column.
            ++position.column;
        }
    }
    return position;
}

}  // namespace ScriptHost
