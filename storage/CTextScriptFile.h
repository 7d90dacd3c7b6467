#pragma once
// CTextScriptFile: plain-text script files. The source is the data fork (read in UTF-8,
// UTF-16 or, for bytes that are no UTF-8, the encoding of the "DefaultTextEncoding"
// preference; written back in the encoding it was read in, with a byte-order mark only if it
// had one, new text as UTF-8 with a byte-order mark); the resource fork keeps the
// description, the start-up and stay-open options, the window layout and a 34-byte settings
// record. Reading never compiles.
#include "storage/ScriptFile.h"

#include <functional>
#include <string>

class CTextScriptFile : public CScriptFile {
public:
    // `lineEndings`: the style the source is written with (kLineEndingsMixed keeps the
    // text's own line ends).
    CTextScriptFile(ScriptFileDocument* document, SInt32 lineEndings = kLineEndingsMixed);

    void LoadScript(bool positionWindows, bool flag) override;

    SInt32 LineEndingStyle() const { return mLineEndings; }
    void SetLineEndingStyle(SInt32 style) { mLineEndings = style; }

    // Whether a language of that component subtype is installed; the settings record's
    // language is looked up with it (all are taken as installed when none is given).
    std::function<bool(OSType)> isLanguageInstalled;

protected:
    void WriteScript(const CFileSpec* original, bool showStartup, bool stayOpen) override;
    // A text file written over a compiled one keeps none of its compiled script, nor the
    // copies of that script's source: with a 'scpt' resource the file would read as the old
    // compiled script, not as the text it holds.
    void RemoveResources(CResFile* target) override;
    virtual void WriteSettings(CResFile& resources, bool showStartup, bool stayOpen);
    virtual void ReadSettings(CResFile& resources, bool positionWindows);

private:
    SInt32 mLineEndings;
};

// The bytes of a plain-text script file, read by the rule for whole files: a FIFO, a device
// or a file larger than any script is refused at once (the reader's status is thrown, as for
// a file that is missing or may not be read).
QByteArray ReadScriptTextFile(const std::string& path);
// The text of a plain-text script file's bytes, as the reader decodes them; `encoding` (may
// be null) receives the encoding that decoded them, `byteOrderMark` (may be null) whether the
// bytes began with that encoding's byte-order mark. Throws the decoding status when the bytes
// are no text in any of the encodings tried.
QString DecodeScriptText(const QByteArray& bytes, TextEncoding* encoding = nullptr, bool* byteOrderMark = nullptr);
// The bytes a plain-text script file holds for the text: UTF-8 and UTF-16 after their
// byte-order mark (unless `byteOrderMark` is false), other encodings as they are. Text the
// encoding cannot hold entirely is written as UTF-8 after its mark, so that no character is
// lost and the file reads back as UTF-8.
std::string EncodeScriptText(const QString& text, TextEncoding encoding, bool byteOrderMark = true);
