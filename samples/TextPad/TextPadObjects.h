#pragma once
// TextPad's objects as the object model sees them: the codes of its classes and properties,
// its tokens, the accessors and callbacks that resolve specifiers to tokens, and the values
// and settable properties behind the tokens.
//
//   application ('capp', the token 'null'): name 'pnam', version 'vers', frontmost 'pisf',
//       front document 'pfdo' (the first document's specifier), class 'pcls'; elements:
//       documents
//   document ('docu'): name 'pnam' (settable), text 'ctxt' (settable), modified 'imod',
//       id 'ID  ', line ending 'plen' (settable, an enumerator 'LEun', 'LEcl' or 'LEwi'),
//       class 'pcls'; elements: paragraphs, by index, name or ID
//   paragraph ('cpar'): its value is its text; class 'pcls'; by index only

#include "CarbonCore/FourCharCode.h"
#include "TextPadModel.h"

#include "AppleEvents/AEDataModel.h"

namespace TextPad {

enum : DescType {
    cDocument = FOUR_CHAR_CODE("docu"),
    cParagraph = FOUR_CHAR_CODE("cpar"),
    pText = FOUR_CHAR_CODE("ctxt"),
    pModified = FOUR_CHAR_CODE("imod"),
    pVersion = FOUR_CHAR_CODE("vers"),
    pFrontmost = FOUR_CHAR_CODE("pisf"),
    pID = FOUR_CHAR_CODE("ID  "),
    pFrontDocument = FOUR_CHAR_CODE("pfdo"),
    pLineEnding = FOUR_CHAR_CODE("plen"),
    kLineEndingUnix = FOUR_CHAR_CODE("LEun"),
    kLineEndingClassic = FOUR_CHAR_CODE("LEcl"),
    kLineEndingWindows = FOUR_CHAR_CODE("LEwi"),
    typeTextPadToken = FOUR_CHAR_CODE("TPtk"),
};

enum class Kind : UInt32 { Application, Document, Paragraph, Property };

// What a 'TPtk' token holds. Documents are named by their ID, so a token stays right when
// other documents come and go; a property token names its owner the same way.
struct Token {
    Kind kind = Kind::Application;
    UInt32 document = 0;
    UInt32 paragraph = 0;  // 1-based
    FourCharCode property = 0;
    Kind owner = Kind::Application;
};

// Installs the accessors and the object callbacks for the model, which must outlive them.
void InstallObjectModel(Model& model);

// The token's contents; the application for 'null'. False for anything else.
bool ReadToken(const AEDesc& desc, Token& token);

// The class of the object a token names ('capp', 'docu', 'cpar', 'prop').
DescType ClassOf(const Token& token);

// The value behind a token, or a list of values for a token list: a property's value, a
// paragraph's text, a document's specifier ('document id N'), nothing ('null') for the
// application. errAENoSuchObject when the object has gone since the token was made.
OSErr ValueOf(const AEDesc& token, AEDesc* value);

// Sets the property a token (or every token of a list) names. errAENotModifiable for what
// cannot be set.
OSErr SetValue(const AEDesc& token, const AEDesc& value);

// The number of elements of the class inside the object; 'cobj' counts the natural elements
// (documents of the application, paragraphs of a document).
OSErr CountElementsOf(DescType elementClass, const AEDesc& container, long& count);

// The specifier 'document id N' of the application.
OSErr MakeDocumentSpecifier(UInt32 id, AEDesc* result);

}  // namespace TextPad
