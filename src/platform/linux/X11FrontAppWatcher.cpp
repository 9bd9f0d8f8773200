#include "platform/linux/X11FrontAppWatcher.h"

#include "platform/linux/X11Windows.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <unistd.h>

namespace corvane {

struct X11FrontAppWatcher::Impl {
    std::vector<std::string> languages;
    std::string ownIdentifier;
    std::vector<std::string> directories;

    xcb_connection_t* conn = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t activeWindowAtom = 0;
    std::unique_ptr<QSocketNotifier> notifier;
    std::function<void(const RunningApp&)> activated;

    // The application last reported, with its process, so that another window of the same
    // application is no switch.
    std::optional<std::pair<std::uint32_t, RunningApp>> last;

    std::vector<DesktopEntry> entries;
    std::vector<std::pair<QString, qint64>> entryStamps; // folder times the entries were read at
    bool entriesRead = false;

    ~Impl()
    {
        notifier.reset();
        if (conn)
            xcb_disconnect(conn);
    }

    xcb_atom_t atom(const char* name) { return internAtom(conn, name); }

    std::optional<std::uint32_t> cardinal(xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
    {
        auto bytes = windowProperty(conn, window, name, type);
        if (!bytes || bytes->size() < 4)
            return std::nullopt;
        std::uint32_t value = 0;
        memcpy(&value, bytes->data(), 4);
        return value;
    }

    void refreshEntries()
    {
        // Every folder's time, subfolders too: an entry added to one (Wine writes its own) changes
        // only that folder's time.
        std::vector<std::pair<QString, qint64>> stamps;
        for (const auto& dir : directories) {
            const QString top = QString::fromStdString(dir);
            QFileInfo info(top);
            stamps.emplace_back(top, info.exists() ? info.lastModified().toMSecsSinceEpoch() : -1);
            if (!info.isDir())
                continue;
            QDirIterator it(top, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
            while (it.hasNext()) {
                const QString sub = it.next();
                stamps.emplace_back(sub, it.fileInfo().lastModified().toMSecsSinceEpoch());
            }
        }
        if (entriesRead && stamps == entryStamps)
            return;
        entries = readDesktopEntries(directories, languages);
        entryStamps = std::move(stamps);
        entriesRead = true;
    }

    // The application of the active window, with its process id (0 when unknown); an empty
    // application when no window is active.
    std::optional<std::pair<std::uint32_t, RunningApp>> current()
    {
        if (!conn)
            return std::nullopt;
        auto window = cardinal(root, activeWindowAtom, XCB_ATOM_WINDOW);
        if (!window || *window == 0)
            return std::make_pair(0u, RunningApp{});
        const WindowOwner owner = windowOwner(conn, *window);
        const std::uint32_t pid = static_cast<std::uint32_t>(owner.pid);
        if (pid != 0 && pid == static_cast<std::uint32_t>(getpid()))
            return std::make_pair(pid, RunningApp{ownIdentifier, std::nullopt});
        const WindowIdentity& identity = owner.identity;
        if (identity.instance.empty() && identity.className.empty() && identity.program.empty())
            return std::make_pair(pid, RunningApp{});
        refreshEntries();
        if (const DesktopEntry* entry = matchDesktopEntry(entries, identity))
            return std::make_pair(pid, RunningApp{entry->id, entry->name.empty() ? std::nullopt : std::optional(entry->name)});
        std::string name = !identity.className.empty() ? identity.className
            : !identity.instance.empty()              ? identity.instance
                                                      : identity.program;
        return std::make_pair(pid, RunningApp{std::nullopt, name});
    }

    void drain()
    {
        for (;;) {
            if (xcb_connection_has_error(conn)) {
                notifier->setEnabled(false); // the display went away; nothing more will come
                return;
            }
            bool any = false, changed = false;
            while (xcb_generic_event_t* event = xcb_poll_for_event(conn)) {
                any = true;
                if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                    auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
                    if (notify->window == root && notify->atom == activeWindowAtom)
                        changed = true;
                }
                free(event);
            }
            if (!any)
                return;
            if (!changed)
                continue;
            // Reading the window's properties may queue further events; the loop takes them.
            auto now = current();
            if (!now || (last && *last == *now))
                continue;
            last = now;
            if (activated)
                activated(now->second);
        }
    }
};

X11FrontAppWatcher::X11FrontAppWatcher(std::vector<std::string> languages, std::string ownIdentifier,
    std::vector<std::string> directories)
    : d(std::make_unique<Impl>())
{
    d->languages = std::move(languages);
    d->ownIdentifier = std::move(ownIdentifier);
    d->directories = directories.empty() ? applicationDirectories() : std::move(directories);
    d->conn = connectDisplay(&d->root);
    if (!d->conn)
        return;
    xcb_connection_t* conn = d->conn;
    d->activeWindowAtom = d->atom("_NET_ACTIVE_WINDOW");
    // Watch the root window from the start, and wait for the server to confirm, so that no switch
    // after frontmost() can be missed: events wait in the connection until observe().
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    free(xcb_request_check(conn, xcb_change_window_attributes_checked(conn, d->root, XCB_CW_EVENT_MASK, &mask)));
}

X11FrontAppWatcher::~X11FrontAppWatcher() = default;

bool X11FrontAppWatcher::hasDisplay() const
{
    return d->conn != nullptr;
}

std::optional<RunningApp> X11FrontAppWatcher::frontmost()
{
    auto now = d->current();
    if (!now)
        return std::nullopt;
    d->last = now;
    if (now->second == RunningApp{})
        return std::nullopt;
    return now->second;
}

void X11FrontAppWatcher::observe(std::function<void(const RunningApp&)> activated)
{
    d->activated = std::move(activated);
    if (!d->conn || d->notifier)
        return;
    d->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(d->conn), QSocketNotifier::Read);
    QObject::connect(d->notifier.get(), &QSocketNotifier::activated, d->notifier.get(), [this] { d->drain(); });
    // Events read along with earlier replies wait in the connection's queue, not in the socket.
    QMetaObject::invokeMethod(d->notifier.get(), [this] { d->drain(); }, Qt::QueuedConnection);
}

} // namespace corvane
