/*
 * Reads another program's user interface over D-Bus, through AT-SPI, as a screen reader does.
 * Start runs a session bus of its own, the program is then launched with ProgramEnvironment, and
 * Attach finds the accessibility bus through that session bus and the program by its process id.
 * From then on the queries are blocking calls on mBus, addressed by the service and path an
 * Accessible holds. Nothing read is cached, so two calls may differ while the program is at work.
 * Role, Name, Text and the state queries need the connection Attach makes.
 */
#include "ScreenReader.h"

#include "support/ScratchFolder.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QVariant>

#include <chrono>
#include <thread>
#include <unistd.h>

namespace journey {

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");
// The same path serves at two levels: the registry's root has the applications as children, and an
// application's root has its windows.
const QString kRoot = QStringLiteral("/org/a11y/atspi/accessible/root");
// The coordinates AT-SPI calls screen coordinates.
constexpr uint kScreen = 0;

// Blocks for at most 10000 ms. A call that fails or times out comes back as a message of the error
// type, not as an exception.
QDBusMessage Call(const QDBusConnection& bus, const Accessible& element, const QString& interface,
                  const QString& method, const QList<QVariant>& arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(element.service, element.path, interface, method);
    call.setArguments(arguments);
    return bus.call(call, QDBus::Block, 10000);
}

// The four numbers come wrapped in one D-Bus structure and have to be read in this order.
QRect RectOf(const QDBusArgument& argument)
{
    int x = 0, y = 0, width = 0, height = 0;
    argument.beginStructure();
    argument >> x >> y >> width >> height;
    argument.endStructure();
    return QRect(x, y, width, height);
}

}  // namespace

// Qt keeps a named connection in a table of its own, and mBus holds a reference as well, so it
// closes only when both let go. The name has to be read before mBus is reset.
ScreenReader::~ScreenReader()
{
    if (mBus)
        QDBusConnection::disconnectFromBus(mBus->name());
    mBus.reset();
}

bool ScreenReader::Start(std::string* error)
{
    auto fail = [error](const std::string& reason) {
        if (error)
            *error = reason;
        return false;
    };
    const std::string socket = "unix:path=" + (testsupport::MakeScratchFolder("session-bus") / "bus").string();
    std::string why;
    if (!mDaemon.Start({"--session", "--address=" + socket}, &why))
        return fail("the session bus: " + why);
    mSessionAddress = QString::fromStdString(mDaemon.address());
    return true;
}

// Call this after Start, which sets the address, and give the values to the program before it
// runs, as it reads its environment then.
std::vector<std::pair<std::string, std::string>> ScreenReader::ProgramEnvironment() const
{
    return {{"DBUS_SESSION_BUS_ADDRESS", mSessionAddress.toStdString()},
            // Published whether or not a screen reader has asked the desktop for it.
            {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}};
}

bool ScreenReader::Attach(pid_t pid, std::string* error)
{
    auto fail = [error](const std::string& reason) {
        if (error)
            *error = reason;
        return false;
    };
    // One time limit covers both waits below: if the bus address takes 20 seconds, about 40 are
    // left for the program to appear. Each loop tries at least once before it looks at the clock,
    // and a call under way can run past the limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto later = [&] {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return true;
    };
    // connectToBus hands back an existing connection when the name is already in use, so the
    // process id keeps readers of different programs apart.
    const QString name = QStringLiteral("journey-session-%1").arg(pid);
    QDBusConnection session = QDBusConnection::connectToBus(mSessionAddress, name);
    // The accessibility bus is started for the first program that asks the session bus.
    QString address;
    do {
        const QDBusMessage reply = Call(session, {QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus")},
                                        QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            address = reply.arguments().constFirst().toString();
    } while (address.isEmpty() && later());
    // The session bus was needed only for the address, so its connection is let go here, before
    // the check, on success and failure alike.
    QDBusConnection::disconnectFromBus(name);
    if (address.isEmpty())
        return fail("no accessibility bus");
    mBus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("journey-a11y-%1").arg(pid)));
    if (!mBus->isConnected())
        return fail("the accessibility bus takes no connection");
    // A program registers some time after it starts, so the list is fetched afresh on each round.
    // The bus itself is asked which process owns each application's connection, which tells two
    // running copies of one program apart where a name could not.
    do {
        for (const Accessible& application : Children({kRegistry, kRoot})) {
            const QDBusMessage owner = mBus->call(QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"))
                                                      << application.service);
            if (!owner.arguments().isEmpty() && owner.arguments().constFirst().toUInt() == uint(pid)) {
                mProgram = application.service;
                return true;
            }
        }
    } while (later());
    return fail("the program published no accessibility tree");
}

// The answer is an array of (service, path) pairs. The service is kept with each child because it
// can differ from the parent's, as it does for the applications under the registry. An empty
// result can mean no children or a failed call.
std::vector<Accessible> ScreenReader::Children(const Accessible& element) const
{
    std::vector<Accessible> children;
    if (!mBus)
        return children;
    const QDBusMessage reply = Call(*mBus, element, kAccessible, QStringLiteral("GetChildren"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return children;
    const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString service;
        QDBusObjectPath path;
        list.beginStructure();
        list >> service >> path;
        list.endStructure();
        children.push_back({service, path.path()});
    }
    list.endArray();
    return children;
}

Accessible ScreenReader::Parent(const Accessible& element) const
{
    if (!mBus || !element.valid())
        return {};
    const QDBusMessage reply = Call(*mBus, element, QStringLiteral("org.freedesktop.DBus.Properties"),
                                    QStringLiteral("Get"), {kAccessible, QStringLiteral("Parent")});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // A property arrives inside a variant, so there are two layers to take off: the variant first,
    // then the (service, path) structure in it.
    const QDBusArgument reference =
        reply.arguments().constFirst().value<QDBusVariant>().variant().value<QDBusArgument>();
    QString service;
    QDBusObjectPath path;
    reference.beginStructure();
    reference >> service >> path;
    reference.endStructure();
    const Accessible parent{service, path.path()};
    // The application element above the windows counts as no parent, so that a walk upwards ends
    // at the window.
    return parent.valid() && Role(parent) != QLatin1String("application") ? parent : Accessible{};
}

// Climbs until an element has no parent. From a list item in a combo box in a frame it passes the
// list and the combo box, which sets `inPopup`, and returns the frame. Only ancestors set the
// flag, not the element itself. The limit of 100 steps ends the walk should the parents ever form
// a circle.
Accessible ScreenReader::WindowOf(const Accessible& element, bool* inPopup) const
{
    if (inPopup)
        *inPopup = false;
    Accessible window = element;
    for (int depth = 0; depth < 100 && window.valid(); ++depth) {
        const Accessible parent = Parent(window);
        if (!parent.valid())
            return window;
        const QString role = Role(parent);
        if (inPopup && (role == QLatin1String("popup menu") || role == QLatin1String("combo box")))
            *inPopup = true;
        window = parent;
    }
    return {};
}

// Until Attach has found the program there is no service to ask, and the list is empty.
std::vector<Accessible> ScreenReader::Windows() const
{
    return mProgram.isEmpty() ? std::vector<Accessible>{} : Children({mProgram, kRoot});
}

Accessible ScreenReader::Window(const QString& title) const
{
    for (const Accessible& window : Windows()) {
        // A window without an area is passed over even when its title fits, so a hidden one does
        // not stand in for a shown one of the same title.
        if (Name(window) == title && !Extents(window).isEmpty())
            return window;
    }
    return {};
}

QString ScreenReader::Role(const Accessible& element) const
{
    const QDBusMessage reply = Call(*mBus, element, kAccessible, QStringLiteral("GetRoleName"));
    return reply.arguments().isEmpty() ? QString() : reply.arguments().constFirst().toString();
}

QString ScreenReader::Name(const Accessible& element) const
{
    const QDBusMessage reply = Call(*mBus, element, QStringLiteral("org.freedesktop.DBus.Properties"),
                                    QStringLiteral("Get"), {kAccessible, QStringLiteral("Name")});
    return reply.arguments().isEmpty() ? QString()
                                       : reply.arguments().constFirst().value<QDBusVariant>().variant().toString();
}

QRect ScreenReader::Extents(const Accessible& element) const
{
    // The interface takes the kind of coordinates as an unsigned number, and D-Bus tells signed
    // from unsigned, hence the uint type of kScreen.
    const QDBusMessage reply =
        Call(*mBus, element, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GetExtents"), {kScreen});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return RectOf(reply.arguments().constFirst().value<QDBusArgument>());
}

bool ScreenReader::HasState(const Accessible& element, uint state) const
{
    // The state set is two 32-bit words, the first holding states 0 to 31.
    const QDBusMessage reply = Call(*mBus, element, kAccessible, QStringLiteral("GetState"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    QList<uint> words;
    const QDBusArgument argument = reply.arguments().constFirst().value<QDBusArgument>();
    argument >> words;
    // State 25 is tested with the bit 1u << 25. The check against 32 comes first because a shift
    // by 32 or more is undefined; such states give false.
    return state < 32 && !words.isEmpty() && (words.constFirst() & (1u << state));
}

bool ScreenReader::Showing(const Accessible& element) const
{
    constexpr uint kShowing = 25;
    return HasState(element, kShowing);
}

bool ScreenReader::Enabled(const Accessible& element) const
{
    constexpr uint kEnabled = 8;
    constexpr uint kSensitive = 24;
    // AT-SPI has two separate states for this, and an element counts as enabled only when both are
    // set.
    return HasState(element, kEnabled) && HasState(element, kSensitive);
}

bool ScreenReader::Active(const Accessible& window) const
{
    constexpr uint kActive = 1;
    return HasState(window, kActive);
}

bool ScreenReader::Checked(const Accessible& element) const
{
    constexpr uint kChecked = 4;
    return HasState(element, kChecked);
}

QString ScreenReader::ShownElements(const Accessible& root) const
{
    constexpr uint kFocused = 12;
    QString lines;
    // Find serves as a plain walk here: the function never accepts an element, so the search goes
    // through the whole tree except the menus, which Find leaves out. A line reads like "push
    // button: + (keyboard focus)".
    Find(root, [&](const Accessible& element) {
        if (!Extents(element).isEmpty())
            lines += Role(element) + QStringLiteral(": ") + Name(element) +
                     (HasState(element, kFocused) ? QStringLiteral(" (keyboard focus)") : QString()) + QLatin1Char('\n');
        return false;
    });
    return lines;
}

QString ScreenReader::Text(const Accessible& element) const
{
    // The range from 0 to -1 stands for the whole text.
    const QDBusMessage reply =
        Call(*mBus, element, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"), {0, -1});
    return reply.arguments().isEmpty() ? QString() : reply.arguments().constFirst().toString();
}

QRect ScreenReader::CharacterExtents(const Accessible& element, int offset) const
{
    const QDBusMessage reply = Call(*mBus, element, QStringLiteral("org.a11y.atspi.Text"),
                                    QStringLiteral("GetCharacterExtents"), {offset, kScreen});
    const QList<QVariant> values = reply.arguments();
    // Here the rectangle comes as four separate values, not as one structure, so RectOf does not
    // fit. Any other number of values gives an empty rectangle.
    if (values.size() != 4)
        return {};
    return QRect(values[0].toInt(), values[1].toInt(), values[2].toInt(), values[3].toInt());
}

int ScreenReader::OffsetAtPoint(const Accessible& element, const QPoint& point) const
{
    const QDBusMessage reply = Call(*mBus, element, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetOffsetAtPoint"),
                                    {point.x(), point.y(), kScreen});
    const QList<QVariant> values = reply.arguments();
    return values.size() == 1 ? values[0].toInt() : -1;
}

// Searches breadth first, starting with the root itself: elements are taken from the front and
// their children added at the back, so of several matches the one nearest the root wins. Each
// element costs several calls over the bus, so a root close to the target makes the search faster.
Accessible ScreenReader::Find(const Accessible& root, const std::function<bool(const Accessible&)>& matches) const
{
    if (!mBus || !root.valid())
        return {};
    std::vector<Accessible> pending{root};
    while (!pending.empty()) {
        const Accessible element = pending.front();
        pending.erase(pending.begin());
        const QString role = Role(element);
        // Menus are dropped with all that is inside them, so nothing in a menu can be found this
        // way, not even with the menu as the root.
        if (role == QLatin1String("menu bar") || role == QLatin1String("popup menu") || role == QLatin1String("menu"))
            continue;
        // `matches` runs before the area is checked, so it also sees elements without one. Such an
        // element is not returned, but its children are still searched.
        if (matches(element) && !Extents(element).isEmpty())
            return element;
        const std::vector<Accessible> children = Children(element);
        pending.insert(pending.end(), children.begin(), children.end());
    }
    return {};
}

Accessible ScreenReader::Find(const Accessible& root, const QString& role, const QString& name) const
{
    return Find(root, [&](const Accessible& element) { return Role(element) == role && Name(element) == name; });
}

QStringList ScreenReader::ChildNames(const Accessible& element) const
{
    // Each child gives one entry, in order, even when its name is empty or it has no area, so an
    // index here is also the child's index in Children, as long as the program changes nothing
    // between the calls.
    QStringList names;
    for (const Accessible& child : Children(element))
        names.append(Name(child));
    return names;
}

}  // namespace journey
