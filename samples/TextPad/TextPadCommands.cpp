// TextPad's event handlers. Every command resolves its direct object through the object model
// (AEResolve with TextPad's accessors) and works on the tokens it gets.

#include "TextPadCommands.h"

#include "ScopedDesc.h"
#include "TextPadFiles.h"
#include "TextPadObjects.h"
#include "TextPadRecording.h"

#include "AppleEvents/AEHandlers.h"
#include "AppleEvents/AEObjectModel.h"

#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace TextPad {
namespace {

constexpr AEKeyword keySaveOptions = FOUR_CHAR_CODE("savo");
constexpr AEEventID kAEClose = FOUR_CHAR_CODE("clos");

// TextPad's tokens are plain bytes (no dispose-token callback), so a scoped descriptor
// disposes of them correctly.
using ScopedToken = ScopedDesc;

// Reads the direct object. Absent gives errAEParamMissed unless the command allows it, when
// it stands for the application ('null').
OSErr DirectObject(const AppleEvent* event, ScopedDesc& direct, bool optional = false)
{
    OSErr err = AEGetParamDesc(event, keyDirectObject, typeWildCard, &direct);
    if (err == errAEDescNotFound)
        return optional ? noErr : OSErr(errAEParamMissed);
    return err;
}

// The token of an object given as a specifier, or the application for 'null'.
OSErr TokenOf(const AEDesc& object, ScopedToken& token)
{
    if (object.descriptorType == typeNull)
        return noErr;
    if (object.descriptorType != typeObjectSpecifier)
        return errAENotAnObjSpec;
    return AEResolve(&object, kAEIDoMinimum, &token);
}

OSErr ReadClass(const AppleEvent* event, AEKeyword keyword, DescType& cls)
{
    DescType actualType = 0;
    Size size = 0;
    OSErr err = AEGetParamPtr(event, keyword, typeType, &actualType, &cls, sizeof cls, &size);
    return err == noErr && size != Size(sizeof cls) ? OSErr(errAEWrongDataType) : err;
}

OSErr PutLong(AppleEvent* reply, long value)
{
    const SInt32 result = SInt32(value);
    return AEPutParamPtr(reply, keyAEResult, typeSInt32, &result, sizeof result);
}

// The tokens of a token (or token list), flattened.
OSErr CollectTokens(const AEDesc& tokenDesc, std::vector<Token>& tokens)
{
    if (tokenDesc.descriptorType == typeAEList) {
        long count = 0;
        AECountItems(&tokenDesc, &count);
        for (long index = 1; index <= count; ++index) {
            ScopedDesc item;
            if (OSErr err = AEGetNthDesc(&tokenDesc, index, typeWildCard, nullptr, &item))
                return err;
            if (OSErr err = CollectTokens(item, tokens))
                return err;
        }
        return noErr;
    }
    Token token;
    if (!ReadToken(tokenDesc, token))
        return errAEWrongDataType;
    tokens.push_back(token);
    return noErr;
}

// The IDs of the documents a token (or token list) names; errAECantHandleClass when it names
// anything else.
OSErr DocumentsOf(const AEDesc& tokenDesc, std::vector<UInt32>& ids)
{
    std::vector<Token> tokens;
    if (OSErr err = CollectTokens(tokenDesc, tokens))
        return err == errAEWrongDataType ? OSErr(errAECantHandleClass) : err;
    for (const Token& token : tokens) {
        if (token.kind != Kind::Document)
            return errAECantHandleClass;
        ids.push_back(token.document);
    }
    return noErr;
}

OSErr RemoveDocuments(const AppleEvent* event, Model& model)
{
    ScopedDesc direct;
    ScopedToken token;
    std::vector<UInt32> ids;
    if (OSErr err = DirectObject(event, direct))
        return err;
    if (OSErr err = TokenOf(direct, token))
        return err;
    if (OSErr err = DocumentsOf(token, ids))
        return err;
    for (UInt32 id : ids)
        model.Remove(id);
    return noErr;
}

Model& ModelOf(SRefCon refcon)
{
    return *static_cast<Model*>(refcon);
}

// get: the value of the direct object, coerced to 'rtyp' when one is asked for.
OSErr HandleGet(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    ScopedDesc direct, value;
    if (OSErr err = DirectObject(event, direct))
        return err;
    if (direct.descriptorType == typeObjectSpecifier) {
        ScopedToken token;
        if (OSErr err = AEResolve(&direct, kAEIDoMinimum, &token))
            return err;
        if (OSErr err = ValueOf(token, &value))
            return err;
    } else if (direct.descriptorType != typeNull) {
        if (OSErr err = AEDuplicateDesc(&direct, &value))  // a plain value is its own value
            return err;
    }
    DescType wanted = typeWildCard;
    if (ReadClass(event, keyAERequestedType, wanted) == noErr && wanted != typeWildCard &&
        value.descriptorType != typeNull && value.descriptorType != wanted) {
        ScopedDesc coerced;
        if (OSErr err = AECoerceDesc(&value, wanted, &coerced))
            return err;
        std::swap(static_cast<AEDesc&>(value), static_cast<AEDesc&>(coerced));
    }
    return value.descriptorType == typeNull ? noErr : AEPutParamDesc(reply, keyAEResult, &value);
}

// set: the property the direct object names takes the value of 'data'; data that names one of
// TextPad's objects (set text of document 1 to text of document 2) gives that object's value.
OSErr HandleSet(const AppleEvent* event, AppleEvent*, SRefCon)
{
    ScopedDesc direct, data;
    ScopedToken token;
    if (OSErr err = DirectObject(event, direct))
        return err;
    if (AEGetParamDesc(event, keyAEData, typeWildCard, &data) != noErr)
        return errAEParamMissed;
    if (data.descriptorType == typeObjectSpecifier) {
        ScopedToken dataToken;
        ScopedDesc value;
        if (OSErr err = AEResolve(&data, kAEIDoMinimum, &dataToken))
            return err;
        if (OSErr err = ValueOf(dataToken, &value))
            return err;
        std::swap(static_cast<AEDesc&>(data), static_cast<AEDesc&>(value));
    }
    if (OSErr err = TokenOf(direct, token))
        return err;
    return SetValue(token, data);
}

// count: the elements of class 'kocl' in the direct object (the application when there is
// none). When the direct object names several objects of that class ('every document'), they
// are what is counted.
OSErr HandleCount(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    DescType cls = 0;
    ScopedDesc direct;
    ScopedToken token;
    if (OSErr err = ReadClass(event, keyAEObjectClass, cls); err && err != errAEDescNotFound)
        return err;
    if (OSErr err = DirectObject(event, direct, true))
        return err;
    if (OSErr err = TokenOf(direct, token))
        return err;
    if (token.descriptorType != typeAEList) {
        long count = 0;
        if (cls == 0)
            return errAEParamMissed;
        if (OSErr err = CountElementsOf(cls, token, count))
            return err;
        return PutLong(reply, count);
    }
    long items = 0, total = 0;
    bool allOfClass = true;
    AECountItems(&token, &items);
    for (long index = 1; index <= items; ++index) {
        ScopedDesc item;
        Token itemToken;
        AEGetNthDesc(&token, index, typeWildCard, nullptr, &item);
        allOfClass = allOfClass && ReadToken(item, itemToken) && ClassOf(itemToken) == cls;
    }
    if (cls == 0 || cls == cObject || allOfClass)
        return PutLong(reply, items);
    for (long index = 1; index <= items; ++index) {
        ScopedDesc item;
        long count = 0;
        AEGetNthDesc(&token, index, typeWildCard, nullptr, &item);
        if (OSErr err = CountElementsOf(cls, item, count))
            return err;
        total += count;
    }
    return PutLong(reply, total);
}

// exists: whether the direct object names something (a list: at least one thing).
OSErr HandleExists(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    ScopedDesc direct;
    ScopedToken token;
    if (OSErr err = DirectObject(event, direct))
        return err;
    Boolean exists = true;
    if (direct.descriptorType == typeObjectSpecifier) {
        OSErr err = AEResolve(&direct, kAEIDoMinimum, &token);
        if (err == errAENoSuchObject || err == errAEIllegalIndex) {
            exists = false;
        } else if (err) {
            return err;
        } else if (token.descriptorType == typeAEList) {
            long count = 0;
            AECountItems(&token, &count);
            exists = count > 0;
        }
    }
    return AEPutParamPtr(reply, keyAEResult, typeBoolean, &exists, sizeof exists);
}

// make: a new document with the properties of 'prdt' (name and text; its class may be
// repeated), added at the end whatever 'insh' says. The reply names it by its ID.
OSErr HandleMake(const AppleEvent* event, AppleEvent* reply, SRefCon refcon)
{
    DescType cls = 0;
    if (ReadClass(event, keyAEObjectClass, cls) != noErr)
        return errAEParamMissed;
    if (cls != cDocument)
        return errAECantHandleClass;
    std::u16string name, text;
    ScopedDesc properties;
    if (AEGetParamDesc(event, keyAEPropData, typeAERecord, &properties) == noErr) {
        long count = 0;
        AECountItems(&properties, &count);
        for (long index = 1; index <= count; ++index) {
            AEKeyword keyword = 0;
            ScopedDesc value;
            DescType valueClass = 0;
            if (OSErr err = AEGetNthDesc(&properties, index, typeWildCard, &keyword, &value))
                return err;
            if (keyword == pName || keyword == pText) {
                if (OSErr err = TextOf(value, keyword == pName ? name : text))
                    return err;
            } else if (keyword != pClass ||
                       AEGetDescData(&value, &valueClass, sizeof valueClass) != noErr ||
                       valueClass != cDocument) {
                return errAENotModifiable;
            }
        }
    } else if (AESizeOfParam(event, keyAEPropData, nullptr, nullptr) == noErr) {
        return errAEWrongDataType;  // 'prdt' is there but is no record
    }
    const Document& document = ModelOf(refcon).Add(std::move(name), std::move(text));
    ScopedDesc specifier;
    if (OSErr err = MakeDocumentSpecifier(document.id, &specifier))
        return err;
    return AEPutParamDesc(reply, keyAEResult, &specifier);
}

// delete: documents go; paragraphs leave their documents' text, line breaks and all.
OSErr HandleDelete(const AppleEvent* event, AppleEvent*, SRefCon refcon)
{
    Model& model = ModelOf(refcon);
    ScopedDesc direct;
    ScopedToken token;
    std::vector<Token> tokens;
    if (OSErr err = DirectObject(event, direct))
        return err;
    if (OSErr err = TokenOf(direct, token))
        return err;
    if (OSErr err = CollectTokens(token, tokens))
        return err;
    std::map<UInt32, std::vector<UInt32>> paragraphs;
    std::vector<UInt32> documents;
    for (const Token& t : tokens) {
        if (t.kind == Kind::Paragraph)
            paragraphs[t.document].push_back(t.paragraph);
        else if (t.kind == Kind::Document)
            documents.push_back(t.document);
        else
            return errAECantHandleClass;
    }
    for (auto& [id, positions] : paragraphs) {
        if (Document* document = model.Find(id)) {
            document->text.SetText(WithoutParagraphs(document->text.Text(), std::move(positions)));
            document->modified = true;
        }
    }
    for (UInt32 id : documents)
        model.Remove(id);
    return noErr;
}

// close: documents are closed without saving; they have no files ('savo' is accepted).
OSErr HandleClose(const AppleEvent* event, AppleEvent*, SRefCon refcon)
{
    DescType saving = 0;
    AEGetParamPtr(event, keySaveOptions, typeEnumerated, nullptr, &saving, sizeof saving, nullptr);
    return RemoveDocuments(event, ModelOf(refcon));
}

// open: a new document for each file of the direct object (a list or a single file). The first
// file that fails ends the command; documents opened before it stay.
OSErr HandleOpen(const AppleEvent* event, AppleEvent*, SRefCon refcon)
{
    ScopedDesc files;
    if (OSErr err = DirectObject(event, files))
        return err;
    long count = 1;
    const bool isList = files.descriptorType == typeAEList;
    if (isList)
        AECountItems(&files, &count);
    for (long index = 1; index <= count; ++index) {
        ScopedDesc item;
        if (isList && AEGetNthDesc(&files, index, typeWildCard, nullptr, &item) != noErr)
            return errAEWrongDataType;
        std::string path;
        std::u16string name, text;
        if (OSErr err = PathOf(isList ? item : files, path))
            return err;
        if (OSErr err = ReadTextFile(path, name, text))
            return err;
        ModelOf(refcon).Add(std::move(name), std::move(text));
    }
    return noErr;
}

OSErr HandleQuit(const AppleEvent*, AppleEvent*, SRefCon refcon)
{
    ModelOf(refcon).RequestQuit();
    return noErr;
}

OSErr HandleNothingToDo(const AppleEvent*, AppleEvent*, SRefCon)
{
    return noErr;
}

// The scripting definition's path, for the terminology handler.
std::string gDefinitionPath;

OSErr HandleGetTerminology(const AppleEvent*, AppleEvent* reply, SRefCon)
{
    std::ifstream file(gDefinitionPath, std::ios::binary);
    if (gDefinitionPath.empty() || !file)
        return errAEEventNotHandled;
    std::ostringstream text;
    text << file.rdbuf();
    const std::string bytes = text.str();
    return AEPutParamPtr(reply, keyAEResult, typeUTF8Text, bytes.data(), Size(bytes.size()));
}

}  // namespace

void InstallTerminologyHandler(const std::string& bundlePath)
{
    if (bundlePath.empty())
        return;
    gDefinitionPath = bundlePath + "/Contents/Resources/TextPad.sdef";
    AEInstallEventHandler(FOUR_CHAR_CODE("ascr"), FOUR_CHAR_CODE("gdte"), HandleGetTerminology, nullptr, false);
}

// A handler whose action, done, is one a recorder hears of.
template <AEEventHandlerProcPtr Handler>
OSErr Recordable(const AppleEvent* event, AppleEvent* reply, SRefCon refcon)
{
    OSErr status = Handler(event, reply, refcon);
    if (status == noErr)
        NoteRecordable(event);
    return status;
}

void InstallCommands(Model& model)
{
    InstallRecording();
    const struct {
        AEEventClass eventClass;
        AEEventID eventID;
        AEEventHandlerUPP handler;
    } handlers[] = {
        {kAECoreSuite, kAEGetData, HandleGet},
        {kAECoreSuite, kAESetData, Recordable<HandleSet>},
        {kAECoreSuite, kAECountElements, HandleCount},
        {kAECoreSuite, kAEDoObjectsExist, HandleExists},
        {kAECoreSuite, kAECreateElement, Recordable<HandleMake>},
        {kAECoreSuite, kAEDelete, Recordable<HandleDelete>},
        {kAECoreSuite, kAEClose, Recordable<HandleClose>},
        {kCoreEventClass, kAEOpenDocuments, Recordable<HandleOpen>},
        {kCoreEventClass, kAEOpenApplication, HandleNothingToDo},
        {kCoreEventClass, kAEReopenApplication, HandleNothingToDo},
        {kCoreEventClass, kAEQuitApplication, HandleQuit},
    };
    for (const auto& entry : handlers)
        AEInstallEventHandler(entry.eventClass, entry.eventID, entry.handler, &model, false);
}

}  // namespace TextPad
