/*
 * Supplies the JavaScript answers; the inherited GetCommentStrings picks up the comment prefix.
 */
#include "languages/CJavaScriptLanguage.h"

TCLString CJavaScriptLanguage::GetFileExtension() const { return u".js"; }
TCLString CJavaScriptLanguage::GetCommentString() const { return u"// "; }
