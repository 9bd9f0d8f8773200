/*
 * Builds the two MIDI outputs and then the pad server that uses them, and passes the server's
 * state, signals and commands on to the views. Changes in the stores and the OBS client come up as
 * signals of those objects and leave as the receiver's own, without data, so a view reads the new
 * state back through the accessors. The address list is the only state cached here; saving,
 * pairing and OBS settings go straight through to the server.
 */
#include "core/Receiver.h"

namespace corvane {

Receiver::Receiver(const Backends& backends, QObject* parent) : QObject(parent), backends_(backends)
{
    // The MIDI ports first: the server starts them once it can log what they do.
    midi_ = std::make_unique<MIDIOut>(backends_.midi, backends_.defaults, backends_.scheduler, backends_.appIdentifier);
    mackie_ = std::make_unique<MackieControl>(backends_.midi, backends_.defaults, backends_.scheduler,
        backends_.appIdentifier);
    server_ = std::make_unique<PadServer>(PadServer::Setup{backends_.defaults, backends_.clock, backends_.scheduler,
        backends_.wallClock, backends_.random, backends_.advertiser, backends_.hostInfo, backends_.interfaces,
        backends_.frontApps, backends_.input, backends_.workspace, backends_.audio, backends_.backlight,
        backends_.secrets, *midi_, *mackie_, backends_.files, backends_.padSockets, backends_.configFile, backends_.logFile, backends_.preferredLanguages,
        backends_.appIdentifier, backends_.preferredPort,
        backends_.x11WindowsOnly});

    connect(&server_->configStore(), &ConfigStore::configChanged, this, &Receiver::configChanged);
    connect(&server_->pairing(), &PairingStore::changed, this, &Receiver::pairingChanged);
    connect(&server_->obs(), &OBSClient::statusChanged, this, &Receiver::obsStatusChanged);
    connect(&server_->obs(), &OBSClient::settingsChanged, this, &Receiver::obsSettingsChanged);
    connect(server_.get(), &PadServer::stateChanged, this, &Receiver::padsChanged);
    connect(server_.get(), &PadServer::activityChanged, this, &Receiver::activityChanged);
    server_->onPairingWait = [this] { emit pairingWaitStarted(); };
    // The result tells whether the system reports network changes at all; localAddresses() falls
    // back on the clock when it does not. Lists are compared whole, so a mere change of order is
    // signalled too.
    addressesFollowed_ = backends_.interfaces.watch([this] {
        const auto before = addresses_;
        readAddresses();
        if (addresses_ != before)
            emit addressesChanged();
    });
}

Receiver::~Receiver()
{
    // The server lets go of the MIDI ports' closures before they go.
    server_.reset();
}

const std::vector<std::string>& Receiver::localAddresses() const
{
    // Without change reports, a list read at 10000 ms is returned as it is at 14999 ms and read
    // again at 15000 ms. With them, only the very first call reads here. The returned reference is
    // to the cache, so a later reading changes what it shows.
    if (!addressesReadAt_ || (!addressesFollowed_ && backends_.clock.now() - *addressesReadAt_ >= kAddressRecheck))
        readAddresses();
    return addresses_;
}

void Receiver::readAddresses() const
{
    addresses_ = server_->localIPv4Addresses();
    addressesReadAt_ = backends_.clock.now();
}

std::string Receiver::permissionLine() const
{
    return server_->permissionLine();
}

Receiver::OBSSettings Receiver::obsSettings() const
{
    const OBSClient& obs = server_->obs();
    return OBSSettings{obs.enabled(), obs.port(), obs.password()};
}

std::optional<float> Receiver::systemVolume() const
{
    return backends_.audio.volume();
}

std::optional<bool> Receiver::systemMuted() const
{
    return backends_.audio.muted();
}

Receiver::SaveOutcome Receiver::saveDraft(const PadConfig& draft)
{
    SaveOutcome outcome;
    outcome.saved = server_->saveFromSettings(draft, &outcome.reason);
    return outcome;
}

Receiver::SaveOutcome Receiver::saveDraft(ConfigStore::Prepared draft, std::int64_t basedOn)
{
    SaveOutcome outcome;
    // The draft is moved into the server and is gone whatever the result. A plain failure leaves
    // both flags false, which a caller tells from a stale draft by `stale` alone.
    switch (server_->saveFromSettings(std::move(draft), basedOn, &outcome.reason)) {
    case PadServer::SettingsSave::saved:
        outcome.saved = true;
        break;
    case PadServer::SettingsSave::stale:
        outcome.stale = true;
        break;
    case PadServer::SettingsSave::failed:
        break;
    }
    return outcome;
}

void Receiver::removePairedDevice(const std::string& deviceId)
{
    server_->removePairedDevice(deviceId);
}

void Receiver::setOBSSettings(const OBSSettings& settings)
{
    const OBSSettings before = obsSettings();
    if (settings == before)
        return;
    OBSClient& obs = server_->obs();
    // The switch goes last because changing it links anew: when one call sets a new port and turns
    // OBS on, the port is already stored when the link starts.
    if (settings.password != before.password)
        obs.setPassword(settings.password);
    if (settings.port != before.port)
        obs.setPort(settings.port);
    if (settings.enabled != before.enabled)
        obs.setEnabled(settings.enabled);
}

} // namespace corvane
