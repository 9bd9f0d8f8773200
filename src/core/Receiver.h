#pragma once
// The receiver: the pad server with the stores and services it drives, made in start-up order on
// the given backends. The windows see it through this face alone: read-only state with a signal
// for each part of it, and the few commands a view may give. A view cannot store the
// configuration any other way than saveDraft. One per process; main thread only.

#include "control/MIDIOut.h"
#include "control/MackieControl.h"
#include "core/PadServer.h"
#include "core/PairingStore.h"
#include "model/ConfigStore.h"
#include "model/OBSStatus.h"
#include "model/PadConfig.h"
#include "platform/Backends.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class Receiver : public QObject {
    Q_OBJECT
public:
    // The OBS link as the user sets it.
    struct OBSSettings {
        bool enabled = true;
        std::int64_t port = OBSClient::kDefaultPort;
        std::string password;
        bool operator==(const OBSSettings&) const = default;
    };

    // What became of a save.
    struct SaveOutcome {
        bool saved = false;
        // Not saved because another document was stored since the draft was made ready: nothing
        // was logged, and the draft is to be made ready again on the stored one.
        bool stale = false;
        // Why it was not saved, as the activity line says it ("（設定ファイルに書き込めません）").
        std::string reason;
    };

    // Starts listening for pads at once.
    explicit Receiver(const Backends& backends, QObject* parent = nullptr);
    ~Receiver() override;
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    // ---- State (read-only) ----
    // The stored configuration; configChanged() follows every new document.
    const ConfigStore& configStore() const { return server_->configStore(); }
    const PadConfig& config() const { return server_->configStore().config(); }
    // The stored document itself, which never changes: other threads may read it.
    std::shared_ptr<const PadConfig> document() const { return server_->configStore().document(); }
    // Where it is stored.
    const std::string& configFile() const { return server_->configStore().url(); }

    // Pads, the listener, the front application and the permission; padsChanged() follows every
    // change of them (and nothing else: a press's activity line, a new code or document has its own).
    bool listening() const { return server_->listening(); }
    std::uint16_t port() const { return server_->port(); }
    // Names of the authorised pads, sorted.
    const std::vector<std::string>& clients() const { return server_->clients(); }
    // Names of the pads that said hello and wait for pairing, sorted.
    const std::vector<std::string>& waitingForPairing() const { return server_->waitingForPairing(); }
    std::vector<PadServer::ConnectedDevice> connectedDevices() const { return server_->connectedDevices(); }
    const std::string& frontApp() const { return server_->frontApp(); }
    // The IPv4 addresses pads can reach this computer on, in the order the system lists them:
    // read once, then again when the system reports a change of its network (addressesChanged()
    // follows). Where it cannot report one, a call reads them again once kAddressRecheck has
    // passed since the last reading.
    const std::vector<std::string>& localAddresses() const;
    bool addressesFollowed() const { return addressesFollowed_; }
    static constexpr std::chrono::milliseconds kAddressRecheck{5000};
    // Whether input can be injected; permissionLine() is the line the windows show for it.
    bool trusted() const { return server_->trusted(); }
    std::string permissionLine() const;
    // Where granted input reaches, for the windows' permission text: in a Wayland session
    // "（X11 のウインドウだけ。…）", else empty.
    std::string reachNote() const { return backends_.x11WindowsOnly ? PadServer::kX11WindowsOnly : std::string(); }

    // Pairing; pairingChanged() follows a new code or a change of the devices.
    const std::string& pairingCode() const { return server_->pairing().code(); }
    const std::vector<PairingStore::Device>& pairedDevices() const { return server_->pairing().devices(); }
    // The store itself, for views that observe its changed() signal directly.
    const PairingStore& pairing() const { return server_->pairing(); }

    // OBS; obsStatusChanged() and obsSettingsChanged() follow changes.
    const OBSStatus& obsStatus() const { return server_->obs().status(); }
    OBSSettings obsSettings() const;

    // The virtual MIDI ports' names as other programs see them.
    const std::string& midiPortName() const { return midi_->portName(); }
    const std::string& mackiePortName() const { return mackie_->portName(); }

    // The newest activity lines, newest first; activityChanged() follows every new line.
    const std::vector<std::string>& recentActivity() const { return server_->recent(); }

    // The volume and mute of the default output as the sound backend last heard them; never
    // waits for the sound server.
    std::optional<float> systemVolume() const;
    std::optional<bool> systemMuted() const;

    // ---- Commands ----
    // Stores the editor's draft as the next revision, writes its activity line and sends it to
    // the pads. On failure the line gives the reason, nothing is sent, and the outcome carries it.
    SaveOutcome saveDraft(const PadConfig& draft);
    // The same for a draft made ready away from the event loop (ConfigStore::prepareStaged of
    // ConfigStore::successorOf) as the successor of revision `basedOn`.
    SaveOutcome saveDraft(ConfigStore::Prepared draft, std::int64_t basedOn);
    // Forgets a paired device and closes its live connections.
    void removePairedDevice(const std::string& deviceId);
    // Stores what changed of the OBS switch, port and password. Only a change of the switch
    // links anew: a new port or password is used at the next connection.
    void setOBSSettings(const OBSSettings& settings);
    // Links to OBS now with the stored settings.
    void connectOBS() { server_->obs().connect(); }
    // Writes a line of the program's own into the activity log.
    void logActivity(const std::string& text) { server_->log(text); }

    // The pad server, for the receiver's own tests and benchmarks; views never use it.
    PadServer& serverForTests() { return *server_; }

signals:
    void configChanged();
    void padsChanged();
    void pairingChanged();
    void obsStatusChanged();
    void obsSettingsChanged();
    void activityChanged();
    void addressesChanged();
    // Pads started waiting for pairing: the program shows the settings window with the code.
    void pairingWaitStarted();

private:
    void readAddresses() const;

    Backends backends_;
    bool addressesFollowed_ = false;
    mutable std::optional<std::chrono::milliseconds> addressesReadAt_;
    mutable std::vector<std::string> addresses_;
    std::unique_ptr<MIDIOut> midi_;
    std::unique_ptr<MackieControl> mackie_;
    std::unique_ptr<PadServer> server_;
};

} // namespace corvane
