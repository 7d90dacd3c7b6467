// applescript URLs, and the commands that make this program (or hand back from it) the
// helper application of the applescript scheme.
#include "Application/URLEvents.h"

#include "AppKit/Alert.h"
#include "AppKit/DocumentController.h"
#include "AppleEvents/AEHandlers.h"
#include "Application/MainController.h"
#include "CarbonCore/FourCharCode.h"
#include "CarbonCore/HexDigits.h"
#include "CarbonCore/MacErrors.h"
#include "CarbonCore/TextEncodings.h"
#include "MacToolboxLib/CAEDesc.h"
#include "Processes/InternetConfig.h"
#include "ScriptDocument/ScriptDocumentBase.h"
#include "services/DisplayText.h"
#include "services/ErrorAlert.h"

#include <QCoreApplication>
#include <QPointer>

#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

constexpr OSType kTraceleafCreator = FOUR_CHAR_CODE("daDU");
constexpr OSType kScriptEditorCreator = FOUR_CHAR_CODE("ToyS");
constexpr AEEventID kGetURLEvent = FOUR_CHAR_CODE("GURL");
constexpr OSErr kUserCanceledErr = -128;

// "Helper•applescript" as a Pascal string in Mac OS Roman.
const unsigned char kHelperKey[] = "\x12" "Helper\xA5" "applescript";

QString Tr(const char* text) { return QCoreApplication::translate("URLEvents", text); }

bool DecodeUTF8(std::string_view bytes, QString& out)
{
    std::u16string units;
    if (CarbonCore::DecodeText(bytes, kCFStringEncodingUTF8, units) != noErr)
        return false;
    out = QString::fromStdU16String(units);
    return true;
}

// The scheme of a URL (RFC 3986: a letter, then letters, digits, "+", "-" and "."), or empty
// when the text is no URL: no scheme, characters no URL holds (controls, blanks, and
// non-ASCII text, which a URL carries percent-escaped), or a "%" without two hex digits.
QString SchemeOfURL(const std::string& url)
{
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0)
        return {};
    for (size_t i = 0; i < colon; ++i) {
        const char c = url[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))
            return {};
    }
    static const std::string kForbidden = " \"<>\\^`{|}";
    for (size_t i = 0; i < url.size(); ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        if (c <= 0x20 || c >= 0x7F || kForbidden.find(char(c)) != std::string::npos)
            return {};
        if (c == '%' && (i + 2 >= url.size() || HexDigitValue(url[i + 1]) < 0 || HexDigitValue(url[i + 2]) < 0))
            return {};
    }
    return QString::fromLatin1(url.data(), qsizetype(colon)).toLower();
}

// The URL's query (after the first "?", up to a "#") with its percent escapes decoded, except
// those of "&", "%" and "=", which cut it into parameters later. False when the decoded bytes
// are no UTF-8.
bool DecodedQuery(const std::string& url, QString& query)
{
    const size_t mark = url.find('?');
    if (mark == std::string::npos) {
        query.clear();
        return true;
    }
    const size_t end = url.find('#', mark);
    const std::string raw = url.substr(mark + 1, end == std::string::npos ? std::string::npos : end - mark - 1);
    std::string bytes;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '%') {
            const char byte = char(HexDigitValue(raw[i + 1]) * 16 + HexDigitValue(raw[i + 2]));
            if (byte == '&' || byte == '%' || byte == '=')
                bytes.append(raw, i, 3);
            else
                bytes += byte;
            i += 2;
        } else {
            bytes += raw[i];
        }
    }
    return DecodeUTF8(bytes, query);
}

ScriptDocumentBase* FrontScriptDocument()
{
    auto* controller = AppKit::DocumentController::sharedIfMade();
    ScriptDocumentBase* current = ScriptDocumentBase::currentDocument();
    // A script handed over only to be debugged takes nothing in: a link's script goes to a new one.
    if (controller == nullptr || current == nullptr || !current->isEditable())
        return nullptr;
    for (AppKit::Document* document : controller->documents())
        if (document == current)
            return current;
    return nullptr;
}

ScriptDocumentBase* NewScriptDocument()
{
    auto* controller = AppKit::DocumentController::shared();
    QString error;
    AppKit::Document* document = controller->openUntitledDocumentAndDisplay(true, &error);
    auto* script = qobject_cast<ScriptDocumentBase*>(document);
    if (script == nullptr)
        throw long(paramErr);
    return script;
}

void AddScript(ScriptDocumentBase* document, const QString& script, bool insert)
{
    if (insert)
        document->insertSourceString(script);
    else
        document->appendSourceString(script);
}

// A link that would add to a script the user has open: the question in a sheet on the
// document's window. The link's sender has had its answer already (nothing waits for the
// user); the user's answer alone decides whether the script is added.
class AdditionQuestion {
public:
    static void Ask(ScriptDocumentBase* document, const QString& script, bool insert)
    {
        auto question = std::shared_ptr<AdditionQuestion>(new AdditionQuestion(document, script, insert));
        question->m_documentGone = QObject::connect(document, &QObject::destroyed, [question] { question->Finish(); });
        question->m_alert->beginSheetModalForWindow(document->windowForSheet(), [question](int returnCode) {
            if (question->m_finished)
                return;
            if (question->m_document && returnCode == AppKit::AlertFirstButtonReturn)
                AddScript(question->m_document, question->m_script, question->m_insert);
            question->Finish();
        });
    }

private:
    AdditionQuestion(ScriptDocumentBase* document, const QString& script, bool insert)
        : m_document(document), m_script(script), m_insert(insert), m_alert(new AppKit::Alert)
    {
        constexpr qsizetype kShownLength = 2000;
        QString shown = script.left(kShownLength);
        if (script.size() > kShownLength)
            shown += QChar(0x2026);
        const QString name = document->displayName();
        m_alert->setMessageText(insert ? Tr("Insert a script from another program into “%1”?").arg(name)
                                       : Tr("Add a script from another program to the end of “%1”?").arg(name));
        m_alert->setInformativeText(shown);
        m_alert->addButtonWithTitle(insert ? Tr("Insert") : Tr("Append"));
        m_alert->addButtonWithTitle(Tr("Cancel"));
    }

    void Finish()
    {
        if (m_finished)
            return;
        m_finished = true;
        QObject::disconnect(m_documentGone);
        m_alert->deleteLater();
    }

    QPointer<ScriptDocumentBase> m_document;
    QString m_script;
    bool m_insert;
    QPointer<AppKit::Alert> m_alert;
    QMetaObject::Connection m_documentGone;
    bool m_finished = false;
};

OSErr PutScriptFromURL(const std::string& url)
{
    // A URL is ASCII: anything else, or no URL at all, is not ours to handle.
    QString text;
    if (!DecodeUTF8(url, text))
        return errAEEventNotHandled;
    const QString scheme = SchemeOfURL(url);
    if (scheme != QLatin1String("applescript") && scheme != QLatin1String("tlapplescript"))
        return errAEEventNotHandled;
    QString query;
    if (!DecodedQuery(url, query))
        return errAEEventNotHandled;

    const auto parameters = ParseURLParameters(query.toStdU16String());
    const auto valueOf = [&](const char16_t* key) {
        const auto found = parameters.find(key);
        return found == parameters.end() ? QString() : QString::fromStdU16String(found->second);
    };
    const QString action = valueOf(u"action").toLower();
    QString script = valueOf(u"script");
    if (!script.isEmpty() && !script.endsWith(QLatin1Char('\n')) && !script.endsWith(QLatin1Char('\r')))
        script += QLatin1Char('\n');

    if (action == QLatin1String("new")) {
        NewScriptDocument()->appendSourceString(script);
    } else if (action == QLatin1String("insert") || action == QLatin1String("append")) {
        const bool insert = action == QLatin1String("insert");
        if (ScriptDocumentBase* document = FrontScriptDocument())
            AdditionQuestion::Ask(document, script, insert);
        else
            AddScript(NewScriptDocument(), script, insert);
    }
    return noErr;
}

// Whether a script of this very program sent the event (its own open location among them);
// an event from another process, or from the command line the program was started with, was
// not.
bool SentByThisProcess(const AppleEvent& event)
{
    SInt32 sender = 0;
    DescType actual = 0;
    Size size = 0;
    return AEGetAttributePtr(&event, keyOriginalAddressAttr, typeKernelProcessID, &actual, &sender, sizeof sender, &size) == noErr
        && sender == SInt32(::getpid());
}

// Answers the event with the refusal and ends its dispatch: the dispatcher takes -1708 from a
// handler as the handler passing the event on, and the next handler of 'GURL' events, the
// standard additions' open location, would open the URL. That is for a script of this program
// to ask; a URL of another scheme handed over from elsewhere is not this program's to open.
OSErr Refuse(AppleEvent* reply, OSErr status)
{
    if (reply && reply->descriptorType == typeAppleEvent) {
        const SInt32 number = status;
        AEPutParamPtr(reply, keyErrorNumber, typeSInt32, &number, sizeof number);
    }
    return noErr;
}

// Reads the helper record of the applescript scheme; false when there is none of 68 bytes.
bool ReadHelper(ICInstance inst, ICAppSpec& spec)
{
    long size = sizeof spec;
    return ICGetPref(inst, kHelperKey, nullptr, &spec, &size) == noErr && size == long(sizeof spec);
}

// Runs `change` inside a read-write session of an Internet Config instance. A failure ends
// the command once the instance is stopped, with the error shown (the user's cancel is not).
template <typename Change>
OSStatus RunHelperSession(Change change)
{
    ICInstance inst = nullptr;
    if (const OSStatus started = ICStart(&inst, kTraceleafCreator); started != noErr)
        return started;
    OSStatus status = ICBegin(inst, kICReadWritePerm);
    if (status == noErr) {
        status = change(inst);
        const OSStatus ended = ICEnd(inst);
        if (status == noErr)
            status = ended;
    }
    ICStop(inst);
    return status;
}

template <typename Change>
void WithHelperSession(Change change)
{
    if (const OSStatus status = RunHelperSession(change); !ErrorAlertIsSilent(status))
        ShowErrorAlert(Tr("The helper application of applescript links could not be changed."), status, nullptr);
}

}  // namespace

OSErr HandleGetURLEvent(const AppleEvent* event, AppleEvent* reply, SRefCon /*refcon*/)
{
    try {
        const CAEDescReader theEvent(*event);
        CAEDesc eventID;
        theEvent.GetAttribute(keyEventIDAttr, eventID, typeType);
        if (eventID.GetTypeType() != kGetURLEvent)
            return errAEEventNotHandled;
        CAEDesc direct;
        theEvent.GetProperty(keyDirectObject, direct);
        std::string url;
        direct.GetString(url);
        const OSErr status = PutScriptFromURL(url);
        if (status == errAEEventNotHandled && !SentByThisProcess(*event))
            return Refuse(reply, status);
        return status;
    } catch (long status) {
        return OSErr(status);
    } catch (...) {
        return -10000;
    }
}

void MainController::doInstallASURLHelper(QObject* /*sender*/)
{
    WithHelperSession([](ICInstance inst) -> OSStatus {
        ICAppSpec spec{};
        if (ReadHelper(inst, spec) && InternetConfig::AppSpecCreator(spec) != kTraceleafCreator) {
            const QString current = InternetConfig::AppSpecName(spec);
            AppKit::Alert alert;
            alert.setMessageText(Tr("Install AppleScript:// Helper"));
            alert.setInformativeText(Tr("%1 is the current helper application for the appleScript:// protocol.\r\r"
                                        "Do you want to replace %1 with Traceleaf?").arg(current));
            alert.addButtonWithTitle(Tr("Replace"));
            alert.addButtonWithTitle(Tr("Cancel"));
            if (alert.runModal() != AppKit::AlertFirstButtonReturn)
                return kUserCanceledErr;
        }
        const ICAppSpec ours = InternetConfig::MakeAppSpec(kTraceleafCreator, QStringLiteral("Traceleaf"));
        return ICSetPref(inst, kHelperKey, kICAttrNoChange, &ours, sizeof ours);
    });
}

void MainController::doUninstallASURLHelper(QObject* /*sender*/)
{
    WithHelperSession([](ICInstance inst) -> OSStatus {
        ICAppSpec spec{};
        if (!ReadHelper(inst, spec))
            return noErr;
        if (InternetConfig::AppSpecCreator(spec) == kTraceleafCreator) {
            const ICAppSpec theirs = InternetConfig::MakeAppSpec(kScriptEditorCreator, QStringLiteral("Script Editor"));
            return ICSetPref(inst, kHelperKey, kICAttrNoChange, &theirs, sizeof theirs);
        }
        AppKit::Alert alert;
        alert.setMessageText(Tr("Cannot Remove AppleScript Protocol"));
        alert.setInformativeText(
            Tr("%1 is already defined as the helper application for the applescript:// protocol.").arg(InternetConfig::AppSpecName(spec)));
        alert.addButtonWithTitle(Tr("OK"));
        alert.runModal();
        return noErr;
    });
}
