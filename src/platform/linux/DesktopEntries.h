#pragma once
// Desktop entries (freedesktop .desktop files): the Linux counterpart of application bundles.
// An application's identifier is its desktop-file id, the file's path below an "applications"
// folder with "/" turned into "-" and without ".desktop".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct DesktopEntry {
    std::string id;
    std::string name;            // Name, localized to the first preferred language that has one
    std::string exec;            // the Exec line as written
    std::string startupWMClass;  // StartupWMClass, empty when absent
    std::string path;            // the file it was read from
    std::vector<std::string> names; // Name and each of its translations, Name first
    std::string icon;
    std::string tryExec;         // TryExec, empty when absent
    std::string workingDirectory; // Path, empty when absent
    bool terminal = false;       // Terminal=true: runs in a terminal window
    bool noDisplay = false;      // NoDisplay=true: an application menus do not list
    std::vector<std::string> onlyShowIn; // OnlyShowIn: the desktops that alone list it
    std::vector<std::string> notShowIn;  // NotShowIn: the desktops that do not list it
};

// The folders searched, most important first: $XDG_DATA_HOME/applications (default
// ~/.local/share), then $XDG_DATA_DIRS/*/applications (default /usr/local/share:/usr/share).
std::vector<std::string> applicationDirectories();

// Reads the application entries of `directories` (with their subfolders). An id found in an
// earlier folder hides the same id in later ones, also when the earlier one is Hidden.
// `languages` are preferred languages ("ja-JP", "ja", "en_US"), most preferred first.
std::vector<DesktopEntry> readDesktopEntries(const std::vector<std::string>& directories,
    const std::vector<std::string>& languages);

// One entry from a file's text; none when it is not an application, is Hidden, or has no Name.
std::optional<DesktopEntry> parseDesktopEntry(std::string_view text, std::string id,
    const std::vector<std::string>& languages);

// The desktops the session runs, most specific first ($XDG_CURRENT_DESKTOP, colon-separated).
std::vector<std::string> currentDesktops();

// Whether a menu of those desktops lists the entry: the first desktop named in OnlyShowIn or
// NotShowIn decides; when none is, only entries without OnlyShowIn are listed.
bool shownIn(const DesktopEntry& entry, const std::vector<std::string>& desktops);

// An Exec line split into its words by its escapes and quoting rules (field codes kept as they
// stand); none when its quotes are not closed.
std::optional<std::vector<std::string>> execWords(std::string_view exec);

// Where the program stands among an Exec line's words: "env VAR=value program ..." runs as the
// program itself.
std::size_t programWord(const std::vector<std::string>& words);

// The program an Exec line starts: the file name of its first word ("env" assignments skipped).
std::string execProgram(std::string_view exec);

// What the system tells about a window's application.
struct WindowIdentity {
    std::string instance;  // WM_CLASS instance name ("navigator")
    std::string className; // WM_CLASS class name ("firefox-esr")
    std::string program;   // file name of the process's executable, empty when unknown; only
                           // shown, never matched (an interpreter runs many applications)
};

// Whether a program name is an interpreter or runner (python3, perl, sh, env, java, wine …),
// which starts many different applications and so names none of them.
bool isInterpreter(std::string_view program);

// The entry that claims the window: its StartupWMClass equals the class or instance, else its id
// (or the last part of a dotted id) or its Exec program's name equals the class or instance;
// letter case is ignored. Never through an interpreter's name, and never an entry that menus do
// not show (NoDisplay). Entries are tried in their order within each rule; none when no entry
// claims the window.
const DesktopEntry* matchDesktopEntry(const std::vector<DesktopEntry>& entries, const WindowIdentity& window);

} // namespace corvane
