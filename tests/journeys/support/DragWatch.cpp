/*
 * Tells from the owner of one X selection whether a drag has begun. The constructor opens its own
 * connection, makes a window and looks up the selection's atom; Arm gives the selection to that
 * window, and DragStarted reports whether another window owns it now. Arm has to come first, or an
 * owner left by an earlier drag would count as a new one.
 */
#include "DragWatch.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace journey {

DragWatch::DragWatch(const std::string& display)
{
    int screenNumber = 0;
    mConnection = xcb_connect(display.c_str(), &screenNumber);
    if (xcb_connection_has_error(mConnection))
        return;
    // The number comes from the display's name: for ":1.0" it is 0, so the loop ends on the first
    // root.
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(mConnection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return;
    // An unmapped window only to own the selection with.
    mWindow = xcb_generate_id(mConnection);
    xcb_create_window(mConnection, XCB_COPY_FROM_PARENT, mWindow, screens.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const char name[] = "XdndSelection";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(mConnection, xcb_intern_atom(mConnection, 0, std::strlen(name), name), nullptr);
    if (atom) {
        mSelection = atom->atom;
        std::free(atom);
    }
}

// xcb_connect returns an object even when it fails, and that one has to be released too.
DragWatch::~DragWatch()
{
    if (mConnection)
        xcb_disconnect(mConnection);
}

bool DragWatch::Arm()
{
    if (xcb_connection_has_error(mConnection) || !mWindow || !mSelection)
        return false;
    // The server's own time: a drag starting after this takes the selection with a later one.
    xcb_set_selection_owner(mConnection, mWindow, mSelection, XCB_CURRENT_TIME);
    // Taking a selection gets no answer, so the owner is asked for; the round trip also means the
    // server has handled the request before Arm returns.
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(mConnection, xcb_get_selection_owner(mConnection, mSelection), nullptr);
    const bool taken = owner && owner->owner == mWindow;
    std::free(owner);
    return taken;
}

bool DragWatch::DragStarted() const
{
    if (xcb_connection_has_error(mConnection) || !mSelection)
        return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(mConnection, xcb_get_selection_owner(mConnection, mSelection), nullptr);
    const bool started = owner && owner->owner != XCB_NONE && owner->owner != mWindow;
    std::free(owner);
    return started;
}

}  // namespace journey
