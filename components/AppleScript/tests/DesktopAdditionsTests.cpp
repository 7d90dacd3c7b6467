// The standard additions that reach the desktop: say with the real speech synthesizer (into
// sound files, so nothing needs a sound card), open location with an opener on PATH that
// notes its arguments, display notification to a notification service on a session bus the
// test starts, and the commands this system cannot serve.

#include "AdditionsFixture.h"

#include "additions/StandardAdditions.h"
#include "support/BusDaemon.h"
#include "support/ScratchFolder.h"

#include <dbus/dbus.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>
#include <unistd.h>

using namespace ComponentTests;

namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the length of a scope.
class ScopedVariable {
public:
    // The old value is copied before the change, because the pointer getenv returns may not
    // survive setenv. The name is kept as a bare pointer, so it must outlive the object, as a
    // string literal does.
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

class DesktopAdditionsTest : public AdditionsTest {
protected:
    // The folder is made at the first call and then shared by the tests of this process, so each
    // test needs file names that no other test uses.
    static fs::path Scratch(const std::string& name)
    {
        static const fs::path folder = testsupport::MakeScratchFolder("desktop");
        return folder / name;
    }
};

struct DesktopCase {
    std::string script;
    std::string expected;
};

}  // namespace

TEST_F(DesktopAdditionsTest, SaySavesSpeechAsASoundFile)
{
    const fs::path plain = Scratch("plain.wav"), tuned = Scratch("tuned.wav");
    const std::vector<DesktopCase> cases = {
        {"say \"Hello there\" saving to POSIX file \"" + plain.string() + "\"", ""},
        {"say \"-v nonsense [[slnc 10]]\" using \"en-us\" speaking rate 220 pitch 70 volume 0.5 "
         "saving to \"" + tuned.string() + "\"",
            ""},
        {"say \"hi\" using \"Nobody\" saving to \"" + Scratch("none.wav").string() + "\"",
            "error -50: The voice “Nobody” is not one of the speech synthesizer’s voices."},
        {"say \"hi\" saving to \"" + Scratch("missing/x.wav").string() + "\"",
            "error -120: The sound file “" + Scratch("missing/x.wav").string() + "” could not be written."},
        {"say \"hi\" speaking rate \"fast\"", "error -1700: Can’t make the speaking rate into the type it needs."},
        // Spoken on while the script goes on (to no sound card here), then stopped.
        {"say \"a long sentence to speak\" without waiting until completion\nsay \"\" with stopping current speech\n1",
            "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(Run(c.script), c.expected);
    }
    for (const auto& file : {plain, tuned}) {
        const std::string bytes = testsupport::ReadFileBytes(file);
        // The size is asserted first because substr(8, 4) throws on text shorter than 8 bytes. A
        // WAVE file has "RIFF" in bytes 0 to 3, a size in bytes 4 to 7 and "WAVE" in bytes 8 to
        // 11.
        ASSERT_GT(bytes.size(), 1000u) << file;
        EXPECT_EQ(bytes.substr(0, 4), "RIFF");
        EXPECT_EQ(bytes.substr(8, 4), "WAVE");
    }
    EXPECT_FALSE(fs::exists(Scratch("none.wav")));
    // Saving again replaces the file.
    const auto before = fs::file_size(plain);
    EXPECT_EQ(Run("say \"Hello there, and a good deal more to say this time\" saving to \"" + plain.string() + "\""), "");
    EXPECT_GT(fs::file_size(plain), before);
    // A link another user put beside the file, under the name a save of this process once took
    // for its new sound: neither the link nor the file it names is written.
    const fs::path victim = Scratch("victim.txt"), planted = plain.string() + ".say-" + std::to_string(::getpid());
    testsupport::WriteFileBytes(victim, "mine");
    fs::create_symlink(victim, planted);
    EXPECT_EQ(Run("say \"Hi\" saving to \"" + plain.string() + "\""), "");
    EXPECT_EQ(testsupport::ReadFileBytes(victim), "mine");
    EXPECT_TRUE(fs::is_symlink(planted));
    // Had the save taken the planted link for its new file and renamed it over the target,
    // plain.wav itself would now be a link.
    EXPECT_FALSE(fs::is_symlink(plain));
}

TEST_F(DesktopAdditionsTest, OpenLocationHandsTheURLToTheOpenerAsOneArgument)
{
    const fs::path bin = Scratch("bin"), noted = Scratch("opened.txt");
    fs::create_directories(bin);
    // The script notes its argument count and then each argument, because printf reuses its format
    // until the arguments run out: one URL gives 1|URL|, while a URL split in two would give
    // 2|first|second|. The note's path sits in single quotes, so it must hold none itself.
    testsupport::WriteFileBytes(bin / "xdg-open",
        "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + noted.string() + "'\n"
        "case \"$1\" in nothing:*) exit 3 ;; esac\nexit 0\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    // The new value is built in full before the constructor changes PATH, so the pointer from
    // getenv is still good when it is read.
    ScopedVariable searchPath("PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin"));

    const std::string tricky = "https://example.org/a b?q=$(touch " + Scratch("pwned").string() + ")&x='y'";
    // Error -50 is for text refused before the opener starts, and -10814 for an opener that ran
    // and failed, here with status 3.
    const std::vector<DesktopCase> cases = {
        {"open location \"https://example.org/search?q=a&b=c\"", ""},
        {"open location \"mailto:someone@example.org\"", ""},
        {"open location \"nothing:here\"", "error -10814: No application could open “nothing:here”."},
        {"open location \"-x https://example.org\"", "error -50: “-x https://example.org” is not a URL."},
        {"open location \"example.org\"", "error -50: “example.org” is not a URL."},
        {"open location \"https://exa mple.org\"", "error -50: “https://exa mple.org” is not a URL."},
        {"open location \"\"", "error -50: “” is not a URL."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        std::error_code ignored;
        // A note left by the case before would break the absence check below and could hide an
        // opener that did not run.
        fs::remove(noted, ignored);
        EXPECT_EQ(Run(c.script), c.expected);
        if (c.expected.empty()) {
            // The command with its opening quote takes 15 characters and the closing quote one
            // more, so a script of 50 characters holds a URL of 50 - 16 = 34.
            const std::string url = c.script.substr(15, c.script.size() - 16);
            EXPECT_EQ(testsupport::ReadFileBytes(noted), "1|" + url + "|");
        } else if (c.expected.find("-50") != std::string::npos) {
            // The -10814 case is not checked for a note, since the opener writes one before it
            // exits with 3.
            EXPECT_FALSE(fs::exists(noted));
        }
    }
    // Shell text in a URL is only text: the URL is refused for its space, and nothing ran.
    EXPECT_EQ(Run("open location \"" + tricky + "\""), "error -50: “" + tricky + "” is not a URL.");
    EXPECT_FALSE(fs::exists(Scratch("pwned")));
    // With %20 for the space the URL is accepted, so the opener runs and must receive the dollar
    // sign, parentheses, ampersand and quotes unchanged. A shell in between would have acted on
    // them.
    const std::string quoted = "https://example.org/?q=$(touch%20" + Scratch("pwned").string() + ")&x='y'";
    EXPECT_EQ(Run("open location \"" + quoted + "\""), "");
    EXPECT_EQ(testsupport::ReadFileBytes(noted), "1|" + quoted + "|");
    EXPECT_FALSE(fs::exists(Scratch("pwned")));
}

TEST_F(DesktopAdditionsTest, OpenLocationWithoutAnOpenerSaysSo)
{
    const fs::path empty = Scratch("empty-bin");
    fs::create_directories(empty);
    // PATH holds nothing but an empty folder, so an xdg-open installed on the machine cannot be
    // found.
    ScopedVariable searchPath("PATH", empty.string());
    EXPECT_EQ(Run("open location \"https://example.org\""),
        "error -10814: The desktop’s opener (xdg-open) is not installed.");
}

namespace {

// A session bus of the test's own: dbus-daemon with a socket in the scratch tree.
class TestBus {
public:
    TestBus()
    {
        const fs::path folder = testsupport::MakeScratchFolder("bus");
        const std::string config = (folder / "bus.conf").string();
        testsupport::WriteFileBytes(config,
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>unix:path=" + (folder / "bus").string() + "</listen>"
            "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
            "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n");
        daemon_.Start({"--config-file=" + config}, &problem_);
    }
    bool running() const { return daemon_.running(); }
    const std::string& problem() const { return problem_; }
    std::string address() const { return daemon_.address(); }

private:
    testsupport::BusDaemon daemon_;
    std::string problem_;
};

struct Notification {
    std::string appName, summary, body, soundName;
};

// The notification service: owns the name and answers one Notify call.
class NotificationService {
public:
    // Connects, registers and claims the name in that order, each step only if the one before
    // succeeded. A failure leaves owned_ false, so ready() must be checked before serveOne(),
    // which uses the connection unchecked. problem_ can be empty even then, because a name held by
    // another client is a reply, not an error.
    explicit NotificationService(const std::string& address)
    {
        DBusError error;
        dbus_error_init(&error);
        // A private connection is not shared with other libdbus users in this process, so reading
        // from it cannot take messages meant for them.
        connection_ = dbus_connection_open_private(address.c_str(), &error);
        if (connection_ && dbus_bus_register(connection_, &error))
            owned_ = dbus_bus_request_name(connection_, "org.freedesktop.Notifications", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error)
                == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
        if (dbus_error_is_set(&error))
            problem_ = error.message;
        dbus_error_free(&error);
    }
    // The thread is joined first because it uses the connection, and destroying a joinable
    // std::thread ends the program. libdbus wants a private connection closed before its last
    // reference goes; closing also gives up the name, so a later service can claim it.
    ~NotificationService()
    {
        if (thread_.joinable())
            thread_.join();
        if (connection_) {
            dbus_connection_close(connection_);
            dbus_connection_unref(connection_);
        }
    }
    bool ready() const { return owned_; }
    const std::string& problem() const { return problem_; }

    // Serves one Notify call on a thread of its own (giving up after a bounded number of
    // turns, so a test that fails cannot hang).
    void serveOne()
    {
        thread_ = std::thread([this] {
            // Each turn waits at most 100 ms for traffic, so 300 turns come to about 30 seconds.
            // received_ needs no lock: this thread sets it, and received() reads it after the
            // join.
            for (int turn = 0; turn < 300 && !received_; ++turn) {
                dbus_connection_read_write(connection_, 100);
                // One read can bring in several messages, so the queue is emptied. Each popped
                // message belongs to the caller and is released whether or not it was a Notify
                // call.
                while (DBusMessage* message = dbus_connection_pop_message(connection_)) {
                    if (dbus_message_is_method_call(message, "org.freedesktop.Notifications", "Notify"))
                        take(message);
                    dbus_message_unref(message);
                }
            }
        });
    }
    // Waits for the thread to end, up to the whole 30 seconds if no call comes; the result is then
    // empty.
    const std::optional<Notification>& received()
    {
        if (thread_.joinable())
            thread_.join();
        return received_;
    }

private:
    // Reads the arguments in the order the notification interface fixes: application name,
    // replaced id, icon, summary, body, actions, hints. The timeout that follows is not read.
    void take(DBusMessage* message)
    {
        Notification notification;
        DBusMessageIter args;
        dbus_message_iter_init(message, &args);
        // Steps on even when the argument is not a string, so that the later ones keep their
        // places; such an argument reads as empty text.
        auto text = [&] {
            const char* value = "";
            if (dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_STRING)
                dbus_message_iter_get_basic(&args, &value);
            dbus_message_iter_next(&args);
            return std::string(value);
        };
        notification.appName = text();
        dbus_message_iter_next(&args);  // replaces id
        text();                         // icon
        notification.summary = text();
        notification.body = text();
        dbus_message_iter_next(&args);  // actions
        DBusMessageIter hints, entry, variant;
        // The hints are an array of dictionary entries, each a string key and a variant, so a
        // value is reached by recursing three times. An empty array ends the loop at once.
        dbus_message_iter_recurse(&args, &hints);
        while (dbus_message_iter_get_arg_type(&hints) == DBUS_TYPE_DICT_ENTRY) {
            dbus_message_iter_recurse(&hints, &entry);
            const char* key = "";
            dbus_message_iter_get_basic(&entry, &key);
            dbus_message_iter_next(&entry);
            dbus_message_iter_recurse(&entry, &variant);
            if (std::string(key) == "sound-name" && dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_STRING) {
                const char* value = "";
                dbus_message_iter_get_basic(&variant, &value);
                notification.soundName = value;
            }
            dbus_message_iter_next(&hints);
        }
        received_ = notification;
        DBusMessage* reply = dbus_message_new_method_return(message);
        const dbus_uint32_t id = 1;
        dbus_message_append_args(reply, DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID);
        dbus_connection_send(connection_, reply, nullptr);
        // Sending may only queue the reply. Since received_ is now set, the loop in serveOne()
        // ends and would not write it out, so it is flushed here.
        dbus_connection_flush(connection_);
        dbus_message_unref(reply);
    }

    DBusConnection* connection_ = nullptr;
    bool owned_ = false;
    std::string problem_;
    std::thread thread_;
    std::optional<Notification> received_;
};

}  // namespace

TEST_F(DesktopAdditionsTest, DisplayNotificationReachesTheNotificationService)
{
    TestBus bus;
    ASSERT_TRUE(bus.running()) << bus.problem();
    ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", bus.address());
    {
        // The block ends this service, and with it its hold on the name, before the next one asks
        // for it.
        NotificationService service(bus.address());
        ASSERT_TRUE(service.ready()) << service.problem();
        service.serveOne();
        EXPECT_EQ(Run("display notification \"Backup done\" with title \"Backup\" subtitle \"3 files\" "
                      "sound name \"complete\""),
            "");
        const auto& got = service.received();
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->summary, "Backup");
        // The subtitle is expected as the first line of the body, above the text itself.
        EXPECT_EQ(got->body, "3 files\nBackup done");
        EXPECT_EQ(got->soundName, "complete");
        EXPECT_FALSE(got->appName.empty());
    }
    {
        NotificationService service(bus.address());
        ASSERT_TRUE(service.ready()) << service.problem();
        service.serveOne();
        EXPECT_EQ(Run("display notification \"Only text\""), "");
        const auto& got = service.received();
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->body, "Only text");
        EXPECT_EQ(got->soundName, "");
    }
    // A bus with no notification service, and no bus at all: the notification is dropped.
    EXPECT_EQ(Run("display notification \"nobody listens\""), "");
    ScopedVariable noBus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    EXPECT_EQ(Run("display notification \"no bus\" with title \"T\""), "");
}

TEST_F(DesktopAdditionsTest, WaitingBeepingAndWhatThisSystemCannotDo)
{
    // The closing number in the first two scripts shows that they ran to the end: a delay of -1 is
    // no error, and text that reads as a number is accepted, while "soon" and "loud" are not.
    const std::vector<DesktopCase> cases = {
        {"delay 0\nbeep\nbeep 2\n1", "1"},
        {"delay 0.01\ndelay -1\ndelay \"0\"\n2", "2"},
        {"delay \"soon\"", "error -1700: Can’t make the delay into a number."},
        {"beep \"loud\"", "error -1700: Can’t make the number of beeps into an integer."},
        {"mount volume \"share\" on server \"files.example.org\" as user name \"me\" with password \"pw\"",
            "error -10000: mount volume is not available on this system: mount the server with the desktop’s file "
            "manager."},
        {"summarize \"One. Two. Three.\" in 1", "error -10000: summarize is not available on this system."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(Run(c.script), c.expected);
    }
}
