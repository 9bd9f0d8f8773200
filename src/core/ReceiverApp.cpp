/*
 * Turns receiver state into the texts of the menus, keeps the program to one instance per user,
 * and runs the steps at reopen and quit. A first start calls claim() and then listen(); a start
 * that fails to claim calls askRunningToReopen(), which sends one line over the local socket and
 * waits for "ok". ReceiverApp reaches the windows and the editor through optional hooks, checked
 * at each use, so it works with any of them unset.
 */
#include "core/ReceiverApp.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>

#include <algorithm>

namespace corvane {

namespace menutext {

namespace {

std::string joined(const std::vector<std::string>& parts, const std::string& separator)
{
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += separator;
        out += parts[i];
    }
    return out;
}

} // namespace

std::string iconResource(const std::vector<std::string>& clients)
{
    return clients.empty() ? ":/MenuBarOff" : ":/MenuBarOn";
}

std::string valueOrDash(const std::string& value)
{
    return value.empty() ? "—" : value;
}

std::string padsRow(const std::vector<std::string>& clients, bool listening)
{
    // Authorised pads are named even when `listening` is false; the flag only chooses between the
    // two texts for an empty list.
    if (!clients.empty())
        return joined(clients, "、");
    return listening ? "待っています（同じ Wi\u2011Fi で iPhone のアプリを開く）" : "準備中…";
}

std::string addressRow(const std::vector<std::string>& addresses, std::uint16_t port)
{
    std::vector<std::string> lines;
    // On port 47801 each line ends in ":47801", on 47800 it is the bare address. No addresses give
    // an empty text.
    for (const auto& address : addresses)
        lines.push_back(port == kUsualPort ? address : address + ":" + std::to_string(port));
    return joined(lines, "\n");
}

std::string obsSummary(const OBSStatus& status)
{
    // While disconnected the other fields are ignored, and the status's own message, if there is
    // one, replaces the general text.
    if (!status.connected)
        return status.message ? *status.message : "未接続";
    std::vector<std::string> parts{"接続中"};
    // A pause counts only during a recording: paused and streaming without a scene gives "接続中・録画
    // 一時停止中・配信中".
    if (status.recording)
        parts.push_back(status.recordPaused ? "録画 一時停止中" : "録画中");
    if (status.streaming)
        parts.push_back("配信中");
    if (status.scene)
        parts.push_back("シーン: " + *status.scene);
    return joined(parts, "・");
}

std::string waitingText(const std::vector<std::string>& waiting)
{
    if (waiting.empty())
        return {};
    return "「" + joined(waiting, "、") + "」が番号を待っています。iPhone に上の 4 桁を入れてください。";
}

std::string settingsRow(const PadConfig& config)
{
    return std::to_string(config.profiles.size()) + " シーン・版 " + std::to_string(config.revision);
}

std::vector<std::string> recentShown(const std::vector<std::string>& recent)
{
    if (recent.empty())
        return {"—"};
    // The smaller count keeps the end iterator inside the list: 3 lines show 3, 20 show the first
    // 8, which are the newest.
    const std::size_t count = std::min(recent.size(), kRecentShown);
    return {recent.begin(), recent.begin() + static_cast<std::ptrdiff_t>(count)};
}

std::vector<DockMenuItem> dockMenu(const std::string& code, const std::vector<std::string>& clients)
{
    return {
        {"ペアリングの番号：" + code, false, false},
        {clients.empty() ? "iPhone/iPad：待っています" : "つながっている：" + joined(clients, "、"), false, false},
        {"", false, true},
        {"設定を開く…", true, false},
    };
}

} // namespace menutext

namespace {
// The line break marks the end of the request; the listening side waits for it before it reads.
constexpr QByteArrayView kReopen = "reopen\n";
}

std::string SingleInstance::defaultPath(const std::string& fallbackFolder)
{
    // A variable set to nothing counts as unset. Only the fallback folder is created here, since
    // the lock and the socket cannot be made in a folder that does not exist.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const std::string folder = runtime.isEmpty() ? fallbackFolder : runtime.toStdString();
    if (runtime.isEmpty())
        QDir().mkpath(QString::fromStdString(folder));
    return folder + "/CorvaneReceiver.socket";
}

SingleInstance::SingleInstance(std::string path, QObject* parent) : QObject(parent), path_(std::move(path)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::claim()
{
    // A repeated call must stop here: replacing the QLockFile would destroy the held one and so
    // release the lock.
    if (lock_ && lock_->isLocked())
        return true;
    lock_ = std::make_unique<QLockFile>(QString::fromStdString(path_ + ".lock"));
    // Only a dead holder makes a lock stale, however old it is.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0))
        return true;
    // LockFailedError means another process holds the lock; any other error means the file could
    // not be made, and the program runs without the rule.
    return lock_->error() != QLockFile::LockFailedError;
}

bool SingleInstance::askRunningToReopen(std::chrono::milliseconds patience)
{
    QLocalSocket socket;
    // Checked only after a failed attempt, so a patience of 0 still gets one try, and the last try
    // may run past the deadline by up to 2 s.
    const QDeadlineTimer deadline(patience);
    for (;;) {
        socket.connectToServer(QString::fromStdString(path_));
        if (socket.waitForConnected(2000))
            break;
        if (deadline.hasExpired())
            return false;
        // The socket must be back in its unconnected state before the next attempt. The pause
        // keeps the loop from spinning when connecting fails at once.
        socket.abort();
        QThread::msleep(50);
    }
    socket.write(kReopen.data(), kReopen.size());
    if (!socket.waitForBytesWritten(2000))
        return false;
    // The running one answers once it has taken the request: a busy start may take a while, a
    // stopped or hung one never does.
    const int answerWait = int(std::max<qint64>(deadline.remainingTime(), 5000));
    // With 15 s of patience, connecting after 3 s leaves 12 s for the answer; connecting after 12
    // s leaves 5 s, not 3. A connection closed without "ok" counts as no answer.
    return socket.waitForReadyRead(answerWait) && socket.readAll().startsWith("ok");
}

bool SingleInstance::listen()
{
    delete server_;
    server_ = new QLocalServer(this);
    // Takes effect only when set before listen(); it limits the socket to the same user.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = QString::fromStdString(path_);
    if (!server_->listen(name)) {
        // Nobody answered on it (askRunningToReopen came first): a crashed run left it.
        QLocalServer::removeServer(name);
        if (!server_->listen(name))
            return false;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so all of them are taken. Each
        // socket deletes itself once disconnected.
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // A request may arrive in pieces: up to 64 bytes without a line break are left in
                // the buffer for the next readyRead, more than that ends the connection.
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > 64)
                        socket->abort();
                    return;
                }
                const QByteArray line = socket->readLine(64);
                if (line == QByteArray(kReopen.data(), kReopen.size())) {
                    // Answered and flushed before the signal, so that slots busy showing a window
                    // do not keep the second start waiting. Any other line is closed without an
                    // answer.
                    socket->write("ok\n");
                    socket->flush();
                    emit reopenRequested();
                }
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}

ReceiverApp::ReceiverApp(Receiver& receiver, DockSetting& dock, QObject* parent)
    : QObject(parent), receiver_(receiver), dock_(dock)
{
    connect(&receiver_, &Receiver::pairingWaitStarted, this, [this] {
        if (showSettingsWindow)
            showSettingsWindow();
    });
}

void ReceiverApp::finishLaunching()
{
    dock_.applyDockPolicy();
}

void ReceiverApp::reopen()
{
    if (showSettingsWindow)
        showSettingsWindow();
}

void ReceiverApp::requestQuit()
{
    // Copied into the answer's closure below, because the answer may come after requestQuit() has
    // returned.
    auto end = [this] {
        if (quit)
            quit();
        else
            QCoreApplication::quit();
    };
    // The order matters: the save is tried before asking, and nobody is asked when it succeeds. A
    // failed save with no way to ask quits as well, leaving aboutToQuit() to try again and log.
    if (!flushPendingSave || flushPendingSave() || !askToQuitUnsaved) {
        end();
        return;
    }
    askToQuitUnsaved([this, end](bool quitting) {
        if (!quitting)
            return;
        // Set before quitting, as aboutToQuit() reads it to skip another save. An answer of no
        // leaves everything as it was, and the next request starts over with a save.
        quitUnsaved_ = true;
        end();
    });
}

void ReceiverApp::startedAgain()
{
    // The settings window comes first, so whatever listens to broughtForward() can raise itself
    // above it.
    reopen();
    emit broughtForward();
}

void ReceiverApp::aboutToQuit()
{
    // Tried once more unless the person already chose to go without it; a signal or the
    // session's end comes without asking.
    if (!flushPendingSave || (!quitUnsaved_ && flushPendingSave()))
        return;
    logUnsaved();
}

void ReceiverApp::logUnsaved()
{
    // Without the hook, or when it returns nothing, the fixed line is logged alone, with no colon.
    // The receiver must still exist at this point.
    const std::string what = unsavedEdits ? unsavedEdits() : std::string();
    receiver_.logActivity(kQuitUnsavedLine + (what.empty() ? std::string() : ": " + what));
}

} // namespace corvane
