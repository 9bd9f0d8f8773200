#include "platform/linux/DesktopCommand.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace corvane {

std::optional<DesktopCommand> DesktopCommand::of(const DesktopEntry& entry)
{
    auto split = execWords(entry.exec);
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
