#pragma once
// The pad server: listens for pads on TCP with a DNS-SD advertisement, keeps one session per pad
// connection, watches over unpaired and silent pads, follows the front application, and owns the
// stores and services the pads drive. One per process; main thread only.

#include "control/ActionRunner.h"
#include "control/EventInjector.h"
#include "control/OBSClient.h"
#include "control/SessionId.h"
#include "control/SystemControl.h"
#include "core/ActivityLog.h"
#include "core/PadConnection.h"
#include "core/PairingStore.h"
#include "model/ConfigStore.h"
#include "model/HostEvent.h"
#include "model/HostMessage.h"
#include "model/PadConfig.h"
#include "model/PadEvent.h"
#include "model/PadWire.h"
#include "model/WorkerThread.h"
#include "platform/Backlight.h"
#include "platform/Clock.h"
#include "platform/FrontAppWatcher.h"
#include "platform/HostInfo.h"
#include "platform/InputSink.h"
#include "platform/LocalFiles.h"
#include "platform/NetworkInterfaces.h"
#include "platform/PadSocket.h"
#include "platform/RandomSource.h"
#include "platform/SecretStore.h"
#include "platform/ServiceAdvertiser.h"
#include "platform/SystemAudio.h"
#include "platform/UserDefaults.h"
#include "platform/WallClock.h"
#include "platform/Workspace.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>


namespace corvane {

class MIDIOut;
class MackieControl;
namespace test {
class PadServerProbe;
}

// The IPv4 addresses pads can reach this computer on: those of interfaces that are up, not
// loopback, and named like Ethernet ("en…", "eth…") or Wi-Fi ("wl…"), in the system's order.
std::vector<std::string> localIPv4Addresses(const std::vector<InterfaceAddress>& addresses);

class PadServer : public QObject {
    Q_OBJECT
public:
    static constexpr std::uint16_t kPreferredPort = 47800;
    static constexpr const char* kServiceType = "_corvane._tcp";
    static constexpr const char* kHostIdKey = "hostId";
    static constexpr std::chrono::milliseconds kTickInterval{1000};
    static constexpr std::chrono::milliseconds kRestartDelay{3000};
    static constexpr std::chrono::seconds kPairingTimeout{30};
    static constexpr std::chrono::seconds kSilenceRelease{3};
    static constexpr std::chrono::seconds kSilenceClose{15};
    static constexpr std::int64_t kReadChunk = 65'536;
    // Chunks read from one pad on one turn of the event loop: a pad sending a long line as fast
    // as it can must not keep the others waiting until all of it is in.
    static constexpr int kReadChunksPerTurn = 16;
    // Resource bounds before authorisation (pads on this computer do not count), and on output a
    // pad does not read.
    static constexpr int kMaxUnauthorised = 16;
    static constexpr int kMaxUnauthorisedPerHost = 4;
    static constexpr std::int64_t kMaxUnsentBytes = 32 * 1024 * 1024;
    // Lines up to this size are handed to an idle socket at once (see writeLine).
    static constexpr qsizetype kDirectLineBytes = 65'536;
    // How long a closing connection may take to hand over what was written to it.
    static constexpr std::chrono::seconds kCloseGrace{10};
    // Lines from authorised pads at least this long (configuration edits) are decoded, checked
    // and encoded on a worker thread, so that the other pads go on being served meanwhile.
    static constexpr std::size_t kOffThreadLine = 256 * 1024;

    // The permission to send keys, and what keeps it away here.
    static inline const std::string kUntrustedLine = "キーを出す許可が無いので出せませんでした";
    static inline const std::string kTrustedYes = "あり";
    static inline const std::string kTrustedNo = "なし";
    static inline const std::string kNoDisplay = "（X ディスプレイがありません）";
    static inline const std::string kNoXTest = "（XTEST がありません）";
    static inline const std::string kX11WindowsOnly = "（X11 のウインドウだけ。Wayland のウインドウには届きません）";
    // The reason in brackets for what `obstacle` names; empty when nothing is named.
    static std::string obstacleText(std::optional<InputSink::Obstacle> obstacle);

    // Refusals of pads whose protocol does not fit, and how often one is logged per device.
    static inline const std::string kReceiverTooOld
        = "Mac の受信アプリが古いのでつなげません。受信アプリを新しくしてください";
    static inline const std::string kPadTooOld = "iPhone のCorvaneが古いのでつなげません。アプリを新しくしてください";
    static constexpr std::chrono::seconds kRefusalLogInterval{600};
    // Refused devices remembered for that interval at the most; the oldest go first.
    static constexpr std::size_t kMaxRefusalsRemembered = 1000;
    // Bytes of a pad's name or device id kept, cut between whole characters.
    static constexpr std::size_t kMaxIdentityBytes = 256;
    // Wrong codes one connection may send before it is closed.
    static constexpr int kMaxPairFailures = 5;
    // Lines for a configuration that could not be stored; each is followed by the reason.
    static inline const std::string kEditNotStored = " の直しを保存できませんでした";
    static inline const std::string kSettingsNotStored = "設定画面の内容を保存できませんでした";
    static inline const std::string kRememberNotStored = "音量プリセットの変更を保存できませんでした";
    static inline const std::string kNotWritten = "（設定ファイルに書き込めません）";
    // What the write failed on, with the system's reason: "（設定フォルダに書き込めません:
    // <folder>: …）" or "（設定ファイルに書き込めません: <file>: …）"; kNotWritten when unknown.
    static std::string notWrittenText(const std::optional<ConfigStore::WriteFailure>& failure);
    static inline const std::string kNoNextRevision = "（版の番号がもう増やせません）";
    // Said once when the configuration file is written again after failed writes.
    static inline const std::string kWrittenAgain = "設定ファイルにまた書き込めました: ";
    // Said after a text message's line when part of its text was left out.
    static std::string textDroppedLine(std::size_t dropped);

    // What the server is made of: the system backends, the files and the settings.
    struct Setup {
        UserDefaults& defaults;
        const Clock& clock;
        Scheduler& scheduler;
        const WallClock& wallClock;
        RandomSource& random;
        ServiceAdvertiser& advertiser;
        const HostInfo& hostInfo;
        const NetworkInterfaces& interfaces;
        FrontAppWatcher& frontApps;
        InputSink& input;
        Workspace& workspace;
        SystemAudio& audio;
        Backlight& backlight;
        SecretStore& secrets;
        MIDIOut& midi;
        MackieControl& mackie;
        const LocalFiles& files;
        PadSockets& padSockets;
        std::string configFile;
        std::string logFile;
        std::vector<std::string> preferredLanguages;
        // This program's application identifier: its own windows never count as the front
        // application.
        std::string appIdentifier;
        // The port tried first; any free port after it failed once.
        std::uint16_t preferredPort = kPreferredPort;
        // Input reaches only X11 windows (a Wayland session): the permission line says so.
        bool x11WindowsOnly = false;
    };

    // One pad connection.
    class Session {
    public:
        const SessionId id; // never reused within the process
        PadConnection* const connection;
        std::string name = "iPhone";
        PadWire::LineDecoder decoder;
        std::int64_t version = 1;
        std::optional<std::string> deviceId;
        // Every device id the connection was let in under: a later hello may name another one,
        // and removing any of these must still end it.
        std::set<std::string> admittedAs;
        bool helloDone = false;
        bool refused = false;
        bool authorized = false;
        const std::chrono::milliseconds connectedAt;
        std::chrono::milliseconds lastSeen;
        bool silent = false;
        std::optional<PadConfig::DeviceClass> device;
        int pairFailures = 0;
        // Set when the connection is being closed: nothing more is read or handled.
        bool closing = false;
        // A long line of this pad is being decoded away from the event loop: nothing more of
        // the connection is read or handled until it is, so its messages keep their order.
        bool editPending = false;
        // Lines handed to the connection so far: a read that was answered needs no separate
        // acknowledgement.
        std::uint64_t linesWritten = 0;

        Session(SessionId id, PadConnection* connection, std::chrono::milliseconds now);
        // The peer's address as text ("192.168.1.5", "fe80::1"; an IPv4 peer of the dual-stack
        // listener in its IPv4 form), "?" when there is none.
        std::string remoteHost() const;
        // Whether the peer is on a loopback address (127/8, ::1, or IPv4-mapped loopback).
        bool isLocal() const;
        static std::string hostText(const QHostAddress& address);
        static bool isLoopback(const QHostAddress& address);

    private:
        // The connection's peer, read once for every check of the host.
        QHostAddress peer_;
    };

    struct ConnectedDevice {
        std::string name;
        std::optional<PadConfig::DeviceClass> device;
        bool operator==(const ConnectedDevice&) const = default;
    };

    explicit PadServer(Setup setup, QObject* parent = nullptr);
    ~PadServer() override;
    PadServer(const PadServer&) = delete;
    PadServer& operator=(const PadServer&) = delete;

    // Published state; stateChanged() follows every change, except of the activity lines
    // (activityChanged()). The stores own signals of their own.
    bool listening() const { return listening_; }
    const std::vector<std::string>& clients() const { return clients_; }
    const std::vector<std::string>& waitingForPairing() const { return waitingForPairing_; }
    const std::vector<std::string>& recent() const { return log_.recent(); }
    const std::string& frontApp() const { return frontApp_; }
    const std::string& frontBundleID() const { return frontBundleID_; }
    bool trusted() const { return trusted_; }
    std::uint16_t port() const { return port_; }

    OBSClient& obs() { return *obs_; }
    PairingStore& pairing() { return *pairing_; }
    ConfigStore& configStore() { return *configStore_; }
    EventInjector& injector() { return *injector_; }
    SystemControl& systemControl() { return *system_; }
    ActionRunner& runner() { return *runner_; }
    ActivityLog& activityLog() { return log_; }

    // This computer's identity for pads, made once and kept in the user defaults.
    const std::string& hostId();
    // The name pads see: the host's name, or "Mac" when it has none.
    std::string hostName() const;
    std::vector<std::string> localIPv4Addresses() const;
    // The authorised pads, by name.
    std::vector<ConnectedDevice> connectedDevices() const;

    // Set by the application: called when pads start waiting for pairing.
    std::function<void()> onPairingWait;

    // Whether a session counts as on this computer (no pairing; protocol 1 allowed). Unset: its
    // peer is on a loopback address. Tests let a loopback pad play one on the network.
    std::function<bool(const Session&)> countsAsLocal;

    // Writes an activity line.
    void log(const std::string& text);

    // Forgets a paired device and closes its connections, so a removed device cannot go on.
    void removePairedDevice(const std::string& deviceId);

    // Stores the settings window's draft as the next revision and sends it to the pads; false
    // when it could not be stored, with the reason in `reason` when given.
    bool saveFromSettings(const PadConfig& draft, std::string* reason = nullptr);
    // The same for a draft made ready away from the event loop as the successor of `basedOn`.
    enum class SettingsSave { saved, stale, failed };
    SettingsSave saveFromSettings(ConfigStore::Prepared draft, std::int64_t basedOn, std::string* reason = nullptr);
    static void rememberInProfiles(std::vector<PadConfig::Profile>& profiles, const std::string& controlId,
                                   std::int64_t percent);
    static void rememberInControls(std::vector<PadConfig::Control>& controls, const std::string& controlId,
                                   std::int64_t percent);

    // "キーを出す許可: …" for the permission as it is now.
    std::string permissionLine() const { return trustedText(trusted_); }

signals:
    void stateChanged();
    // A new activity line: pads' presses write one each, so it comes often.
    void activityChanged();

private:
    // Tests look inside through it, as no pad and no view can.
    friend class test::PadServerProbe;

    // What pads send, and what goes back to them: reached only through their connections.
    void handle(PadEvent& event, Session& session);
    void refreshClients();
    // Closes the connection after what was written to it has gone out; nothing more is read.
    void cancel(Session& session);
    // One line to one pad; dropped once the session is closing.
    void send(Session& session, const HostMessage& message);
    // The whole status as pads see it.
    StatusMap currentStatus();
    // A held volume preset takes the current volume: stored as the next revision and sent.
    void remember(const std::string& controlId, std::int64_t percent);
    void sendLegacy(Session& session, const HostEvent& event);
    // An activity line caused by the session's peer: rate-limited per host until it is let in.
    void logPeer(const Session& session, const std::string& text);
    // Every authorised pad: protocol 2 and later get `message`, protocol 1 `legacy` when given.
    void broadcast(const HostMessage& message, const std::optional<HostEvent>& legacy);
    void pushStatus();
    // A new OBS state: to every pad in its protocol's form, then into the status values.
    void obsDidChange(const OBSStatus& status);
    void onTick();

    void setFrontApp(const RunningApp& app);

    // Hello and pairing.
    void handleHello(const PadEvent& event, Session& session);
    void handlePair(const PadEvent& event, Session& session);
    // Tells the pad why it cannot connect, then closes the connection.
    void refuse(Session& session, const std::string& text);
    // Lets the pad in and sends it what it shows; the configuration only when `revision` is not
    // the stored one.
    void authorize(Session& session, std::optional<std::int64_t> revision);
    // The stored configuration to one protocol-2 pad.
    void sendConfig(Session& session);

    // The front application or an OBS state, in the form of each protocol.
    struct Announcement {
        HostMessage message;
        HostEvent legacy;
    };
    Announcement frontAppAnnouncement() const;
    static Announcement obsAnnouncement(const OBSStatus& status);
    // To one pad, in its protocol's form.
    void announce(Session& session, const Announcement& announcement);

    void startListener();
    void listenerFailed(const QString& error);
    void listenerCannotBeMade(const QString& error);
    void listenerReady();
    void accept();
    void receive(const std::shared_ptr<Session>& session);
    // Handles the complete lines waiting in the session's decoder; false when it stopped for a
    // line decoded away, or because the connection is closing.
    bool takeLines(const std::shared_ptr<Session>& session);

    // A long line decoded away from the event loop, and what becomes of it.
    struct DecodedLine {
        std::optional<PadEvent> event;
        // For a configuration edit: the successor of the revision it names, ready to store.
        std::optional<ConfigStore::Prepared> edit;
    };
    static DecodedLine decodeLine(std::string line, const std::string& configFile);
    void decodeAway(Session& session, std::string line);
    void applyDecoded(SessionId id, DecodedLine decoded);
    // Gives the heap that a large document left behind back to the system, soon.
    void trimHeapSoon();
    // Frees a large value on the worker, then trims the heap.
    template <typename Large>
    void releaseAway(Large value);
    void connectionEnded(SessionId id);
    void writeLine(Session& session, const QByteArray& line);
    static QByteArray lineBytes(std::string line);
    void observeFrontApp();
    void scheduleTick();
    // Whether a new connection may stay, closing an idle one to make room when the limits on
    // connections that are not authorised are reached.
    bool makeRoomFor(const Session& incoming);
    std::string trustedText(bool trusted) const;
    bool isLocal(const Session& session) const;
    void handleControl(const PadEvent& event, Session& session);
    void configEdit(PadEvent& event, Session& session);
    void configUpload(Session& session);
    // Tells the pad its edit was not stored and sends it the stored configuration.
    void rejectEdit(Session& session, const std::string& text);
    void broadcastConfig();
    // Stores `draft` as the next revision; on failure writes `failureLine` with the reason and
    // puts the reason in `reason` when given (see writeFailed for `retried`).
    bool storeNext(const PadConfig& draft, const std::string& failureLine, std::string* reason = nullptr,
                   bool retried = false);
    // A write of the configuration failed for `reason` (notWrittenText): `line` followed by it is
    // logged, except for a `retried` save (the settings window's, on a timer) that fails as its
    // last one did.
    void writeFailed(const std::string& line, const std::string& reason, bool retried = false);
    // A write succeeded: ends a streak of failures with one line.
    void writeSucceeded();

    Setup setup_;
    ActivityLog log_;

    bool listening_ = false;
    std::vector<std::string> clients_;
    std::vector<std::string> waitingForPairing_;
    std::string frontApp_;
    std::string frontBundleID_;
    bool trusted_ = false;
    std::uint16_t port_ = 0;

    std::unique_ptr<OBSClient> obs_;
    std::unique_ptr<PairingStore> pairing_;
    std::unique_ptr<ConfigStore> configStore_;
    std::unique_ptr<EventInjector> injector_;
    std::unique_ptr<SystemControl> system_;
    std::unique_ptr<ActionRunner> runner_;

    std::unique_ptr<PadListener> listener_;
    std::unique_ptr<char[]> readBuffer_; // one chunk, for whichever pad is read
    std::map<SessionId, std::shared_ptr<Session>> sessions_;
    SessionId lastSessionId_ = 0;
    std::optional<std::string> hostId_;
    bool triedPreferredPort_ = false;
    Scheduler::Token tickToken_ = 0;
    Scheduler::Token restartToken_ = 0;
    StatusMap lastStatus_;
    // When a refusal was last logged, by device id (or name for pads without one).
    std::map<std::string, std::chrono::milliseconds> refusedLogged_;
    // The thread long lines are decoded on, made with the first one, and what runs there.
    WorkerThread worker_;
    // The edit that the line being handled was prepared as, when it was decoded away.
    ConfigStore::Prepared* readyEdit_ = nullptr;
    // Writes of the configuration fail; and why the retried ones do.
    bool failingWrite_ = false;
    std::optional<std::string> failingRetry_;
    bool trimScheduled_ = false;
};

} // namespace corvane
