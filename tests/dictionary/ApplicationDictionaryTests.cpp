// Dictionary: an application's dictionary talking to the running application (TextPad):
// its address, sending events and reading replies, error replies, the resend after the
// process went away, the out-of-date test, and the built-in types.

#include "SdefTestSupport.h"
#include "TextPadProcess.h"

#include "dictionary/Dictionary.h"
#include "dictionary/SDEFEntries.h"
#include "MacToolboxLib/SendAppleEvent.h"


#include "AppleEvents/AEObjects.h"
#include "AppleEvents/AESend.h"
#include "CarbonCore/MacErrors.h"
#include "Foundation/Bundle.h"
#include "Foundation/UserDefaults.h"
#include "support/ScratchFolder.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

using namespace dictionarytest;

namespace {

constexpr DescType kDocument = FOUR_CHAR_CODE("docu");

// Installs a host for one test, and the built-in one again however the test ends.
struct ScopedHost {
    explicit ScopedHost(Dictionary::Host* host) { Dictionary::SetHost(host); }
    ~ScopedHost() { Dictionary::SetHost(nullptr); }
};

class ApplicationDictionary : public ::testing::Test {
protected:
    void SetUp() override { SetMainThread(); }

    // A dictionary of TextPad, read as the loader reads it: the sdef, recorded as the
    // application's.
    std::unique_ptr<Dictionary> Load()
    {
        auto dictionary = std::make_unique<Dictionary>();
        std::ifstream sdef(mTextPad.SdefPath(), std::ios::binary);
        dictionary->SetFile(sdef, mTextPad.Application());
        return dictionary;
    }

    long CountDocuments(Dictionary& dictionary)
    {
        CAEDesc type;
        type.Set(typeType, &kDocument, sizeof kDocument);
        const QVX::CAEParameter each(keyAEObjectClass, &type);
        CAEDesc reply;
        dictionary.SendEvent(reply, kAEWaitReply, kAECoreSuite, kAECountElements, &each);
        return reply.GetLong();
    }

    void MakeDocument(Dictionary& dictionary)
    {
        CAEDesc type;
        type.Set(typeType, &kDocument, sizeof kDocument);
        const QVX::CAEParameter cls(keyAEObjectClass, &type);
        dictionary.SendEventIgnoreReply(kAEWaitReply, kAECoreSuite, kAECreateElement, nullptr,
                                        &cls);
    }

    TextPadProcess mTextPad;
};

ProcessSerialNumber PSNOf(const CAEDescReader& address)
{
    ProcessSerialNumber psn{};
    EXPECT_EQ(address.GetType(), typeProcessSerialNumber);
    address.GetData(&psn, sizeof psn);
    return psn;
}

TEST_F(ApplicationDictionary, SendsEventsToTheRunningApplication)
{
    ASSERT_NO_FATAL_FAILURE(mTextPad.Start());
    auto dictionary = Load();
    EXPECT_NE(dictionary->FindClassByName(u"document"), nullptr);

    const ProcessSerialNumber psn = PSNOf(dictionary->GetTargetAddress());
    EXPECT_EQ(psn.highLongOfPSN, 1u);
    EXPECT_EQ(pid_t(psn.lowLongOfPSN), mTextPad.Pid());
    // Built once and kept.
    EXPECT_EQ(&dictionary->GetTargetAddress(), &dictionary->GetTargetAddress());

    EXPECT_EQ(CountDocuments(*dictionary), 0);
    MakeDocument(*dictionary);
    MakeDocument(*dictionary);
    EXPECT_EQ(CountDocuments(*dictionary), 2);
    EXPECT_EQ(dictionary->GetCurrentReturnID(), 0);

    // A reply without a direct parameter leaves the reply null and is no failure.
    CAEDesc reply;
    reply.Set(typeSInt32, "abcd", 4);
    dictionary->SendEvent(reply, kAEWaitReply, kCoreEventClass, kAEOpenApplication);
    EXPECT_EQ(reply.GetType(), typeNull);
    EXPECT_FALSE(reply.HasData());

    // An error reply becomes an AEException with the reply's number and (missing) text.
    CAEDesc name;
    name.SetString(QStringLiteral("no such document"));
    CAEDesc app, specifier;
    ASSERT_EQ(CreateObjSpecifier(kDocument, &app, formName, &name, false, &specifier), noErr);
    const QVX::CAEParameter direct(keyDirectObject, &specifier);
    try {
        dictionary->SendEvent(reply, kAEWaitReply, kAECoreSuite, kAEGetData, &direct);
        ADD_FAILURE() << "no failure";
    } catch (const Dictionary::AEException& failure) {
        EXPECT_EQ(failure.mError, errAENoSuchObject);
        EXPECT_EQ(failure.mMessage, u"");
        EXPECT_EQ(failure.mDictionary, dictionary.get());
    }
    EXPECT_EQ(dictionary->GetCurrentReturnID(), 0);
}

TEST_F(ApplicationDictionary, AnApplicationThatDoesNotRunHasNoProcess)
{
    auto dictionary = Load();
    const ProcessSerialNumber psn = PSNOf(dictionary->GetTargetAddress());
    EXPECT_EQ(psn.highLongOfPSN, 0u);
    EXPECT_EQ(psn.lowLongOfPSN, 0u);
    try {
        CountDocuments(*dictionary);
        ADD_FAILURE() << "no failure";
    } catch (const Dictionary::AEException& failure) {
        EXPECT_EQ(failure.mError, procNotFound);
    }
}

TEST_F(ApplicationDictionary, AfterARelaunchTheEventReachesTheNewProcess)
{
    ASSERT_NO_FATAL_FAILURE(mTextPad.Start());
    auto dictionary = Load();
    MakeDocument(*dictionary);
    EXPECT_EQ(CountDocuments(*dictionary), 1);
    const CAEDescReader& first = dictionary->GetTargetAddress();
    const pid_t firstPid = mTextPad.Pid();

    mTextPad.End();
    ASSERT_NO_FATAL_FAILURE(mTextPad.Start());
    ASSERT_NE(mTextPad.Pid(), firstPid);
    // The first send finds the old process gone, looks the application up again and reaches
    // the new one, which has no documents yet.
    EXPECT_EQ(CountDocuments(*dictionary), 0);
    EXPECT_EQ(pid_t(PSNOf(dictionary->GetTargetAddress()).lowLongOfPSN), mTextPad.Pid());
    // The address handed out before stays readable.
    EXPECT_EQ(pid_t(PSNOf(first).lowLongOfPSN), firstPid);
}

TEST_F(ApplicationDictionary, AnApplicationThatQuitsMidEventIsReported)
{
    // Sends as the program does, and ends the (paused) application the first time the wait
    // for the reply idles: the event is out by then, its answer never comes.
    struct DeathHost : Dictionary::Host {
        explicit DeathHost(TextPadProcess& textPad) : mTextPad(textPad) {}
        long SendWithProgress(const AEDesc* event, AEDesc* reply, long sendMode, const TCLString&,
                              const TCLString&) override
        {
            const auto endTextPad = [](void* context) {
                static_cast<DeathHost*>(context)->mTextPad.End();
                return true;
            };
            return QVX::SendAppleEvent(event, reply, sendMode, 0, kAEDefaultTimeout, endTextPad, this);
        }
        void ApplicationDied(const CFileSpec& application, const AEDesc* event) override
        {
            mApplication = application.GetPath();
            mEventClass = 0;
            AEGetAttributePtr(event, keyEventClassAttr, typeType, nullptr, &mEventClass,
                              sizeof mEventClass, nullptr);
        }
        TextPadProcess& mTextPad;
        std::string mApplication;
        AEEventClass mEventClass = 0;
    } host(mTextPad);
    ASSERT_NO_FATAL_FAILURE(mTextPad.Start());
    auto dictionary = Load();
    const std::string application = mTextPad.Application().GetPath();
    mTextPad.Pause();
    const ScopedHost installed(&host);
    try {
        CountDocuments(*dictionary);
        ADD_FAILURE() << "no failure";
    } catch (const Dictionary::AEException& failure) {
        EXPECT_EQ(failure.mError, connectionInvalid);
    }
    EXPECT_EQ(host.mApplication, application);
    EXPECT_EQ(host.mEventClass, kAECoreSuite);
}

// The worker's send and the main thread's are out together when the application quits: both
// fail, and its user hears of it once.
TEST_F(ApplicationDictionary, AnApplicationThatQuitsUnderSeveralSendsIsReportedOnce)
{
    struct CountingHost : Dictionary::Host {
        CountingHost(TextPadProcess& textPad, Dictionary*& dictionary) : mTextPad(textPad), mDictionary(dictionary) {}
        long SendWithProgress(const AEDesc* event, AEDesc* reply, long sendMode, const TCLString&,
                              const TCLString&) override
        {
            // The main thread's event is out; once the worker's is out too, the application ends.
            auto endTextPad = [](void* context) {
                auto* self = static_cast<CountingHost*>(context);
                if (!self->mEnded && self->mDictionary->GetCurrentReturnID() != 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    self->mTextPad.End();
                    self->mEnded = true;
                }
                return true;
            };
            return QVX::SendAppleEvent(event, reply, sendMode, 0, kAEDefaultTimeout, endTextPad, this);
        }
        void ApplicationDied(const CFileSpec&, const AEDesc*) override { ++mReports; }
        TextPadProcess& mTextPad;
        Dictionary*& mDictionary;
        bool mEnded = false;
        std::atomic<int> mReports{0};
    };
    ASSERT_NO_FATAL_FAILURE(mTextPad.Start());
    auto dictionary = Load();
    Dictionary* sending = dictionary.get();
    CountingHost host(mTextPad, sending);
    mTextPad.Pause();
    const ScopedHost installed(&host);
    std::atomic<long> workerStatus{noErr};
    std::thread worker([&] {
        try {
            CountDocuments(*dictionary);
        } catch (const Dictionary::AEException& failure) {
            workerStatus = failure.mError;
        }
    });
    long mainStatus = noErr;
    try {
        CountDocuments(*dictionary);
    } catch (const Dictionary::AEException& failure) {
        mainStatus = failure.mError;
    }
    worker.join();
    EXPECT_EQ(mainStatus, connectionInvalid);
    EXPECT_EQ(workerStatus.load(), connectionInvalid);
    EXPECT_EQ(host.mReports.load(), 1);
}

TEST_F(ApplicationDictionary, OutOfDateOnlyAsTheFileOrTheCacheSays)
{
    auto dictionary = Load();
    EXPECT_FALSE(dictionary->IsOutOfDate());

    // A dictionary from the sdef cache: with the cache preference on, a missing cached sdef
    // answers false; a current one leaves the decision to the file test.
    struct CacheHost : Dictionary::Host {
        bool MakeSDEFCacheSpec(const CFileSpec&) override
        {
            if (!mCurrent)
                throw long(fnfErr);
            return mValid;
        }
        bool mCurrent = false;
        bool mValid = true;
    } host;
    const ScopedHost installed(&host);
    dictionary->SetCached(true);
    Foundation::UserDefaults::standardUserDefaults().setBool(QStringLiteral("PrefDictCacheSdefs4.5"),
                                                             true);
    EXPECT_FALSE(dictionary->IsOutOfDate());
    host.mCurrent = true;
    EXPECT_FALSE(dictionary->IsOutOfDate());
    host.mValid = false;
    EXPECT_TRUE(dictionary->IsOutOfDate());
    Foundation::UserDefaults::standardUserDefaults().setBool(QStringLiteral("PrefDictCacheSdefs4.5"),
                                                             false);
    EXPECT_FALSE(dictionary->IsOutOfDate());
}

TEST_F(ApplicationDictionary, StandardTypesAreMergedAndTheUnusedHidden)
{
    struct AlertHost : Dictionary::Host {
        void ShowAlert(const TCLString& title, const TCLString& message, const TCLString&) override
        {
            mTitle = title;
            mMessage = message;
        }
        TCLString mTitle, mMessage;
    } host;
    const ScopedHost installed(&host);
    // The program's bundle, whose resources hold the built-in types.
    const auto bundle = testsupport::MakeScratchFolder("types") / "Traceleaf.app";
    std::filesystem::create_directories(bundle / "Contents" / "Resources");
    testsupport::WriteFileBytes(bundle / "Contents" / "Info.plist",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        "<key>CFBundleExecutable</key><string>Traceleaf</string></dict></plist>\n");
    const auto previousBundle = Foundation::Bundle::MainBundle();
    Foundation::Bundle::SetMainBundle(
        Foundation::Bundle::BundleWithPath(QString::fromStdString(bundle.string())));
    const std::string types = (bundle / "Contents" / "Resources" / "sdefTypes.sdef").string();

    // Without the file the dictionary stays as it was.
    auto dictionary = Load();
    const std::size_t classes = dictionary->GetClasses().size();
    dictionary->LoadStandardTypes();
    EXPECT_EQ(dictionary->GetClasses().size(), classes);

    std::ofstream(types) << "<dictionary><suite name='Type Definitions' code='QVX '>"
                            "<value-type name='text' code='ctxt'/><value-type name='unused thing' "
                            "code='unus'/><class name='document' code='XXXX'/></suite></dictionary>";
    dictionary->LoadStandardTypes();
    // The application's own definitions win; what nothing uses is hidden.
    EXPECT_EQ(dictionary->FindClassByName(u"document")->mAECode, kDocument);
    ASSERT_NE(dictionary->FindTypeByName(u"unused thing"), nullptr);
    EXPECT_TRUE(dictionary->FindTypeByName(u"unused thing")->mHidden);
    EXPECT_FALSE(dictionary->FindTypeByName(u"text")->mHidden);
    EXPECT_TRUE(host.mMessage.empty());

    // Malformed XML is alerted on the main thread and passed on.
    std::ofstream(types) << "<dictionary><suite name='x'>";
    auto damaged = Load();
    EXPECT_THROW(damaged->LoadStandardTypes(), QVX::XML::Exception);
    // In words, naming the file and where it went wrong, though the bundle has no strings table.
    EXPECT_EQ(host.mTitle, u"Damaged Scripting Definition");
    EXPECT_NE(host.mMessage.find(u"\u201CsdefTypes.sdef\u201D is damaged:"), TCLString::npos)
        << QString::fromStdU16String(host.mMessage).toStdString();
    EXPECT_NE(host.mMessage.find(u"(line 1, column "), TCLString::npos)
        << QString::fromStdU16String(host.mMessage).toStdString();
    Foundation::Bundle::SetMainBundle(previousBundle);
}

// The types the program ships with its bundle: what dictionaries name without defining.
TEST_F(ApplicationDictionary, ShippedStandardTypesDefineTheStandardTypes)
{
    const auto previousBundle = Foundation::Bundle::MainBundle();
    Foundation::Bundle::SetMainBundle(Foundation::Bundle::BundleWithPath(QStringLiteral(TRACELEAF_APP_BUNDLE)));
    auto dictionary = Load();
    ASSERT_NO_THROW(dictionary->LoadStandardTypes());
    Foundation::Bundle::SetMainBundle(previousBundle);

    const struct {
        const char16_t* name;
        FourCharCode code;
    } types[] = {
        {u"any", FOUR_CHAR_CODE("****")},  {u"text", FOUR_CHAR_CODE("TEXT")},
        {u"integer", FOUR_CHAR_CODE("long")}, {u"real", FOUR_CHAR_CODE("doub")},
        {u"number", FOUR_CHAR_CODE("nmbr")}, {u"boolean", FOUR_CHAR_CODE("bool")},
        {u"date", FOUR_CHAR_CODE("ldt ")},  {u"file", FOUR_CHAR_CODE("file")},
        {u"alias", FOUR_CHAR_CODE("alis")}, {u"specifier", FOUR_CHAR_CODE("obj ")},
        {u"location specifier", FOUR_CHAR_CODE("insl")}, {u"type", FOUR_CHAR_CODE("type")},
        {u"record", FOUR_CHAR_CODE("reco")}, {u"save options", FOUR_CHAR_CODE("savo")},
    };
    for (const auto& type : types) {
        const SDEFDictionary::DataTypeEntry* entry = dictionary->FindTypeByName(type.name);
        ASSERT_NE(entry, nullptr) << QString::fromStdU16String(type.name).toStdString();
        EXPECT_EQ(entry->mAECode, type.code) << QString::fromStdU16String(type.name).toStdString();
    }
    // The application's own classes win, and the built-in types nothing uses stay hidden.
    EXPECT_EQ(dictionary->FindClassByName(u"document")->mAECode, kDocument);
    EXPECT_TRUE(dictionary->FindTypeByName(u"picture")->mHidden);
}

}  // namespace
