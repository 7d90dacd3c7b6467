// display notification's road to the desktop: a Notify call to org.freedesktop.Notifications
// on the session bus, over a private connection of its own (so nothing else in the process
// shares its state) that is closed again at once. Without a session bus the call is not made:
// the bus is never started for it.

#include "additions/AdditionsDesktop.h"

#include <dbus/dbus.h>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace StandardAdditions {

namespace {

// The session bus's address: the one the session announces, or the usual socket in the
// user's runtime folder; empty when there is none.
std::string SessionBusAddress()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return address;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        const std::string socket = std::string(runtime) + "/bus";
        struct stat info {};
        if (::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
            return "unix:path=" + socket;
    }
    return {};
}

// The bus takes only well-formed UTF-8.
std::string Valid(const std::string& text)
{
    DBusError error;
    dbus_error_init(&error);
    const bool valid = dbus_validate_utf8(text.c_str(), &error);
    dbus_error_free(&error);
    return valid ? text : std::string();
}

struct Connection {
    DBusConnection* connection = nullptr;
    ~Connection()
    {
        if (connection) {
            dbus_connection_close(connection);
            dbus_connection_unref(connection);
        }
    }
};

struct Message {
    DBusMessage* message = nullptr;
    ~Message()
    {
        if (message)
            dbus_message_unref(message);
    }
};

}  // namespace

bool PostDesktopNotification(const std::string& title, const std::string& body, const std::string& soundName)
{
    const std::string address = SessionBusAddress();
    if (address.empty())
        return false;
    DBusError error;
    dbus_error_init(&error);
    Connection bus;
    bus.connection = dbus_connection_open_private(address.c_str(), &error);
    if (!bus.connection || !dbus_bus_register(bus.connection, &error)) {
        dbus_error_free(&error);
        return false;
    }
    dbus_connection_set_exit_on_disconnect(bus.connection, false);

    Message call;
    call.message = dbus_message_new_method_call("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
        "org.freedesktop.Notifications", "Notify");
    if (!call.message)
        return false;
    const std::string appName = Valid(program_invocation_short_name ? program_invocation_short_name : "");
    const std::string summary = Valid(title), text = Valid(body), sound = Valid(soundName);
    const char* appNameText = appName.c_str();
    const char* icon = "";
    const char* summaryText = summary.c_str();
    const char* bodyText = text.c_str();
    const dbus_uint32_t replaces = 0;
    const dbus_int32_t timeout = -1;  // the service's own
    DBusMessageIter args, actions, hints, entry, variant;
    dbus_message_iter_init_append(call.message, &args);
    bool ok = dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &appNameText)
        && dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &replaces)
        && dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &icon)
        && dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &summaryText)
        && dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &bodyText);
    ok = ok && dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "s", &actions)
        && dbus_message_iter_close_container(&args, &actions);
    ok = ok && dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &hints);
    if (ok && !sound.empty()) {
        const char* key = "sound-name";
        const char* value = sound.c_str();
        ok = dbus_message_iter_open_container(&hints, DBUS_TYPE_DICT_ENTRY, nullptr, &entry)
            && dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key)
            && dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "s", &variant)
            && dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &value)
            && dbus_message_iter_close_container(&entry, &variant)
            && dbus_message_iter_close_container(&hints, &entry);
    }
    ok = ok && dbus_message_iter_close_container(&args, &hints)
        && dbus_message_iter_append_basic(&args, DBUS_TYPE_INT32, &timeout);
    if (!ok)
        return false;
    // A short wait for the service's answer: the notification is out when it comes.
    Message answer;
    answer.message = dbus_connection_send_with_reply_and_block(bus.connection, call.message, 5000, &error);
    const bool delivered = answer.message != nullptr;
    dbus_error_free(&error);
    return delivered;
}

}  // namespace StandardAdditions
