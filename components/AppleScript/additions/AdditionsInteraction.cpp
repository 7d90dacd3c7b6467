// display dialog, display alert, choose file, choose from list: through the host's
// interaction handler.

#include "additions/AdditionsSupport.h"
#include "additions/StandardAdditions.h"

#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacErrors.h"
#include "Files/Files.h"

#include <mutex>

namespace StandardAdditions {

namespace {

constexpr AEKeyword keyDefaultAnswer = FOUR_CHAR_CODE("dtxt");
constexpr AEKeyword keyHiddenAnswer = FOUR_CHAR_CODE("htxt");
constexpr AEKeyword keyButtons = FOUR_CHAR_CODE("btns");
constexpr AEKeyword keyDefaultButton = FOUR_CHAR_CODE("dflt");
constexpr AEKeyword keyCancelButton = FOUR_CHAR_CODE("cbtn");
constexpr AEKeyword keyTitle = FOUR_CHAR_CODE("appr");
constexpr AEKeyword keyGivingUpAfter = FOUR_CHAR_CODE("givu");
constexpr AEKeyword keyMessage = FOUR_CHAR_CODE("mesS");
constexpr AEKeyword keyPrompt = FOUR_CHAR_CODE("prmp");
constexpr AEKeyword keyDefaultItems = FOUR_CHAR_CODE("inSL");
constexpr AEKeyword keyOKButtonName = FOUR_CHAR_CODE("okbt");
constexpr AEKeyword keyCancelButtonName = FOUR_CHAR_CODE("cnbt");
constexpr AEKeyword keyMultiple = FOUR_CHAR_CODE("mlsl");
constexpr AEKeyword keyEmptyAllowed = FOUR_CHAR_CODE("empL");
constexpr AEKeyword keyButtonReturned = FOUR_CHAR_CODE("bhit");
constexpr AEKeyword keyTextReturned = FOUR_CHAR_CODE("ttxt");
constexpr AEKeyword keyGaveUp = FOUR_CHAR_CODE("gavu");

std::mutex gMutex;
InteractionHandler gHandler;

InteractionHandler Handler()
{
    std::lock_guard lock(gMutex);
    return gHandler;
}

// A button given by number (1-based) or by name; 0 when none is given or it names none.
int ButtonParameter(const AppleEvent* event, AEKeyword key, const std::vector<std::u16string>& buttons)
{
    SInt32 number = 0;
    std::u16string name;
    OwnedDesc desc;
    if (AEGetParamDesc(event, key, typeWildCard, &desc.desc) != noErr)
        return 0;
    if (desc.desc.descriptorType == typeSInt32 || desc.desc.descriptorType == typeIEEE64BitFloatingPoint) {
        if (IntegerParameter(event, key, number) == noErr && number >= 1 && std::size_t(number) <= buttons.size())
            return number;
        return -1;
    }
    if (TextOf(desc.desc, name) == noErr)
        for (std::size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i] == name)
                return int(i + 1);
    return -1;
}

// -1713 when no one may be asked: checked before anything else, so that a run that may not
// interact learns so whatever else is wrong with the command.
OSErr CheckInteraction(const AppleEvent* event, AppleEvent* reply)
{
    if (!Handler() || !InteractionAllowed(event))
        return Fail(reply, errAENoUserInteraction, u"No user interaction allowed.");
    return noErr;
}

// Asks through the handler.
OSErr Ask(const AppleEvent* event, AppleEvent* reply, const InteractionRequest& request, InteractionAnswer& answer)
{
    if (OSErr status = CheckInteraction(event, reply))
        return status;
    answer = Handler()(request);
    return noErr;
}

OSErr Buttons(const AppleEvent* event, AppleEvent* reply, InteractionRequest& request,
    std::vector<std::u16string> defaults, int defaultButton, int cancelButton)
{
    if (HasParameter(event, keyButtons)) {
        request.buttons.clear();
        if (OSErr status = TextListParameter(event, keyButtons, request.buttons))
            return status;
        if (request.buttons.size() > 3)
            return Fail(reply, paramErr, u"A dialog can have at most three buttons.");
        defaultButton = 0;
        cancelButton = 0;
        for (std::size_t i = 0; i < request.buttons.size(); ++i)
            if (request.buttons[i] == u"Cancel")
                cancelButton = int(i + 1);
    } else {
        request.buttons = std::move(defaults);
    }
    request.defaultButton = defaultButton;
    request.cancelButton = cancelButton;
    if (HasParameter(event, keyDefaultButton))
        request.defaultButton = ButtonParameter(event, keyDefaultButton, request.buttons);
    if (HasParameter(event, keyCancelButton))
        request.cancelButton = ButtonParameter(event, keyCancelButton, request.buttons);
    if (request.defaultButton < 0 || request.cancelButton < 0)
        return Fail(reply, paramErr, u"The button given is not one of the dialog’s buttons.");
    return noErr;
}

// The reply record of a dialog or alert; the cancel button is the user's cancelling.
OSErr ReplyButtons(AppleEvent* reply, const InteractionRequest& request, const InteractionAnswer& answer)
{
    if (!answer.gaveUp && request.cancelButton && answer.button == request.cancelButton)
        return Fail(reply, userCanceledErr, u"User canceled.");
    OwnedDesc record;
    AECreateList(nullptr, 0, true, &record.desc);
    std::u16string button;
    if (!answer.gaveUp && answer.button >= 1 && std::size_t(answer.button) <= request.buttons.size())
        button = request.buttons[std::size_t(answer.button - 1)];
    AEPutKeyPtr(&record.desc, keyButtonReturned, typeUnicodeText, button.data(), Size(button.size() * 2));
    if (request.hasAnswerField)
        AEPutKeyPtr(&record.desc, keyTextReturned, typeUnicodeText, answer.text.data(), Size(answer.text.size() * 2));
    if (request.givingUpAfter > 0) {
        const Boolean gaveUp = answer.gaveUp;
        AEPutKeyPtr(&record.desc, keyGaveUp, typeBoolean, &gaveUp, sizeof gaveUp);
    }
    return ReplyDescriptor(reply, record.desc);
}

OSErr HandleDisplayDialog(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    if (OSErr status = CheckInteraction(event, reply))
        return status;
    InteractionRequest request;
    request.kind = InteractionRequest::Kind::Dialog;
    if (OSErr status = TextParameter(event, keyDirect, request.text))
        return status == errAEDescNotFound ? Fail(reply, errAEParamMissed, u"Some parameter is missing for display dialog.")
                                           : status;
    request.hasAnswerField = HasParameter(event, keyDefaultAnswer);
    if (request.hasAnswerField)
        TextParameter(event, keyDefaultAnswer, request.defaultAnswer);
    BooleanParameter(event, keyHiddenAnswer, request.hiddenAnswer);
    TextParameter(event, keyTitle, request.title);
    RealParameter(event, keyGivingUpAfter, request.givingUpAfter);
    if (OSErr status = Buttons(event, reply, request, {u"Cancel", u"OK"}, 2, 1))
        return status;
    InteractionAnswer answer;
    if (OSErr status = Ask(event, reply, request, answer))
        return status;
    return ReplyButtons(reply, request, answer);
}

OSErr HandleDisplayAlert(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    if (OSErr status = CheckInteraction(event, reply))
        return status;
    InteractionRequest request;
    request.kind = InteractionRequest::Kind::Alert;
    if (OSErr status = TextParameter(event, keyDirect, request.text))
        return status;
    TextParameter(event, keyMessage, request.message);
    RealParameter(event, keyGivingUpAfter, request.givingUpAfter);
    if (OSErr status = Buttons(event, reply, request, {u"OK"}, 1, 0))
        return status;
    InteractionAnswer answer;
    if (OSErr status = Ask(event, reply, request, answer))
        return status;
    return ReplyButtons(reply, request, answer);
}

OSErr HandleChooseFile(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    if (OSErr status = CheckInteraction(event, reply))
        return status;
    InteractionRequest request;
    request.kind = InteractionRequest::Kind::ChooseFile;
    TextParameter(event, keyPrompt, request.text);
    BooleanParameter(event, keyMultiple, request.multipleSelections);
    InteractionAnswer answer;
    if (OSErr status = Ask(event, reply, request, answer))
        return status;
    if (answer.cancelled || answer.files.empty())
        return Fail(reply, userCanceledErr, u"User canceled.");
    if (!request.multipleSelections)
        return ReplyAlias(reply, answer.files.front());
    OwnedDesc list;
    AECreateList(nullptr, 0, false, &list.desc);
    for (const auto& path : answer.files) {
        OwnedDesc alias;
        if (OSErr status = AliasOf(path, alias))
            return status;
        AEPutDesc(&list.desc, 0, &alias.desc);
    }
    return ReplyDescriptor(reply, list.desc);
}

OSErr HandleChooseFromList(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    if (OSErr status = CheckInteraction(event, reply))
        return status;
    InteractionRequest request;
    request.kind = InteractionRequest::Kind::ChooseFromList;
    if (OSErr status = TextListParameter(event, keyDirect, request.items))
        return status;
    TextParameter(event, keyTitle, request.title);
    TextParameter(event, keyPrompt, request.text);
    TextListParameter(event, keyDefaultItems, request.defaultItems);
    std::u16string ok = u"OK", cancel = u"Cancel";
    TextParameter(event, keyOKButtonName, ok);
    TextParameter(event, keyCancelButtonName, cancel);
    request.buttons = {cancel, ok};
    request.defaultButton = 2;
    request.cancelButton = 1;
    BooleanParameter(event, keyMultiple, request.multipleSelections);
    BooleanParameter(event, keyEmptyAllowed, request.emptySelection);
    InteractionAnswer answer;
    if (OSErr status = Ask(event, reply, request, answer))
        return status;
    if (answer.cancelled)
        return ReplyBoolean(reply, false);
    OwnedDesc list;
    AECreateList(nullptr, 0, false, &list.desc);
    for (int position : answer.chosen) {
        if (position < 1 || std::size_t(position) > request.items.size())
            continue;
        const auto& item = request.items[std::size_t(position - 1)];
        AEPutPtr(&list.desc, 0, typeUnicodeText, item.data(), Size(item.size() * 2));
    }
    return ReplyDescriptor(reply, list.desc);
}

}  // namespace

void SetInteractionHandler(InteractionHandler handler)
{
    std::lock_guard lock(gMutex);
    gHandler = std::move(handler);
}

OSErr InstallInteractionCommands()
{
    OSErr status = InstallSystemHandler("sysodlog", HandleDisplayDialog);
    if (status == noErr)
        status = InstallSystemHandler("sysodisA", HandleDisplayAlert);
    if (status == noErr)
        status = InstallSystemHandler("sysostdf", HandleChooseFile);
    if (status == noErr)
        status = InstallSystemHandler("gtqpchlt", HandleChooseFromList);
    return status;
}

}  // namespace StandardAdditions
