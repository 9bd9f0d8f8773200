#pragma once
// The tray application below its widgets: the texts the menu window and the tray menu show,
// which icon the tray carries, the one-instance rule, and the steps at start, reopen and quit.
// No widget here, so all of it runs headless.

#include "core/DockSetting.h"
#include "core/Receiver.h"
#include "model/OBSStatus.h"
#include "model/PadConfig.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLocalServer;
class QLockFile;

namespace corvane {

namespace menutext {

// The port pads look for first; addresses on it are shown without a port.
inline constexpr std::uint16_t kUsualPort = 47800;
inline constexpr std::size_t kRecentShown = 8;

// ":/MenuBarOn" while a pad is authorised, else ":/MenuBarOff".
std::string iconResource(const std::vector<std::string>& clients);
// "—" for an empty value.
std::string valueOrDash(const std::string& value);
// The "iPhone/iPad" row.
std::string padsRow(const std::vector<std::string>& clients, bool listening);
// The "IP アドレス" row: one address a line, with ":" and the port unless it is the usual one.
std::string addressRow(const std::vector<std::string>& addresses, std::uint16_t port);
// The one-line OBS state.
std::string obsSummary(const OBSStatus& status);
// The line under the code while pads wait for pairing; empty when none waits.
std::string waitingText(const std::vector<std::string>& waiting);
// The "設定" row: "N シーン・版 R".
std::string settingsRow(const PadConfig& config);
// The newest activity lines shown, or the single "—".
std::vector<std::string> recentShown(const std::vector<std::string>& recent);

struct DockMenuItem {
    std::string text; // empty for the separator
    bool enabled = false;
    bool separator = false;
};
// The tray icon's menu, taken anew each time it opens.
std::vector<DockMenuItem> dockMenu(const std::string& code, const std::vector<std::string>& clients);

} // namespace menutext

// A per-user lock and local socket that let a second start of the program hand over to the first.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // $XDG_RUNTIME_DIR/CorvaneReceiver.socket, else in `fallbackFolder` (the configuration folder).
    static std::string defaultPath(const std::string& fallbackFolder);

    explicit SingleInstance(std::string path, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the one-instance lock (the socket's path + ".lock") for the life of this object; false
    // while another process holds it. A lock left by a process that died is taken over. When the
    // lock file cannot be made at all, nothing can be enforced and this process runs (true).
    bool claim();
    // How long a second start waits for the running instance (which may still be starting).
    static constexpr std::chrono::seconds kPatience{15};
    // What a second start says when the running instance never answered.
    static inline const QString kNoAnswer = QStringLiteral(
        "Corvane 受信はもう動いていますが、応答がありません。止まっている方を終わらせてから、もう一度起動してください。");

    // Asks a running instance to show its settings window; false when none took the request within
    // `patience` (an instance that holds the lock may still be starting), or within 5 s of
    // reaching it when `patience` is shorter.
    bool askRunningToReopen(std::chrono::milliseconds patience = std::chrono::milliseconds(0));
    // Takes the socket for this process, replacing one left behind by a crash (call after claim).
    bool listen();
    const std::string& path() const { return path_; }

signals:
    void reopenRequested();

private:
    std::string path_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
};

// The application's steps: a waiting pad or a reopen shows the settings window; the first turn
// of the event loop applies the Dock switch; quitting saves pending edits first.
class ReceiverApp : public QObject {
    Q_OBJECT
public:
    // Logged at quit when edits could not be saved, followed by what they were.
    static inline const std::string kQuitUnsavedLine = "保存できていない変更を残さずに終了しました";

    ReceiverApp(Receiver& receiver, DockSetting& dock, QObject* parent = nullptr);

    // Shows the settings window (brings it forward when open).
    std::function<void()> showSettingsWindow;
    // Saves the editor's unsaved edits at once; true when none are left unsaved.
    std::function<bool()> flushPendingSave;
    // Asks the person whether to quit although edits could not be saved; `answer` is called
    // with true to quit without them. Unset: quits.
    std::function<void(std::function<void(bool quit)> answer)> askToQuitUnsaved;
    // What the editor's unsaved edits are, for the activity log.
    std::function<std::string()> unsavedEdits;
    // Ends the event loop; QCoreApplication::quit unless set.
    std::function<void()> quit;

    Receiver& receiver() { return receiver_; }
    DockSetting& dock() { return dock_; }

    // Runs on the first turn of the event loop.
    void finishLaunching();
    // The tray menu or window asked for the settings.
    void reopen();
    // A person asked to quit: a last save is tried, and when it fails they are asked first.
    void requestQuit();
    // The program was started again: the settings window, then whatever must be in front of it.
    void startedAgain();
    // Runs when the application is about to quit, before the receiver goes: a last save, and a
    // line naming what could not be saved.
    void aboutToQuit();

signals:
    // startedAgain() has shown the settings window.
    void broughtForward();

private:
    Receiver& receiver_;
    DockSetting& dock_;
    // The person chose to quit without the edits that could not be saved.
    bool quitUnsaved_ = false;
    void logUnsaved();
};

} // namespace corvane
