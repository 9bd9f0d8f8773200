#include "platform/linux/DesktopEntries.h"

#include "platform/linux/XdgPaths.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <set>
#include <sstream>

namespace corvane {

namespace {

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
        [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return out;
}

// String values: \s \n \t \r \\ are escapes. Exec keeps the backslash of an unknown escape, so
// that the common `\"` inside quotes still reaches its quoting rules.
std::string unescapeValue(std::string_view raw, bool keepUnknownEscapes = false)
{
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            out += raw[i];
            continue;
        }
        switch (raw[++i]) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        default:
            if (keepUnknownEscapes)
                out += '\\';
            out += raw[i];
            break;
        }
    }
    return out;
}

// Exec's quoting: blanks separate arguments; inside double quotes a backslash keeps the next
// ", `, $ or \ as it is.
std::optional<std::vector<std::string>> splitExec(const std::string& exec)
{
    std::vector<std::string> args;
    std::string current;
    bool quoted = false, token = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        char c = exec[i];
        if (quoted) {
            if (c == '\\' && i + 1 < exec.size() && std::string("\"`$\\").find(exec[i + 1]) != std::string::npos)
                current += exec[++i];
            else if (c == '"')
                quoted = false;
            else
                current += c;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (token)
                args.push_back(current);
            current.clear();
            token = false;
        } else if (c == '"') {
            quoted = token = true;
        } else {
            current += c;
            token = true;
        }
    }
    if (quoted)
        return std::nullopt;
    if (token)
        args.push_back(current);
    return args;
}

// "ja-JP.UTF-8@x" -> the locale keys to try in order: "ja_JP@x", "ja_JP", "ja@x", "ja".
std::vector<std::string> localeKeys(const std::string& language)
{
    std::string tag = language;
    std::replace(tag.begin(), tag.end(), '-', '_');
    std::string modifier;
    if (auto at = tag.find('@'); at != std::string::npos) {
        modifier = tag.substr(at);
        tag.erase(at);
    }
    if (auto dot = tag.find('.'); dot != std::string::npos)
        tag.erase(dot);
    std::string lang = tag.substr(0, tag.find('_'));
    std::vector<std::string> keys;
    auto add = [&](const std::string& k) {
        if (!k.empty() && std::find(keys.begin(), keys.end(), k) == keys.end())
            keys.push_back(k);
    };
    if (!modifier.empty())
        add(tag + modifier);
    add(tag);
    if (!modifier.empty())
        add(lang + modifier);
    add(lang);
    return keys;
}

// A string list value: ";"-separated, "\;" keeping a semicolon; the final ";" is optional.
std::vector<std::string> listValue(std::string_view raw)
{
    std::vector<std::string> items;
    std::string current;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size()) {
            if (raw[i + 1] != ';')
                current += '\\'; // the other escapes are the string's own
            current += raw[++i];
        } else if (raw[i] == ';') {
            items.push_back(unescapeValue(current));
            current.clear();
        } else {
            current += raw[i];
        }
    }
    if (!current.empty())
        items.push_back(unescapeValue(current));
    return items;
}

} // namespace

std::vector<std::string> applicationDirectories()
{
    std::vector<std::string> dirs;
    for (const auto& folder : xdgDataFolders())
        dirs.push_back(folder + "/applications");
    return dirs;
}

std::optional<DesktopEntry> parseDesktopEntry(std::string_view text, std::string id,
    const std::vector<std::string>& languages)
{
    std::vector<std::string> wanted;
    for (const auto& language : languages)
        for (auto& key : localeKeys(language))
            if (std::find(wanted.begin(), wanted.end(), key) == wanted.end())
                wanted.push_back(key);

    DesktopEntry entry;
    entry.id = std::move(id);
    bool inMain = false, sawMain = false, hidden = false;
    std::string type;
    std::optional<std::string> plainName;
    std::size_t bestRank = wanted.size();
    std::string bestName;

    std::istringstream in{std::string(text)};
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            inMain = line == "[Desktop Entry]";
            sawMain = sawMain || inMain;
            continue;
        }
        if (!inMain)
            continue;
        auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq);
        while (!key.empty() && key.back() == ' ')
            key.pop_back();
        std::string_view rawValue = std::string_view(line).substr(eq + 1);
        while (!rawValue.empty() && rawValue.front() == ' ')
            rawValue.remove_prefix(1);
        std::string value = unescapeValue(rawValue);

        if (auto open = key.find('['); open != std::string::npos && key.back() == ']') {
            if (key.compare(0, open, "Name") != 0)
                continue;
            entry.names.push_back(value);
            std::string locale = key.substr(open + 1, key.size() - open - 2);
            auto it = std::find(wanted.begin(), wanted.end(), locale);
            if (it != wanted.end() && static_cast<std::size_t>(it - wanted.begin()) < bestRank) {
                bestRank = static_cast<std::size_t>(it - wanted.begin());
                bestName = value;
            }
        } else if (key == "Type") {
            type = value;
        } else if (key == "Name") {
            plainName = value;
            entry.names.insert(entry.names.begin(), value);
        } else if (key == "Exec") {
            entry.exec = std::string(rawValue); // Exec keeps its own quoting rules
        } else if (key == "StartupWMClass") {
            entry.startupWMClass = value;
        } else if (key == "Hidden") {
            hidden = value == "true";
        } else if (key == "Icon") {
            entry.icon = value;
        } else if (key == "TryExec") {
            entry.tryExec = value;
        } else if (key == "Path") {
            entry.workingDirectory = value;
        } else if (key == "Terminal") {
            entry.terminal = value == "true";
        } else if (key == "NoDisplay") {
            entry.noDisplay = value == "true";
        } else if (key == "OnlyShowIn") {
            entry.onlyShowIn = listValue(rawValue);
        } else if (key == "NotShowIn") {
            entry.notShowIn = listValue(rawValue);
        }
    }
    // Name is required: without it a menu would show a blank row.
    if (!sawMain || type != "Application" || hidden || !plainName || plainName->empty())
        return std::nullopt;
    entry.name = bestRank < wanted.size() ? bestName : *plainName;
    return entry;
}

std::vector<DesktopEntry> readDesktopEntries(const std::vector<std::string>& directories,
    const std::vector<std::string>& languages)
{
    std::vector<DesktopEntry> entries;
    std::set<std::string> seen;
    for (const auto& dirPath : directories) {
        QDir dir(QString::fromStdString(dirPath));
        if (!dir.exists())
            continue;
        // Only ".desktop" in that letter case names an entry, as applicationAt requires.
        QDirIterator it(dir.path(), {QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable | QDir::CaseSensitive,
            QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        std::vector<std::pair<std::string, QString>> found;
        while (it.hasNext()) {
            QString path = it.next();
            QString relative = dir.relativeFilePath(path);
            relative.chop(int(sizeof(".desktop")) - 1);
            relative.replace(QLatin1Char('/'), QLatin1Char('-'));
            found.emplace_back(relative.toStdString(), path);
        }
        std::sort(found.begin(), found.end()); // the same order on every run
        for (const auto& [id, path] : found) {
            if (!seen.insert(id).second)
                continue;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly) || file.size() > 1 << 20)
                continue;
            QByteArray text = file.readAll();
            if (auto entry = parseDesktopEntry(std::string_view(text.constData(), size_t(text.size())), id, languages)) {
                entry->path = path.toStdString();
                entries.push_back(std::move(*entry));
            }
        }
    }
    return entries;
}

std::vector<std::string> currentDesktops()
{
    std::vector<std::string> desktops;
    for (const QString& name : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        desktops.push_back(name.toStdString());
    return desktops;
}

bool shownIn(const DesktopEntry& entry, const std::vector<std::string>& desktops)
{
    auto names = [](const std::vector<std::string>& list, const std::string& desktop) {
        return std::find(list.begin(), list.end(), desktop) != list.end();
    };
    for (const auto& desktop : desktops) {
        if (names(entry.onlyShowIn, desktop))
            return true;
        if (names(entry.notShowIn, desktop))
            return false;
    }
    return entry.onlyShowIn.empty();
}

std::optional<std::vector<std::string>> execWords(std::string_view exec)
{
    return splitExec(unescapeValue(exec, true));
}

std::size_t programWord(const std::vector<std::string>& words)
{
    if (words.empty() || words[0].substr(words[0].rfind('/') + 1) != "env")
        return 0;
    std::size_t i = 1;
    while (i < words.size() && words[i].find('=') != std::string::npos && words[i][0] != '-')
        ++i;
    return i;
}

std::string execProgram(std::string_view exec)
{
    const std::vector<std::string> words = execWords(exec).value_or(std::vector<std::string>{});
    const std::size_t first = programWord(words);
    if (first >= words.size())
        return {};
    const std::string& program = words[first];
    auto slash = program.rfind('/');
    return slash == std::string::npos ? program : program.substr(slash + 1);
}

bool isInterpreter(std::string_view program)
{
    std::string name = lower(program.substr(program.rfind('/') + 1));
    // "python3.11", "perl5.36", "wine64", "lua5.4": a version after the name changes nothing.
    while (!name.empty() && ((name.back() >= '0' && name.back() <= '9') || name.back() == '.' || name.back() == '-'))
        name.pop_back();
    static const std::set<std::string> runners = {
        "python", "pypy", "perl", "ruby", "node", "nodejs", "deno", "php", "lua", "luajit", "tclsh", "wish",
        "java", "mono", "dotnet", "gjs", "cjs", "electron", "wine", "proton", "flatpak", "r",
        "env", "sh", "bash", "dash", "zsh", "ksh", "csh", "tcsh", "fish", "busybox", "xdg-open", "gio",
        "sudo", "pkexec", "nice", "ionice", "nohup", "setsid", "guile", "racket", "sbcl", "qmlscene",
    };
    return runners.count(name) > 0;
}

const DesktopEntry* matchDesktopEntry(const std::vector<DesktopEntry>& entries, const WindowIdentity& window)
{
    const std::string instance = lower(window.instance), className = lower(window.className);
    auto isWindowName = [&](const std::string& text) {
        std::string l = lower(text);
        return !l.empty() && (l == className || l == instance);
    };
    // A name the window shares with an interpreter (python3's "python3") tells nothing.
    auto claims = [&](const std::string& text) { return isWindowName(text) && !isInterpreter(text); };
    for (const auto& entry : entries)
        if (!entry.noDisplay && isWindowName(entry.startupWMClass))
            return &entry;
    for (const auto& entry : entries) {
        if (entry.noDisplay)
            continue;
        auto dot = entry.id.rfind('.');
        if (claims(entry.id) || (dot != std::string::npos && claims(entry.id.substr(dot + 1))))
            return &entry;
    }
    for (const auto& entry : entries)
        if (!entry.noDisplay && claims(execProgram(entry.exec)))
            return &entry;
    return nullptr;
}

} // namespace corvane
