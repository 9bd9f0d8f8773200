#include "platform/linux/DesktopCommand.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace corvane {

namespace {

// Exec is a string value whose escapes (\s \n \t \r \\) come first; an unknown escape keeps its
// backslash, so that the common `\"` inside quotes still reaches the quoting rules below.
std::string unescapeExec(const std::string& v)
{
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        char c = v[++i];
        if (c == 's')
            out += ' ';
        else if (c == 'n')
            out += '\n';
        else if (c == 't')
            out += '\t';
        else if (c == 'r')
            out += '\r';
        else if (c == '\\')
            out += '\\';
        else
            out += std::string{'\\', c};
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

} // namespace

std::optional<DesktopCommand> DesktopCommand::of(const DesktopEntry& entry)
{
    auto split = splitExec(unescapeExec(entry.exec));
    if (!split || split->empty())
        return std::nullopt;
    DesktopCommand cmd;
    bool fixedEnded = false;
    for (const auto& arg : *split) {
        if (arg == "%f" || arg == "%F" || arg == "%u" || arg == "%U") {
            fixedEnded = true;
            continue;
        }
        if (arg == "%i") {
            if (!entry.icon.empty()) {
                cmd.argv.push_back("--icon");
                cmd.argv.push_back(entry.icon);
            }
            continue;
        }
        std::string out;
        for (std::size_t i = 0; i < arg.size(); ++i) {
            if (arg[i] != '%' || i + 1 == arg.size()) {
                out += arg[i];
                continue;
            }
            char code = arg[++i];
            if (code == '%')
                out += '%';
            else if (code == 'c')
                out += entry.name;
            else if (code == 'k')
                out += entry.path;
            else if (code == 'f' || code == 'F' || code == 'u' || code == 'U')
                fixedEnded = true; // no files given: nothing in its place
            // other codes are deprecated or unknown and stand for nothing
        }
        cmd.argv.push_back(out);
        if (!fixedEnded)
            cmd.fixed = cmd.argv.size();
    }
    if (cmd.argv.empty() || cmd.argv[0].empty())
        return std::nullopt;
    return cmd;
}

bool launchable(const DesktopEntry& entry)
{
    auto cmd = DesktopCommand::of(entry);
    if (!cmd || !findProgram(cmd->argv[0]))
        return false;
    return entry.tryExec.empty() || findProgram(entry.tryExec).has_value();
}

std::optional<std::string> findProgram(const std::string& program)
{
    QString p = QString::fromStdString(program);
    if (p.isEmpty())
        return std::nullopt;
    if (p.startsWith('/')) {
        QFileInfo info(p);
        bool runnable = info.isFile() && ::access(program.c_str(), X_OK) == 0;
        return runnable ? std::optional<std::string>(program) : std::nullopt;
    }
    if (p.contains('/'))
        return std::nullopt; // relative paths depend on where we happen to run
    QString found = QStandardPaths::findExecutable(p);
    if (found.isEmpty())
        return std::nullopt;
    return found.toStdString();
}

} // namespace corvane
