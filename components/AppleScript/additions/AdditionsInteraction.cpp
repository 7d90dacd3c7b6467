// display dialog, display alert and the choose commands: through the host's interaction
// handler. Each command reads and checks its parameters, asks through the handler, checks
// what the handler answered (a chosen file must exist, a chosen item must be one offered)
// and builds the command's documented result.

#include "additions/AdditionsDesktop.h"
#include "additions/AdditionsSupport.h"
#include "additions/StandardAdditions.h"

#include "AppleEvents/AEObjects.h"
#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/MacErrors.h"
#include "Files/FileDescValues.h"
#include "Files/Files.h"
#include "Files/Folders.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

namespace StandardAdditions {

namespace {

namespace fs = std::filesystem;

constexpr AEKeyword keyDefaultAnswer = FOUR_CHAR_CODE("dtxt");
constexpr AEKeyword keyHiddenAnswer = FOUR_CHAR_CODE("htxt");
constexpr AEKeyword keyButtons = FOUR_CHAR_CODE("btns");
constexpr AEKeyword keyDefaultButton = FOUR_CHAR_CODE("dflt");
constexpr AEKeyword keyCancelButton = FOUR_CHAR_CODE("cbtn");
constexpr AEKeyword keyIcon = FOUR_CHAR_CODE("disp");
constexpr AEKeyword keyGivingUpAfter = FOUR_CHAR_CODE("givu");
constexpr AEKeyword keyMessage = FOUR_CHAR_CODE("mesS");
constexpr AEKeyword keyAlertType = FOUR_CHAR_CODE("as A");
constexpr AEKeyword keyPrompt = FOUR_CHAR_CODE("prmp");
constexpr AEKeyword keyOfType = FOUR_CHAR_CODE("ftyp");
constexpr AEKeyword keyDefaultLocation = FOUR_CHAR_CODE("dflc");
constexpr AEKeyword keyPackageContents = FOUR_CHAR_CODE("shpc");
constexpr AEKeyword keyDefaultName = FOUR_CHAR_CODE("dfnm");
constexpr AEKeyword keyShowing = FOUR_CHAR_CODE("cusv");
constexpr AEKeyword keyEditableURL = FOUR_CHAR_CODE("eURL");
constexpr AEKeyword keyDefaultColor = FOUR_CHAR_CODE("dcol");
constexpr AEKeyword keyDefaultItems = FOUR_CHAR_CODE("inSL");
constexpr AEKeyword keyOKButtonName = FOUR_CHAR_CODE("okbt");
constexpr AEKeyword keyCancelButtonName = FOUR_CHAR_CODE("cnbt");
constexpr AEKeyword keyMultiple = FOUR_CHAR_CODE("mlsl");
constexpr AEKeyword keyEmptyAllowed = FOUR_CHAR_CODE("empL");
constexpr AEKeyword keyButtonReturned = FOUR_CHAR_CODE("bhit");
constexpr AEKeyword keyTextReturned = FOUR_CHAR_CODE("ttxt");
constexpr AEKeyword keyGaveUp = FOUR_CHAR_CODE("gavu");
constexpr DescType typeApplicationClass = FOUR_CHAR_CODE("capp");
constexpr DescType typeAliasClass = FOUR_CHAR_CODE("alis");
constexpr DescType typeFileURLClass = FOUR_CHAR_CODE("furl");

using Kind = InteractionRequest::Kind;
using Icon = InteractionRequest::Icon;

std::mutex gMutex;
InteractionHandler gHandler;

InteractionHandler Handler()
{
    std::lock_guard lock(gMutex);
    return gHandler;
}

const std::u16string kCanceled = u"User canceled.";

// A button given by number (1-based) or by name; 0 when none is given, -1 when it names none.
int ButtonParameter(const AppleEvent* event, AEKeyword key, const std::vector<std::u16string>& buttons)
{
    OwnedDesc desc;
    if (AEGetParamDesc(event, key, typeWildCard, &desc.desc) != noErr)
        return 0;
    if (desc.desc.descriptorType == typeSInt32 || desc.desc.descriptorType == typeIEEE64BitFloatingPoint) {
        SInt32 number = 0;
        if (IntegerParameter(event, key, number) == noErr && number >= 1 && std::size_t(number) <= buttons.size())
            return number;
        return -1;
    }
    std::u16string name;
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

InteractionAnswer Ask(const InteractionRequest& request)
{
    return Handler()(request);
}

// An optional parameter of the given reader: absent is fine, present but of another type
// fails with the reader's status (a coercion failure).
template <typename T, typename Reader>
OSErr Optional(const AppleEvent* event, AEKeyword key, T& value, Reader reader)
{
    if (!HasParameter(event, key))
        return noErr;
    return reader(event, key, value);
}

OSErr CoercionFailure(AppleEvent* reply, const std::u16string& what)
{
    return Fail(reply, errAECoercionFail, u"Can’t make the " + what + u" into the type it needs.");
}

// Reads the optional parameters every command below shares; a parameter of the wrong type
// fails the command (-1700) rather than being dropped.
struct Reading {
    const AppleEvent* event;
    AppleEvent* reply;
    OSErr status = noErr;

    void text(AEKeyword key, std::u16string& value, const std::u16string& what)
    {
        if (status == noErr && Optional(event, key, value, TextParameter) != noErr)
            status = CoercionFailure(reply, what);
    }
    void boolean(AEKeyword key, bool& value, const std::u16string& what)
    {
        if (status == noErr && Optional(event, key, value, BooleanParameter) != noErr)
            status = CoercionFailure(reply, what);
    }
    void real(AEKeyword key, double& value, const std::u16string& what)
    {
        if (status == noErr && Optional(event, key, value, RealParameter) != noErr)
            status = CoercionFailure(reply, what);
    }
    void textList(AEKeyword key, std::vector<std::u16string>& value, const std::u16string& what)
    {
        if (status == noErr && Optional(event, key, value, TextListParameter) != noErr)
            status = CoercionFailure(reply, what);
    }
    // A folder to start in: it must be one.
    void folder(AEKeyword key, std::string& path)
    {
        if (status != noErr || !HasParameter(event, key))
            return;
        if (PathParameter(event, key, path) != noErr) {
            status = CoercionFailure(reply, u"default location");
            return;
        }
        std::error_code error;
        if (!fs::is_directory(path, error))
            status = Fail(reply, fnfErr, u"The folder “" + FromUtf8(path) + u"” wasn’t found.");
    }
};

OSErr Buttons(const AppleEvent* event, AppleEvent* reply, InteractionRequest& request,
    std::vector<std::u16string> defaults, int defaultButton, int cancelButton)
{
    std::vector<std::u16string> given;
    if (HasParameter(event, keyButtons) && TextListParameter(event, keyButtons, given) != noErr)
        return CoercionFailure(reply, u"buttons");
    if (!given.empty()) {
        if (given.size() > 3)
            return Fail(reply, paramErr, u"A dialog can have at most three buttons.");
        request.buttons = std::move(given);
        defaultButton = 0;
        cancelButton = 0;
        // A button called Cancel cancels unless another is named the cancel button.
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

// with icon stop / note / caution, 0 / 1 / 2, or a file that holds a picture.
OSErr IconParameter(const AppleEvent* event, AppleEvent* reply, InteractionRequest& request)
{
    OwnedDesc desc;
    if (AEGetParamDesc(event, keyIcon, typeWildCard, &desc.desc) != noErr)
        return noErr;
    const DescType type = desc.desc.descriptorType;
    if (type == typeEnumerated || type == typeType) {
        FourCharCode code = 0;
        CodeParameter(event, keyIcon, code);
        switch (code) {
        case FOUR_CHAR_CODE("stic"): request.icon = Icon::Stop; return noErr;
        case FOUR_CHAR_CODE("note"): request.icon = Icon::Note; return noErr;
        case FOUR_CHAR_CODE("caut"): request.icon = Icon::Caution; return noErr;
        default: return Fail(reply, paramErr, u"The icon must be stop, note, caution or a file.");
        }
    }
    if (type == typeSInt32 || type == typeIEEE64BitFloatingPoint) {
        SInt32 number = -1;
        IntegerParameter(event, keyIcon, number);
        if (number < 0 || number > 2)
            return Fail(reply, paramErr, u"The icon number must be 0 (stop), 1 (note) or 2 (caution).");
        request.icon = number == 0 ? Icon::Stop : number == 1 ? Icon::Note : Icon::Caution;
        return noErr;
    }
    if (PathParameter(event, keyIcon, request.iconFile) != noErr)
        return Fail(reply, paramErr, u"The icon must be stop, note, caution or a file.");
    std::error_code error;
    if (!fs::is_regular_file(request.iconFile, error))
        return Fail(reply, fnfErr, u"The icon file “" + FromUtf8(request.iconFile) + u"” wasn’t found.");
    request.icon = Icon::File;
    return noErr;
}

// The reply record of a dialog or alert; the cancel button is the user's cancelling.
OSErr ReplyButtons(AppleEvent* reply, const InteractionRequest& request, const InteractionAnswer& answer)
{
    const bool pressed = !answer.gaveUp && answer.button >= 1 && std::size_t(answer.button) <= request.buttons.size();
    // A dialog closed without a button (its window closed) counts as its cancel button.
    if (!answer.gaveUp && request.cancelButton && (!pressed || answer.button == request.cancelButton))
        return Fail(reply, userCanceledErr, kCanceled);
    OwnedDesc record;
    AECreateList(nullptr, 0, true, &record.desc);
    std::u16string button;
    if (pressed)
        button = request.buttons[std::size_t(answer.button - 1)];
    AEPutKeyPtr(&record.desc, keyButtonReturned, typeUnicodeText, button.data(), Size(button.size() * 2));
    if (request.hasAnswerField) {
        const std::u16string& text = answer.gaveUp ? request.defaultAnswer : answer.text;
        AEPutKeyPtr(&record.desc, keyTextReturned, typeUnicodeText, text.data(), Size(text.size() * 2));
    }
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
    request.kind = Kind::Dialog;
    if (OSErr status = TextParameter(event, keyDirect, request.text))
        return status == errAEDescNotFound ? Fail(reply, errAEParamMissed, u"Some parameter is missing for display dialog.")
                                           : CoercionFailure(reply, u"message");
    request.hasAnswerField = HasParameter(event, keyDefaultAnswer);
    Reading read{event, reply};
    read.text(keyDefaultAnswer, request.defaultAnswer, u"default answer");
    read.boolean(keyHiddenAnswer, request.hiddenAnswer, u"hidden answer");
    read.text(keyTitle, request.title, u"title");
    read.real(keyGivingUpAfter, request.givingUpAfter, u"giving up after");
    if (read.status)
        return read.status;
    request.givingUpAfter = std::max(request.givingUpAfter, 0.0);
    if (OSErr status = IconParameter(event, reply, request))
        return status;
    if (OSErr status = Buttons(event, reply, request, {u"Cancel", u"OK"}, 2, 1))
        return status;
    return ReplyButtons(reply, request, Ask(request));
}

OSErr HandleDisplayAlert(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    if (OSErr status = CheckInteraction(event, reply))
        return status;
    InteractionRequest request;
    request.kind = Kind::Alert;
    if (OSErr status = TextParameter(event, keyDirect, request.text))
        return status == errAEDescNotFound ? Fail(reply, errAEParamMissed, u"Some parameter is missing for display alert.")
                                           : CoercionFailure(reply, u"headline");
    Reading read{event, reply};
    read.text(keyMessage, request.message, u"message");
    read.real(keyGivingUpAfter, request.givingUpAfter, u"giving up after");
    if (read.status)
        return read.status;
    request.givingUpAfter = std::max(request.givingUpAfter, 0.0);
    request.icon = Icon::Informational;
    if (HasParameter(event, keyAlertType)) {
        FourCharCode code = 0;
        CodeParameter(event, keyAlertType, code);
        switch (code) {
        case FOUR_CHAR_CODE("criT"): request.icon = Icon::Critical; break;
        case FOUR_CHAR_CODE("infA"): request.icon = Icon::Informational; break;
        case FOUR_CHAR_CODE("warN"): request.icon = Icon::Warning; break;
        default: return Fail(reply, paramErr, u"The alert must be critical, informational or warning.");
        }
    }
    if (OSErr status = Buttons(event, reply, request, {u"OK"}, 1, 0))
        return status;
    return ReplyButtons(reply, request, Ask(request));
}

// The aliases of the chosen items: one, or a list when several may be chosen.
OSErr ReplyAliases(AppleEvent* reply, const std::vector<std::string>& paths, bool asList)
{
    if (!asList)
        return ReplyAlias(reply, paths.front());
    OwnedDesc list;
    AECreateList(nullptr, 0, false, &list.desc);
    for (const auto& path : paths) {
        OwnedDesc alias;
        if (OSErr status = AliasOf(path, alias))
            return Fail(reply, status, u"The file “" + FromUtf8(path) + u"” wasn’t found.");
        AEPutDesc(&list.desc, 0, &alias.desc);
    }
    return ReplyDescriptor(reply, list.desc);
}

// What a file or folder chooser answered: cancelled, or the chosen items, which must exist
// (and be folders when folders were asked for).
OSErr ChosenItems(AppleEvent* reply, const InteractionRequest& request, InteractionAnswer& answer, bool folders)
{
    if (answer.cancelled || answer.files.empty())
        return Fail(reply, userCanceledErr, kCanceled);
    if (!request.multipleSelections)
        answer.files.resize(1);
    for (const auto& path : answer.files) {
        std::error_code error;
        const auto status = fs::status(path, error);
        if (path.empty() || path[0] != '/' || !fs::exists(status))
            return Fail(reply, fnfErr, u"The file “" + FromUtf8(path) + u"” wasn’t found.");
        if (folders && !fs::is_directory(status))
            return Fail(reply, paramErr, u"“" + FromUtf8(path) + u"” is not a folder.");
    }
    return ReplyAliases(reply, answer.files, request.multipleSelections);
}

OSErr HandleChooseFile(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    if (OSErr status = CheckInteraction(event, reply))
        return status;
    InteractionRequest request;
    request.kind = Kind::ChooseFile;
    Reading read{event, reply};
    read.text(keyPrompt, request.text, u"prompt");
    read.textList(keyOfType, request.fileTypes, u"file types");
    read.folder(keyDefaultLocation, request.defaultLocation);
    read.boolean(keyInvisibles, request.invisibles, u"invisibles");
    read.boolean(keyMultiple, request.multipleSelections, u"multiple selections allowed");
    read.boolean(keyPackageContents, request.showingPackageContents, u"showing package contents");
    if (read.status)
        return read.status;
    InteractionAnswer answer = Ask(request);
    return ChosenItems(reply, request, answer, false);
}

OSErr HandleChooseFolder(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    if (OSErr status = CheckInteraction(event, reply))
        return status;
    InteractionRequest request;
    request.kind = Kind::ChooseFolder;
    Reading read{event, reply};
    read.text(keyPrompt, request.text, u"prompt");
    read.folder(keyDefaultLocation, request.defaultLocation);
    read.boolean(keyInvisibles, request.invisibles, u"invisibles");
    read.boolean(keyMultiple, request.multipleSelections, u"multiple selections allowed");
    read.boolean(keyPackageContents, request.showingPackageContents, u"showing package contents");
    if (read.status)
        return read.status;
    InteractionAnswer answer = Ask(request);
    return ChosenItems(reply, request, answer, true);
}

OSErr HandleChooseFileName(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    if (OSErr status = CheckInteraction(event, reply))
        return status;
    InteractionRequest request;
    request.kind = Kind::ChooseFileName;
    Reading read{event, reply};
    read.text(keyPrompt, request.text, u"prompt");
    read.text(keyDefaultName, request.defaultName, u"default name");
    read.folder(keyDefaultLocation, request.defaultLocation);
    if (read.status)
        return read.status;
    if (request.defaultName.find(u'/') != std::u16string::npos)
        return Fail(reply, paramErr, u"A file name can’t contain “/”.");
    const InteractionAnswer answer = Ask(request);
    if (answer.cancelled || answer.files.empty())
        return Fail(reply, userCanceledErr, kCanceled);
    // Nothing is made: the answer is the place, whose folder must exist.
    const fs::path place = answer.files.front();
    std::error_code error;
    if (!place.is_absolute() || !place.has_filename() || !fs::is_directory(place.parent_path(), error))
        return Fail(reply, dirNFErr, u"The folder of “" + FromUtf8(place.string()) + u"” wasn’t found.");
    Files::FileLocation location{place.string(), false};
    OwnedDesc file;
    if (OSErr status = Files::MakeFileURLDesc(location, typeFileURLClass, &file.desc))
        return status;
    return ReplyDescriptor(reply, file.desc);
}

// The applications that can be offered: the bundles "Name.app" in the application folders,
// one level deep plus one level of subfolders that are no packages, the first of a name.
void InstalledApplications(std::vector<std::u16string>& names, std::vector<std::string>& paths)
{
    std::vector<std::string> folders{Files::PlatformRoot() + "/Applications"};
    const char* home = std::getenv("HOME");
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && *dataHome == '/')
        folders.push_back(std::string(dataHome) + "/Applications");
    else if (home && *home == '/')
        folders.push_back(std::string(home) + "/.local/share/Applications");
    if (home && *home == '/')
        folders.push_back(std::string(home) + "/Applications");
    std::set<std::u16string> seen;
    std::vector<std::pair<std::u16string, std::string>> found;
    auto look = [&](const fs::path& folder, bool descend, auto& self) -> void {
        std::error_code error;
        fs::directory_iterator it(folder, error), end;
        std::vector<fs::path> entries;
        for (; !error && it != end; it.increment(error))
            entries.push_back(it->path());
        std::sort(entries.begin(), entries.end());
        for (const auto& entry : entries) {
            std::error_code statusError;
            if (!fs::is_directory(entry, statusError))
                continue;
            if (entry.extension() == ".app") {
                const std::u16string name = FromUtf8(entry.stem().string());
                if (seen.insert(name).second)
                    found.emplace_back(name, entry.string());
            } else if (descend && entry.filename().string().front() != '.' && !entry.has_extension()) {
                self(entry, false, self);
            }
        }
    };
    for (const auto& folder : folders)
        look(folder, true, look);
    std::sort(found.begin(), found.end());
    for (auto& [name, path] : found) {
        names.push_back(name);
        paths.push_back(path);
    }
}

// application "Name": the specifier the script sees as an application.
OSErr ApplicationSpecifier(const std::u16string& name, OwnedDesc& result)
{
    OwnedDesc null, key;
    AECreateDesc(typeUnicodeText, name.data(), Size(name.size() * 2), &key.desc);
    return CreateObjSpecifier(typeApplicationClass, &null.desc, formName, &key.desc, false, &result.desc);
}

OSErr HandleChooseApplication(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    if (OSErr status = CheckInteraction(event, reply))
        return status;
    InteractionRequest request;
    request.kind = Kind::ChooseApplication;
    Reading read{event, reply};
    read.text(keyTitle, request.title, u"title");
    read.text(keyPrompt, request.text, u"prompt");
    read.boolean(keyMultiple, request.multipleSelections, u"multiple selections allowed");
    if (read.status)
        return read.status;
    FourCharCode as = typeApplicationClass;
    if (HasParameter(event, keyAs)) {
        CodeParameter(event, keyAs, as);
        if (as != typeApplicationClass && as != typeAliasClass)
            return Fail(reply, errAECoercionFail, u"choose application answers an application or an alias.");
    }
    InstalledApplications(request.items, request.itemPaths);
    InteractionAnswer answer = Ask(request);
    // The handler answers offered items by position, or bundles it found elsewhere by path.
    std::vector<std::string> paths;
    for (int position : answer.chosen)
        if (position >= 1 && std::size_t(position) <= request.itemPaths.size())
            paths.push_back(request.itemPaths[std::size_t(position - 1)]);
    for (const auto& path : answer.files)
        paths.push_back(path);
    if (answer.cancelled || paths.empty())
        return Fail(reply, userCanceledErr, kCanceled);
    if (!request.multipleSelections)
        paths.resize(1);
    for (const auto& path : paths) {
        std::error_code error;
        if (!fs::is_directory(path, error))
            return Fail(reply, fnfErr, u"The application “" + FromUtf8(path) + u"” wasn’t found.");
    }
    if (as == typeAliasClass)
        return ReplyAliases(reply, paths, request.multipleSelections);
    OwnedDesc list;
    AECreateList(nullptr, 0, false, &list.desc);
    for (const auto& path : paths) {
        OwnedDesc application;
        if (OSErr status = ApplicationSpecifier(FromUtf8(fs::path(path).stem().string()), application))
            return status;
        if (!request.multipleSelections)
            return ReplyDescriptor(reply, application.desc);
        AEPutDesc(&list.desc, 0, &application.desc);
    }
    return ReplyDescriptor(reply, list.desc);
}

OSErr HandleChooseURL(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    if (OSErr status = CheckInteraction(event, reply))
        return status;
    InteractionRequest request;
    request.kind = Kind::ChooseURL;
    Reading read{event, reply};
    read.boolean(keyEditableURL, request.editableURL, u"editable URL");
    if (read.status)
        return read.status;
    if (HasParameter(event, keyShowing)) {
        // The kinds of server, by their names as the dictionary spells them.
        static const std::pair<FourCharCode, const char16_t*> kServices[] = {
            {FOUR_CHAR_CODE("http"), u"Web servers"}, {FOUR_CHAR_CODE("ftp "), u"FTP Servers"},
            {FOUR_CHAR_CODE("telh"), u"Telnet hosts"}, {FOUR_CHAR_CODE("fsrv"), u"File servers"},
            {FOUR_CHAR_CODE("nntp"), u"News servers"}, {FOUR_CHAR_CODE("dirs"), u"Directory services"},
            {FOUR_CHAR_CODE("medi"), u"Media servers"}, {FOUR_CHAR_CODE("rmte"), u"Remote applications"},
        };
        OwnedDesc list;
        long count = 0;
        if (AEGetParamDesc(event, keyShowing, typeAEList, &list.desc) != noErr)
            return CoercionFailure(reply, u"services");
        AECountItems(&list.desc, &count);
        for (long i = 1; i <= count; ++i) {
            FourCharCode code = 0;
            const auto known = AEGetNthPtr(&list.desc, i, typeEnumerated, nullptr, nullptr, &code, sizeof code, nullptr) == noErr
                ? std::find_if(std::begin(kServices), std::end(kServices), [&](const auto& s) { return s.first == code; })
                : std::end(kServices);
            if (known == std::end(kServices))
                return Fail(reply, paramErr, u"choose URL shows Web servers, FTP Servers, Telnet hosts, File servers, "
                                             u"News servers, Directory services, Media servers or Remote applications.");
            request.services.push_back(known->second);
        }
    }
    const InteractionAnswer answer = Ask(request);
    if (answer.cancelled || answer.text.empty())
        return Fail(reply, userCanceledErr, kCanceled);
    return ReplyText(reply, answer.text);
}

OSErr HandleChooseColor(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    if (OSErr status = CheckInteraction(event, reply))
        return status;
    InteractionRequest request;
    request.kind = Kind::ChooseColor;
    if (HasParameter(event, keyDefaultColor)) {
        OwnedDesc list;
        long count = 0;
        if (AEGetParamDesc(event, keyDefaultColor, typeAEList, &list.desc) == noErr)
            AECountItems(&list.desc, &count);
        if (count != 3)
            return Fail(reply, paramErr, u"A colour is a list of three numbers from 0 to 65535.");
        for (long i = 1; i <= 3; ++i) {
            SInt32 component = -1;
            if (AEGetNthPtr(&list.desc, i, typeSInt32, nullptr, nullptr, &component, sizeof component, nullptr)
                    != noErr
                || component < 0 || component > 65535)
                return Fail(reply, paramErr, u"A colour is a list of three numbers from 0 to 65535.");
            request.defaultColor[std::size_t(i - 1)] = uint16_t(component);
        }
    }
    const InteractionAnswer answer = Ask(request);
    if (answer.cancelled)
        return Fail(reply, userCanceledErr, kCanceled);
    OwnedDesc list;
    AECreateList(nullptr, 0, false, &list.desc);
    for (uint16_t component : answer.color) {
        const SInt32 value = component;
        AEPutPtr(&list.desc, 0, typeSInt32, &value, sizeof value);
    }
    return ReplyDescriptor(reply, list.desc);
}

OSErr HandleChooseFromList(const AppleEvent* event, AppleEvent* reply, SRefCon)
{
    if (OSErr status = CheckInteraction(event, reply))
        return status;
    InteractionRequest request;
    request.kind = Kind::ChooseFromList;
    // The items keep their own class in the answer: choose from list {1, 2} answers {2}.
    OwnedDesc items;
    if (OSErr status = AEGetParamDesc(event, keyDirect, typeAEList, &items.desc))
        return status == errAEDescNotFound ? Fail(reply, errAEParamMissed, u"Some parameter is missing for choose from list.")
                                           : CoercionFailure(reply, u"items");
    long count = 0;
    AECountItems(&items.desc, &count);
    for (long i = 1; i <= count; ++i) {
        OwnedDesc item;
        std::u16string text;
        if (AEGetNthDesc(&items.desc, i, typeWildCard, nullptr, &item.desc) != noErr || TextOf(item.desc, text) != noErr)
            return CoercionFailure(reply, u"items of the list");
        request.items.push_back(std::move(text));
    }
    std::u16string ok = u"OK", cancel = u"Cancel";
    Reading read{event, reply};
    read.text(keyTitle, request.title, u"title");
    read.text(keyPrompt, request.text, u"prompt");
    read.textList(keyDefaultItems, request.defaultItems, u"default items");
    read.text(keyOKButtonName, ok, u"OK button name");
    read.text(keyCancelButtonName, cancel, u"cancel button name");
    read.boolean(keyMultiple, request.multipleSelections, u"multiple selections allowed");
    read.boolean(keyEmptyAllowed, request.emptySelection, u"empty selection allowed");
    if (read.status)
        return read.status;
    if (request.text.empty())
        request.text = u"Please make your selection:";
    request.buttons = {cancel, ok};
    request.defaultButton = 2;
    request.cancelButton = 1;
    const InteractionAnswer answer = Ask(request);
    if (answer.cancelled)
        return ReplyBoolean(reply, false);
    // Offered items only, each once, in the list's order.
    std::set<int> chosen;
    for (int position : answer.chosen)
        if (position >= 1 && position <= count)
            chosen.insert(position);
    if (!request.multipleSelections && chosen.size() > 1)
        chosen.erase(std::next(chosen.begin()), chosen.end());
    if (chosen.empty() && !request.emptySelection)
        return ReplyBoolean(reply, false);
    OwnedDesc list;
    AECreateList(nullptr, 0, false, &list.desc);
    for (int position : chosen) {
        OwnedDesc item;
        AEGetNthDesc(&items.desc, position, typeWildCard, nullptr, &item.desc);
        AEPutDesc(&list.desc, 0, &item.desc);
    }
    return ReplyDescriptor(reply, list.desc);
}

OSErr HandleChooseRemoteApplication(const AppleEvent*, AppleEvent* reply, SRefCon)
{
    return Fail(reply, errAEEventFailed,
        u"choose remote application is not available on this system: it has no remote Apple events.");
}

}  // namespace

void SetInteractionHandler(InteractionHandler handler)
{
    std::lock_guard lock(gMutex);
    gHandler = std::move(handler);
}

OSErr InstallInteractionCommands()
{
    return InstallSystemHandlers({
        {"sysodlog", HandleDisplayDialog},
        {"sysodisA", HandleDisplayAlert},
        {"sysostdf", HandleChooseFile},
        {"sysostfl", HandleChooseFolder},
        {"sysonwfl", HandleChooseFileName},
        {"sysoppcb", HandleChooseApplication},
        {"sysochra", HandleChooseRemoteApplication},
        {"sysochur", HandleChooseURL},
        {"sysochcl", HandleChooseColor},
        {"gtqpchlt", HandleChooseFromList},
    });
}

}  // namespace StandardAdditions
