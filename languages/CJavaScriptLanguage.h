#pragma once
// CJavaScriptLanguage: a JavaScript OSA component ('Jscr'), where one is installed. It differs
// from the base only in its file extension and its line comment.

#include "languages/COSALanguage.h"

constexpr OSType kJavaScriptSubtype = 0x4A736372;  // 'Jscr'

class CJavaScriptLanguage : public COSALanguage {
public:
    using COSALanguage::COSALanguage;

    TCLString GetFileExtension() const override;
    TCLString GetCommentString() const override;
};
