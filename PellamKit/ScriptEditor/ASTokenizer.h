#pragma once
// ASTokenizer: the tokens of a compiled AppleScript script, read from its styled source.
//
// The tokenizer does not lex AppleScript itself. It trusts the styling that the scripting
// component gave the compiled source: every run carries its source-style index under
// PellamTokenAttributeName. Runs of names, values and keywords become whole tokens; runs of
// normal or uncompiled text are scanned character by character; comments and the remaining
// styles are passed over. Positions and lengths are UTF-16 code units.

#include "services/AttributedString.h"

#include <QString>

class TLOSAScriptModel;

class ASTokenizer {
public:
    enum TokenKind : int {
        kNoToken = 0,     // internal: keep reading
        kEndOfText = 1,
        kNameToken = 2,   // variable or handler name
        kValueToken = 3,  // literal value
        kKeywordToken = 4,  // language keyword
        kOtherToken = 5,  // one character of a scanned run, or a word that begins with "'"
        kAppKeywordToken = 6,  // application keyword
        kEndOfLine = 7,
    };

    // Source-style indices in the order the scripting component lists its source styles.
    enum SourceStyle : int {
        kUncompiledStyle = 0,
        kNormalStyle = 1,
        kLanguageKeywordStyle = 2,
        kApplicationKeywordStyle = 3,
        kCommentStyle = 4,
        kValueStyle = 5,
        kVariableStyle = 6,
    };

    // Stands on the first token of `source`.
    explicit ASTokenizer(const AttributedString& source);

    // The model's text with each run's source style under PellamTokenAttributeName: what a
    // checker of the model's script reads.
    static AttributedString StyledSource(const TLOSAScriptModel& model);

    // Reads the next token and answers its kind.
    int NextToken();

    int kind() const { return mKind; }
    // Index in the text of the current token's first character.
    qsizetype start() const { return mTokenStart; }
    // The token's text: for names, values and application keywords the whole run without the
    // white space around it; language-keyword runs give one token per word.
    const QString& text() const { return mToken; }
    const QString& string() const { return mString; }

private:
    int ScanRun(qsizetype base);
    // The next word (or line end) of a language-keyword run.
    int ScanWords(qsizetype base);

    AttributedString mSource;
    QString mString;
    qsizetype mLength = 0;
    qsizetype mPosition = 0;
    int mKind = kNoToken;
    qsizetype mTokenStart = 0;
    QString mToken;
    QString mRunText;
    qsizetype mRunStart = 0;
    qsizetype mRunPosition = 0;
    bool mKeywordRun = false;  // the run text is a language-keyword run, read word by word
};
