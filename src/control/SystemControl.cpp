#include "control/SystemControl.h"

#include "control/EventInjector.h"
#include "platform/Backlight.h"
#include "platform/InputSink.h"
#include "platform/LocalFiles.h"
#include "platform/SystemAudio.h"
#include "platform/Workspace.h"

#include <QFileInfo>
#include <QUrl>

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

// Whether the file or folder at the absolute `path` may be handed to its default application:
// it exists, and neither it nor what a link leads to is a script, program, installer or desktop
// entry. Special files (devices, pipes, sockets) are not documents.
bool mayOpenFile(const LocalFiles& files, const QString& path)
{
    const FileFacts facts = files.inspect(path.toStdString());
    if (facts.kind == FileKind::missing)
        return false;
    const auto& blocked = SystemControl::blockedFileExtensions();
    if (blocked.count(lowerSuffix(path)) || blocked.count(lowerSuffix(QString::fromStdString(facts.resolved))))
        return false;
    return facts.kind == FileKind::folder || facts.kind == FileKind::document;
}

} // namespace

SystemControl::SystemControl(SystemAudio& audio, Backlight& backlight, Workspace& workspace, const LocalFiles& files)
    : audio_(audio), backlight_(backlight), workspace_(workspace), files_(files)
{
    backlight_.onFault = [this](Backlight::Fault fault) { brightnessFailed(fault); };
    workspace_.log = [this](const std::string& line) {
        if (log)
            log(line);
    };
}

SystemControl::~SystemControl()
{
    backlight_.onFault = nullptr;
    workspace_.log = nullptr;
}

void SystemControl::brightnessFailed(Backlight::Fault fault)
{
    // A fader sends many values: one line says it, not one per value.
    if (brightnessFailureLogged_)
        return;
    brightnessFailureLogged_ = true;
    std::string why;
    switch (fault) {
    case Backlight::Fault::noDevice: why = "画面のバックライトが見つかりません"; break;
    case Backlight::Fault::noService: why = "systemd-logind に届きません"; break;
    case Backlight::Fault::refused: why = "systemd-logind に断られました"; break;
    }
    if (log)
        log("明るさを変えられません: " + why);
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
    else
        brightnessFailed(Backlight::Fault::noDevice);
}

bool SystemControl::systemKey(int keyNumber)
{
    switch (keyNumber) {
    case systemKeyNumber::volumeUp:
    case systemKeyNumber::volumeDown: {
        const bool up = keyNumber == systemKeyNumber::volumeUp;
        if (auto volume = audio_.volume()) {
            setSystemVolume(*volume + (up ? kKeyStep : -kKeyStep));
            // As desktops do: turning the volume up makes it heard.
            if (up && audio_.muted() == true)
                audio_.setMuted(false);
        }
        return true;
    }
    case systemKeyNumber::mute:
        if (auto muted = audio_.muted())
            audio_.setMuted(!*muted);
        return true;
    case systemKeyNumber::brightnessUp:
    case systemKeyNumber::brightnessDown: {
        const bool up = keyNumber == systemKeyNumber::brightnessUp;
        if (!backlight_.available()) {
            brightnessFailed(Backlight::Fault::noDevice);
            return true;
        }
        if (auto level = backlight_.level())
            backlight_.set(clampUnit(*level + (up ? kKeyStep : -kKeyStep)));
        return true;
    }
    default:
        return false;
    }
}

void SystemControl::quitApp(const std::string& bundleId)
{
    workspace_.quitApplication(bundleId);
}

void SystemControl::openAppNamed(const std::string& name)
{
    if (name.empty())
        return;
    workspace_.openApplicationNamed(name);
}

void SystemControl::openAppById(const std::string& bundleId, const std::optional<std::string>& name)
{
    if (workspace_.hasApplication(bundleId))
        workspace_.openApplication(bundleId);
    else if (name)
        openAppNamed(*name);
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
        if (local && path.startsWith('/') && mayOpenFile(files_, path)) {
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
