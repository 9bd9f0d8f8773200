/*
 * Hides or shows a window's taskbar and pager entries by adding or removing two "skip" states in
 * its _NET_WM_STATE. The window's situation picks one of two routes. If the window manager
 * supports the property and the window is mapped, the root window gets a request and the window
 * manager makes the change. Otherwise the property is rewritten here directly. Both routes use the
 * program's own X connection, so requests already queued for the window are handled first.
 */
#include "platform/linux/X11TaskbarEntries.h"

#include "platform/linux/X11Windows.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <xcb/xcb.h>

namespace corvane {

namespace {

// Gives an empty list when the property is missing or has another type, so callers need no
// separate failure case.
std::vector<xcb_atom_t> atomList(xcb_connection_t* conn, xcb_window_t window, xcb_atom_t property)
{
    std::vector<xcb_atom_t> atoms;
    const auto bytes = windowProperty(conn, window, property, XCB_ATOM_ATOM);
    if (bytes) {
        atoms.resize(bytes->size() / sizeof(xcb_atom_t));
        std::memcpy(atoms.data(), bytes->data(), atoms.size() * sizeof(xcb_atom_t));
    }
    return atoms;
}

// A failed reply, as for a window already gone, counts as not mapped. A mapped window under an
// unmapped parent still counts as mapped.
bool isMapped(xcb_connection_t* conn, xcb_window_t window)
{
    xcb_get_window_attributes_reply_t* reply
        = xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, window), nullptr);
    const bool mapped = reply != nullptr && reply->map_state != XCB_MAP_STATE_UNMAPPED;
    std::free(reply);
    return mapped;
}

} // namespace

void X11TaskbarEntries::setShown(std::uint64_t window, bool shown)
{
    // The program's own connection: the window may exist only in its unsent requests yet.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* conn = x11 ? x11->connection() : nullptr;
    if (conn == nullptr || window == 0)
        return;
    const auto id = static_cast<xcb_window_t>(window);
    const xcb_atom_t state = internAtom(conn, "_NET_WM_STATE");
    const xcb_atom_t skip[] = {internAtom(conn, "_NET_WM_STATE_SKIP_TASKBAR"), internAtom(conn, "_NET_WM_STATE_SKIP_PAGER")};
    // An atom of 0 means the lookup failed; going on would name no real property or state.
    if (state == 0 || skip[0] == 0 || skip[1] == 0)
        return;

    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    const std::vector<xcb_atom_t> supported = atomList(conn, root, internAtom(conn, "_NET_SUPPORTED"));
    const bool managed = std::find(supported.begin(), supported.end(), state) != supported.end();

    // The order saves a round trip: without support for the state, the window's attributes are not
    // asked for.
    if (managed && isMapped(conn, id)) {
        // A shown window's state belongs to the window manager: ask it.
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = id;
        event.type = state;
        event.data.data32[0] = shown ? 0 : 1; // remove / add
        // One message carries two states, so both change together.
        event.data.data32[1] = skip[0];
        event.data.data32[2] = skip[1];
        event.data.data32[3] = 1; // an ordinary application asks
        xcb_send_event(conn, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
            reinterpret_cast<const char*>(&event));
    } else {
        // Not shown yet (read when it is mapped), or no window manager that would keep it.
        std::vector<xcb_atom_t> atoms = atomList(conn, id, state);
        // Both atoms are taken out first, so repeated calls leave no duplicates and other states
        // survive. With ABOVE and SKIP_TASKBAR set, hiding gives ABOVE, SKIP_TASKBAR, SKIP_PAGER;
        // showing gives ABOVE alone.
        atoms.erase(std::remove_if(atoms.begin(), atoms.end(),
                        [&](xcb_atom_t a) { return a == skip[0] || a == skip[1]; }),
            atoms.end());
        if (!shown)
            atoms.insert(atoms.end(), std::begin(skip), std::end(skip));
        if (atoms.empty())
            xcb_delete_property(conn, id, state);
        else
            xcb_change_property(conn, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                static_cast<std::uint32_t>(atoms.size()), atoms.data());
    }
    // Neither route waits for a reply, so without this the request could stay in the output
    // buffer.
    xcb_flush(conn);
}

} // namespace corvane
