/*
 * Finds the application windows of an X display, works out which program owns each, and asks
 * windows to come forward or close. Everything rests on two helpers that turn a name into an atom
 * and a property into raw bytes, each costing a round trip to the server. The class holds one
 * connection and the window manager's list of supported atoms, read at first need and then kept.
 * That list decides the path of each operation: a request to the window manager where it is
 * supported, else a plain X fallback or a refusal.
 */
#include "platform/linux/X11Windows.h"

#include "platform/linux/ProcessImage.h"

#include <QtGlobal>

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <cstring>

namespace corvane {

namespace {

// The _NET_WM_DESKTOP value of a window that is on every desktop, for which no desktop switch is
// needed.
constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;
// The WM_STATE value of a minimised window.
constexpr std::uint32_t kIconicState = 3;
// Source indication of a request made for the user by a pager or taskbar; window managers carry
// those out without focus-stealing prevention.
constexpr std::uint32_t kSourcePager = 2;

// Reads a property as 32-bit values, which xcb packs in four bytes each. A missing property,
// another type or fewer than four bytes gives an empty list; a trailing partial value is dropped,
// so 10 bytes give 2 values.
std::vector<std::uint32_t> cardinals(xcb_connection_t* conn, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    std::vector<std::uint32_t> out;
    if (auto bytes = windowProperty(conn, window, name, type); bytes && bytes->size() >= 4) {
        out.resize(bytes->size() / 4);
        std::memcpy(out.data(), bytes->data(), out.size() * 4);
    }
    return out;
}

// The first value only. None stays distinct from 0, which matters because 0 is a valid desktop
// number.
std::optional<std::uint32_t> cardinal(xcb_connection_t* conn, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    auto all = cardinals(conn, window, name, type);
    if (all.empty())
        return std::nullopt;
    return all.front();
}

// The part after the last slash: "/usr/bin/app" gives "app", and a path without a slash comes back
// whole.
std::string fileName(const std::string& path)
{
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::uint32_t internAtom(xcb_connection_t* conn, const char* name)
{
    // The 0 asks the server to create the atom if it does not exist yet, so a result of none means
    // the request itself failed.
    auto cookie = xcb_intern_atom(conn, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(conn, cookie, nullptr);
    std::uint32_t result = reply ? reply->atom : std::uint32_t(XCB_ATOM_NONE);
    free(reply);
    return result;
}

std::optional<std::string> windowProperty(xcb_connection_t* conn, std::uint32_t window, std::uint32_t name,
    std::uint32_t type)
{
    // The length counts 32-bit units, so at most 65536 * 4 = 262144 bytes are read and a longer
    // value is cut there. The first 0 leaves the property in place after reading.
    auto cookie = xcb_get_property(conn, 0, window, name, type, 0, 1 << 16);
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(conn, cookie, &error);
    free(error);
    if (!reply)
        return std::nullopt;
    std::optional<std::string> out;
    // The server reports type none for a property that does not exist. One of a different type
    // than asked for reports its real type with no data, so the caller gets an empty string rather
    // than none.
    if (reply->type != XCB_ATOM_NONE) {
        auto* data = static_cast<const char*>(xcb_get_property_value(reply));
        int length = xcb_get_property_value_length(reply);
        out = std::string(data, static_cast<std::size_t>(std::max(length, 0)));
    }
    free(reply);
    return out;
}

// The caller owns the connection and must disconnect it. `root` is written only on success.
xcb_connection_t* connectDisplay(std::uint32_t* root)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return nullptr;
    int screenNumber = 0;
    xcb_connection_t* conn = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns an object even when it fails, and that too has to be released with
    // xcb_disconnect.
    if (xcb_connection_has_error(conn)) {
        xcb_disconnect(conn);
        return nullptr;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    // Steps to the screen named in DISPLAY: ":0.1" gives screen number 1, so one step from the
    // first screen.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(conn);
        return nullptr;
    }
    *root = it.data->root;
    return conn;
}

namespace {

// The process of the client that made the window, as the X server knows it; 0 for a remote
// client or a server without XRes 1.2.
pid_t clientPid(xcb_connection_t* conn, std::uint32_t window)
{
    // This reply belongs to the connection's cache and must not be freed, unlike the one below.
    const xcb_query_extension_reply_t* res = xcb_get_extension_data(conn, &xcb_res_id);
    if (!res || !res->present)
        return 0;
    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    xcb_generic_error_t* error = nullptr;
    xcb_res_query_client_ids_reply_t* reply =
        xcb_res_query_client_ids_reply(conn, xcb_res_query_client_ids(conn, 1, &spec), &error);
    free(error);
    if (!reply)
        return 0;
    pid_t pid = 0;
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply); it.rem; xcb_res_client_id_value_next(&it)) {
        // The length is checked before the value is read, since an entry may carry no data.
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) && xcb_res_client_id_value_value_length(it.data) >= 1) {
            pid = static_cast<pid_t>(*xcb_res_client_id_value_value(it.data));
            break;
        }
    }
    free(reply);
    return pid > 0 ? pid : 0;
}

std::string hostName()
{
    // The zeroed buffer is one byte longer than what gethostname may fill, so the name ends in a
    // NUL even if it was cut short.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

// NUL-separated strings, the last NUL optional.
std::vector<std::string> nulSeparated(const std::string& bytes)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    // "a\0b\0" gives "a" and "b": after the second NUL, start is 4, the size, and the loop ends
    // without adding an empty string. Empty strings between two NULs are kept.
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\0', start);
        if (end == std::string::npos)
            end = bytes.size();
        out.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

} // namespace

WindowOwner windowOwner(xcb_connection_t* conn, std::uint32_t window)
{
    WindowOwner owner;
    if (auto wmClass = windowProperty(conn, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING)) {
        // Two NUL-terminated strings: instance, then class.
        auto nul = wmClass->find('\0');
        // Without a NUL the whole value becomes the instance and the class name stays empty.
        owner.identity.instance = wmClass->substr(0, nul);
        if (nul != std::string::npos) {
            auto rest = wmClass->substr(nul + 1);
            owner.identity.className = rest.substr(0, rest.find('\0'));
        }
    }
    // A window of another computer (ssh -X) names processes that are not ours.
    const auto machine = windowProperty(conn, window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING);
    auto shortName = [](const std::string& host) { return host.substr(0, host.find('.')); };
    const auto machineName = machine ? nulSeparated(*machine) : std::vector<std::string>{};
    // A window that names no machine counts as local. Names are compared up to the first dot, so
    // "desk.example" matches "desk".
    const bool local = !machine || (machineName.size() == 1 && shortName(machineName[0]) == shortName(hostName()));
    if (local) {
        owner.pid = static_cast<pid_t>(cardinal(conn, window, internAtom(conn, "_NET_WM_PID"), XCB_ATOM_CARDINAL).value_or(0));
        if (machine)
            if (auto command = windowProperty(conn, window, XCB_ATOM_WM_COMMAND, XCB_ATOM_STRING))
                owner.command = nulSeparated(*command);
    }
    // Reached when the window gave no usable process id or belongs to another machine; the
    // server's own record is then asked.
    if (owner.pid <= 0)
        owner.pid = clientPid(conn, window);
    if (owner.pid > 0)
        owner.identity.program = fileName(processImage(owner.pid).exe);
    return owner;
}

// Owns the connection, which is null when no display was reached; `root` has meaning only when it
// is set. Apart from `supports`, the methods here expect the caller to have checked the
// connection.
struct X11Windows::Impl {
    xcb_connection_t* conn = nullptr;
    xcb_window_t root = 0;
    std::optional<std::vector<std::uint32_t>> supported; // atoms the window manager supports

    ~Impl()
    {
        if (conn)
            xcb_disconnect(conn);
    }

    xcb_atom_t atom(const char* name) { return internAtom(conn, name); }

    // The atoms of the running EWMH window manager's _NET_SUPPORTED; empty without one.
    const std::vector<std::uint32_t>& managerAtoms()
    {
        if (supported)
            return *supported;
        // Set before the checks, so that each early return hands out an empty list and that result
        // is remembered too. The window manager is asked once in the object's lifetime.
        supported.emplace();
        xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
        auto child = cardinal(conn, root, check, XCB_ATOM_WINDOW);
        // A stale property outlives its window manager: the child must name itself.
        if (!child || cardinal(conn, *child, check, XCB_ATOM_WINDOW) != child)
            return *supported;
        *supported = cardinals(conn, root, atom("_NET_SUPPORTED"), XCB_ATOM_ATOM);
        return *supported;
    }

    bool supports(const char* name)
    {
        // Lets callers use this test without checking the connection first.
        if (!conn)
            return false;
        const auto& atoms = managerAtoms();
        return std::find(atoms.begin(), atoms.end(), atom(name)) != atoms.end();
    }

    // `window` is what the request is about; the event itself goes to the root, where the window
    // manager listens through these masks. The message has room for five values, and those not
    // given stay 0.
    void sendToRoot(xcb_window_t window, xcb_atom_t type, std::initializer_list<std::uint32_t> data)
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = type;
        std::size_t i = 0;
        for (std::uint32_t v : data)
            event.data.data32[i++] = v;
        xcb_send_event(conn, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
            reinterpret_cast<const char*>(&event));
    }

    // Top-level windows without a window manager: mapped children of the root with a WM_CLASS.
    std::vector<std::uint32_t> mappedTopLevel()
    {
        std::vector<std::uint32_t> out;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(conn, xcb_query_tree(conn, root), nullptr);
        if (!tree)
            return out;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            auto* attributes = xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, children[i]), nullptr);
            // Override-redirect windows are ones such as menus and tooltips, which bypass window
            // managers.
            bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && !attributes->override_redirect;
            free(attributes);
            if (shown && windowProperty(conn, children[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING))
                out.push_back(children[i]);
        }
        free(tree);
        return out;
    }
};

X11Windows::X11Windows() : d(std::make_unique<Impl>())
{
    d->conn = connectDisplay(&d->root);
}

// Defined here because destroying the unique_ptr needs the complete Impl.
X11Windows::~X11Windows() = default;

bool X11Windows::connected() const
{
    return d->conn != nullptr;
}

bool X11Windows::managerSupports(const char* atom)
{
    return d->supports(atom);
}

std::vector<X11Windows::Window> X11Windows::windows()
{
    std::vector<Window> out;
    if (!d->conn)
        return out;
    std::vector<std::uint32_t> ids;
    // The stacking list runs from bottom to top, so it is preferred for its order. The fallback
    // without either list, the root's children, comes in stacking order as well.
    if (d->supports("_NET_CLIENT_LIST_STACKING"))
        ids = cardinals(d->conn, d->root, d->atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    else if (d->supports("_NET_CLIENT_LIST"))
        ids = cardinals(d->conn, d->root, d->atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    else
        ids = d->mappedTopLevel();
    for (std::uint32_t id : ids)
        out.push_back(Window{id, windowOwner(d->conn, id)});
    return out;
}

// True means the requests were sent, not that the window manager has carried them out.
bool X11Windows::activate(std::uint32_t window)
{
    if (!d->supports("_NET_ACTIVE_WINDOW"))
        return false;
    auto desktop = cardinal(d->conn, window, d->atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL);
    auto current = cardinal(d->conn, d->root, d->atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL);
    // The desktop is switched before the window is activated. For a window on desktop 2 while 0 is
    // current, 2 is requested; an unknown current desktop also counts as different.
    if (desktop && *desktop != kAllDesktops && desktop != current && d->supports("_NET_CURRENT_DESKTOP"))
        d->sendToRoot(d->root, d->atom("_NET_CURRENT_DESKTOP"), {*desktop, XCB_CURRENT_TIME});
    // A minimised window is brought back the way its own program would (ICCCM: map it again).
    xcb_atom_t wmState = d->atom("WM_STATE");
    // WM_STATE is both the property's name and its type, and its first value is the state. A
    // window without it compares unequal and is not mapped.
    if (cardinal(d->conn, window, wmState, wmState) == kIconicState)
        xcb_map_window(d->conn, window);
    d->sendToRoot(window, d->atom("_NET_ACTIVE_WINDOW"), {kSourcePager, XCB_CURRENT_TIME, 0});
    xcb_flush(d->conn);
    return true;
}

bool X11Windows::close(std::uint32_t window)
{
    if (!d->conn)
        return false;
    if (d->supports("_NET_CLOSE_WINDOW")) {
        // The time comes before the source here, the reverse of the order in _NET_ACTIVE_WINDOW.
        d->sendToRoot(window, d->atom("_NET_CLOSE_WINDOW"), {XCB_CURRENT_TIME, kSourcePager});
        xcb_flush(d->conn);
        return true;
    }
    xcb_atom_t protocols = d->atom("WM_PROTOCOLS");
    xcb_atom_t deleteWindow = d->atom("WM_DELETE_WINDOW");
    auto listed = cardinals(d->conn, window, protocols, XCB_ATOM_ATOM);
    // A window that does not list WM_DELETE_WINDOW would not expect the message, so nothing is
    // sent and the caller learns of it.
    if (std::find(listed.begin(), listed.end(), deleteWindow) == listed.end())
        return false;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = protocols;
    event.data.data32[0] = deleteWindow;
    event.data.data32[1] = XCB_CURRENT_TIME;
    // Sent to the window itself; with an empty event mask the server delivers it to the client
    // that created the window.
    xcb_send_event(d->conn, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(d->conn);
    return true;
}

} // namespace corvane
