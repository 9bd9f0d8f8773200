#include "control/SystemControl.h"

#include "control/EventInjector.h"
#include "platform/Backlight.h"
#include "platform/SystemAudio.h"
#include "platform/Workspace.h"

#include <QFileInfo>
#include <QUrl>

#include <sys/stat.h>

#include <fstream>

namespace corvane {

namespace {

const std::string kCannotOpenUrl = "開けない URL: ";
const std::string kCannotOpenFile = "開けないファイル: ";

float clampUnit(float v)
{
    if (!(v > 0)) // also NaN
        return 0;
    return v > 1 ? 1 : v;
}

std::string lowerSuffix(const QString& path)
{
    return QFileInfo(path).suffix().toLower().toStdString();
}

// What a file says it is in its first bytes: a script ("#!"), a program (ELF) or a desktop entry
// (a "[Desktop Entry]" group before anything else). Unreadable counts as runnable: we cannot
// tell what the opener would do with it.
bool contentLooksRunnable(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return true;
    std::string head(4096, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    if (head.rfind("#!", 0) == 0 || head.rfind("\x7f" "ELF", 0) == 0)
        return true;
    if (head.rfind("\xEF\xBB\xBF", 0) == 0)
        head.erase(0, 3);
    std::size_t pos = 0;
    while (pos < head.size()) {
        auto end = head.find('\n', pos);
        std::string line = head.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        auto first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line[first] != '#')
            return line.compare(first, std::string::npos, "[Desktop Entry]") == 0;
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    return false;
}

// Whether the file or folder at the absolute `path` may be handed to its default application:
// it exists, and neither it nor what a link leads to is a script, program, installer or desktop
// entry. Special files (devices, pipes, sockets) are not documents.
bool mayOpenFile(const QString& path)
{
    QFileInfo info(path);
    if (!info.exists())
        return false;
    const auto& blocked = SystemControl::blockedFileExtensions();
    if (blocked.count(lowerSuffix(path)))
        return false;
    QString target = info.canonicalFilePath();
    if (target.isEmpty() || blocked.count(lowerSuffix(target)))
        return false;

    struct stat st {};
    if (::stat(target.toLocal8Bit().constData(), &st) != 0)
        return false;
    if (S_ISDIR(st.st_mode))
        return true;
    if (!S_ISREG(st.st_mode))
        return false;
    if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH))
        return false;
    return !contentLooksRunnable(target.toStdString());
}

} // namespace

SystemControl::SystemControl(SystemAudio& audio, Backlight& backlight, Workspace& workspace)
    : audio_(audio), backlight_(backlight), workspace_(workspace)
{
}

const std::set<std::string>& SystemControl::blockedFileExtensions()
{
    static const std::set<std::string> extensions = {
        // scripts and installers of the pads' home platform
        "command", "sh", "zsh", "bash", "tool", "terminal", "scpt", "applescript", "workflow",
        "pkg", "mpkg",
        // what a Linux desktop runs or installs when it opens the file
        "desktop", "appimage", "run", "bin", "deb", "rpm", "snap", "flatpak", "flatpakref",
        "flatpakrepo", "csh", "ksh", "fish", "py", "pyc", "pyw", "pl", "rb", "php", "lua", "tcl",
        "js", "jar", "exe", "msi", "bat", "cmd", "ps1", "vbs",
    };
    return extensions;
}

std::optional<float> SystemControl::readSystemVolume()
{
    return audio_.volume();
}

void SystemControl::setSystemVolume(float level)
{
    audio_.setVolume(clampUnit(level));
}

std::optional<bool> SystemControl::readSystemMuted()
{
    return audio_.muted();
}

void SystemControl::setSystemMuted(bool muted)
{
    audio_.setMuted(muted);
}

bool SystemControl::brightnessAvailable()
{
    return backlight_.available();
}

void SystemControl::setDisplayBrightness(float level)
{
    if (backlight_.available())
        backlight_.set(clampUnit(level));
}

void SystemControl::quitApp(const std::string& bundleId)
{
    workspace_.quitApplication(bundleId);
}

void SystemControl::openAppById(const std::string& bundleId, const std::optional<std::string>& name)
{
    if (workspace_.hasApplication(bundleId))
        workspace_.openApplication(bundleId);
    else if (name)
        corvane::openAppNamed(workspace_, *name);
}

void SystemControl::openAppNamed(const std::string& name)
{
    corvane::openAppNamed(workspace_, name);
}

std::optional<std::string> SystemControl::openURL(const std::optional<std::string>& text)
{
    if (!text)
        return kCannotOpenUrl;
    QUrl url(QString::fromStdString(*text), QUrl::StrictMode);
    if (!url.isValid())
        return kCannotOpenUrl + *text;

    QString scheme = url.scheme().toLower();
    if (scheme == "file") {
        QString path = url.path(QUrl::FullyDecoded);
        QString host = url.host();
        bool local = host.isEmpty() || host.compare("localhost", Qt::CaseInsensitive) == 0;
        if (local && path.startsWith('/') && mayOpenFile(path)) {
            workspace_.open(path.toStdString());
            return std::nullopt;
        }
        return kCannotOpenFile + path.toStdString();
    }
    if (scheme == "http" || scheme == "https") {
        workspace_.open(url.toString(QUrl::FullyEncoded).toStdString());
        return std::nullopt;
    }
    return kCannotOpenUrl + *text;
}

} // namespace corvane
