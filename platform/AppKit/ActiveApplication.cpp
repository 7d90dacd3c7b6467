#include "AppKit/ActiveApplication.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace AppKit {
namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, FreeReply>;

xcb_connection_t* X11Connection()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The root window of the screen `window` is on.
xcb_window_t RootOf(xcb_connection_t* connection, xcb_window_t window)
{
    const ReplyPointer<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    return tree ? tree->root : XCB_WINDOW_NONE;
}

// The window the window manager names active on the root window's _NET_ACTIVE_WINDOW
// (XCB_WINDOW_NONE when it names none); nothing when the window manager does not publish it.
std::optional<xcb_window_t> ActiveWindowOf(xcb_connection_t* connection, xcb_window_t root)
{
    static constexpr char kName[] = "_NET_ACTIVE_WINDOW";
    const ReplyPointer<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof kName - 1, kName), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return std::nullopt;
    const ReplyPointer<xcb_get_property_reply_t> property(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!property || property->type != XCB_ATOM_WINDOW || property->format != 32)
        return std::nullopt;
    if (xcb_get_property_value_length(property.get()) < int(sizeof(xcb_window_t)))
        return XCB_WINDOW_NONE;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(property.get()));
}

}  // namespace

bool IsActiveApplication()
{
    xcb_connection_t* const connection = X11Connection();
    if (!connection)
        return QApplication::activeWindow() != nullptr;
    // Only windows that exist on the display: asking a window for its id would create it.
    QList<xcb_window_t> own;
    for (const QWindow* window : QGuiApplication::topLevelWindows())
        if (window->handle())
            own.append(xcb_window_t(window->winId()));
    if (own.isEmpty())
        return false;
    const std::optional<xcb_window_t> active = ActiveWindowOf(connection, RootOf(connection, own.first()));
    if (!active)
        return QApplication::activeWindow() != nullptr;
    return own.contains(*active);
}

}  // namespace AppKit
