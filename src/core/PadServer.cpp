#include "core/PadServer.h"

#include "control/MIDIOut.h"
#include "control/MackieControl.h"
#include "model/Uuid.h"

#include <QPointer>

#include <algorithm>
#include <limits>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace corvane {

std::vector<std::string> localIPv4Addresses(const std::vector<InterfaceAddress>& addresses)
{
    std::vector<std::string> out;
    for (const auto& a : addresses) {
        if (a.family != InterfaceAddress::Family::ipv4 || !a.up || a.loopback)
            continue;
        const std::string& n = a.interface;
        if (n.starts_with("en") || n.starts_with("eth") || n.starts_with("wl"))
            out.push_back(a.address);
    }
    return out;
}

// ---- Session -------------------------------------------------------------------------------

PadServer::Session::Session(SessionId id, PadConnection* connection, std::chrono::milliseconds now)
    : id(id), connection(connection), connectedAt(now), lastSeen(now),
      peer_(QString::fromStdString(connection->peerAddress()))
{
}

std::string PadServer::Session::hostText(const QHostAddress& address)
{
    if (address.isNull())
        return "?";
    bool mapped = false;
    quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped)
        return QHostAddress(v4).toString().toStdString();
    return address.toString().toStdString();
}

bool PadServer::Session::isLoopback(const QHostAddress& address)
{
    // QHostAddress counts 127/8, ::1 and IPv4-mapped 127/8 as loopback.
    return !address.isNull() && address.isLoopback();
}

std::string PadServer::Session::remoteHost() const
{
    return hostText(peer_);
}

bool PadServer::Session::isLocal() const
{
    return isLoopback(peer_);
}

// ---- Construction --------------------------------------------------------------------------

PadServer::PadServer(Setup setup, QObject* parent)
    : QObject(parent), setup_(std::move(setup)), log_(setup_.logFile, setup_.wallClock, setup_.clock, setup_.scheduler)
{
    log_.onChange = [this] { emit activityChanged(); };
    auto logLine = [guard = QPointer<PadServer>(this)](const std::string& line) {
        if (guard)
            guard->log(line);
    };

    // Published state first; the permission as it is now, without asking for it.
    trusted_ = setup_.input.trusted();

    // The stores and services, in this order.
    obs_ = std::make_unique<OBSClient>(setup_.defaults, setup_.secrets, setup_.scheduler);
    pairing_ = std::make_unique<PairingStore>(setup_.defaults, setup_.clock, setup_.wallClock, setup_.random, logLine);
    ConfigStore::Setup configSetup;
    configSetup.file = setup_.configFile;
    configSetup.preferredLanguages = setup_.preferredLanguages;
    configSetup.log = logLine;
    configSetup.wallClock = [&clock = setup_.wallClock] { return clock.now(); };
    configStore_ = std::make_unique<ConfigStore>(configSetup);
    // Freeing a large document's many small blocks takes a while: on the worker.
    configStore_->dispose = [this](std::shared_ptr<const PadConfig> old) { releaseAway(std::move(old)); };
    configStore_->releaseLarge = [this](ConfigStore::Prepared dropped) { releaseAway(std::move(dropped)); };
    injector_ = std::make_unique<EventInjector>(setup_.input, setup_.workspace, setup_.clock, setup_.scheduler);
    system_ = std::make_unique<SystemControl>(setup_.audio, setup_.backlight, setup_.workspace, setup_.files);
    system_->log = [this](const std::string& line) { log(line); };
    // Made before anything that can report: OBS and the surface ask for the status at once.
    runner_ = std::make_unique<ActionRunner>(*injector_, *obs_, *system_, setup_.midi, setup_.mackie, setup_.clock,
        setup_.scheduler);
    runner_->onStatus = [this] { pushStatus(); };
    runner_->log = [this](const std::string& line) { log(line); };
    injector_->onUntrusted = [this] { log(kUntrustedLine + obstacleText(setup_.input.obstacle())); };
    runner_->onRemember = [this](const std::string& controlId, std::int64_t percent) { remember(controlId, percent); };

    startListener();
    observeFrontApp();

    obs_->onChange = [this](const OBSStatus& status) { obsDidChange(status); };
    obs_->connect(); // opens a socket only while its switch is on

    setup_.midi.log = logLine;
    setup_.midi.start();

    setup_.mackie.log = logLine;
    setup_.mackie.onChange = [guard = QPointer<PadServer>(this)] {
        if (guard)
            guard->pushStatus();
    };
    setup_.mackie.start();

    // The pairing code is never written to the activity log: no onCodeChange.

    scheduleTick();
}

PadServer::~PadServer()
{
    // A line still being decoded is finished and dropped; nothing is posted back after this.
    worker_.stop();
    setup_.scheduler.cancel(tickToken_);
    setup_.scheduler.cancel(restartToken_);
    setup_.frontApps.observe({});
    setup_.midi.log = {};
    setup_.mackie.log = {};
    setup_.mackie.onChange = {};
    if (listener_)
        listener_->close();
    setup_.advertiser.withdraw();
    for (auto& [id, session] : sessions_) {
        session->connection->disconnect(this);
        session->connection->abort();
        delete session->connection; // not from inside its own signal here; the loop may not run again
    }
}

void PadServer::log(const std::string& text)
{
    log_.log(text);
}

void PadServer::logPeer(const Session& session, const std::string& text)
{
    // A peer that is not let in must not fill the disk: its lines are rate-limited per host.
    if (session.authorized)
        log_.log(text);
    else
        log_.logFromPeer(PairingStore::hostKey(session.remoteHost()), text);
}

const std::string& PadServer::hostId()
{
    if (!hostId_) {
        if (auto stored = setup_.defaults.stringValue(kHostIdKey)) {
            hostId_ = *stored;
        } else {
            hostId_ = newUuid();
            setup_.defaults.set(kHostIdKey, *hostId_);
        }
    }
    return *hostId_;
}

std::string PadServer::hostName() const
{
    auto name = setup_.hostInfo.localizedName();
    return name && !name->empty() ? *name : "Mac";
}

std::vector<std::string> PadServer::localIPv4Addresses() const
{
    auto addresses = setup_.interfaces.addresses();
    return addresses ? corvane::localIPv4Addresses(*addresses) : std::vector<std::string>{};
}

std::string PadServer::obstacleText(std::optional<InputSink::Obstacle> obstacle)
{
    if (!obstacle)
        return {};
    switch (*obstacle) {
    case InputSink::Obstacle::noDisplay:
        return kNoDisplay;
    case InputSink::Obstacle::noXTest:
        return kNoXTest;
    }
    return {};
}

std::string PadServer::trustedText(bool trusted) const
{
    if (trusted)
        return "キーを出す許可: " + kTrustedYes + (setup_.x11WindowsOnly ? kX11WindowsOnly : std::string());
    return "キーを出す許可: " + kTrustedNo + obstacleText(setup_.input.obstacle());
}

// ---- Listener ------------------------------------------------------------------------------

void PadServer::startListener()
{
    restartToken_ = 0;
    std::uint16_t port = 0;
    if (!triedPreferredPort_) {
        triedPreferredPort_ = true;
        port = setup_.preferredPort;
    }
    auto listener = std::make_unique<PadListener>(setup_.padSockets);
    connect(listener.get(), &QTcpServer::newConnection, this, &PadServer::accept);
    if (listener_)
        listener_->close();
    listener_ = std::move(listener);
    if (!listener_->listen(QHostAddress::Any, port)) {
        // A taken port is worth another try on any free port. Anything else (no sockets left, no
        // network stack) would only fail again every few seconds: it is said once, and left.
        if (listener_->serverError() == QAbstractSocket::AddressInUseError)
            listenerFailed(listener_->errorString());
        else
            listenerCannotBeMade(listener_->errorString());
        return;
    }
    listenerReady();
}

void PadServer::listenerCannotBeMade(const QString& error)
{
    listening_ = false;
    listener_.reset();
    emit stateChanged();
    log("待ち受けを作れません: " + error.toStdString());
}

void PadServer::listenerReady()
{
    listening_ = true;
    port_ = listener_->serverPort();
    setup_.advertiser.advertise({hostName(), kServiceType, port_, {{"id", hostId()}}});
    emit stateChanged();
    log("待ち受け開始（ポート " + std::to_string(port_) + "）");
    log(trustedText(setup_.input.trusted()));
}

void PadServer::listenerFailed(const QString& error)
{
    // Connections already accepted stay; a new listener on any free port follows.
    listening_ = false;
    emit stateChanged();
    log("待ち受け失敗: " + error.toStdString());
    listener_->close();
    setup_.advertiser.withdraw();
    restartToken_ = setup_.scheduler.schedule(kRestartDelay, [guard = QPointer<PadServer>(this)] {
        if (guard)
            guard->startListener();
    });
}

// ---- Sessions ------------------------------------------------------------------------------

bool PadServer::makeRoomFor(const Session& incoming)
{
    // Pads on this computer never wait for a slot.
    if (isLocal(incoming))
        return true;
    const std::string host = PairingStore::hostKey(incoming.remoteHost());
    for (;;) {
        int total = 0, fromHost = 0;
        Session* oldestSilent = nullptr;       // the oldest that has not said hello
        Session* oldestSilentOfHost = nullptr; // the same, from the incoming peer's host
        for (const auto& [id, s] : sessions_) { // in the order of their accept
            if (s.get() == &incoming || s->authorized || s->closing || isLocal(*s))
                continue;
            const bool sameHost = PairingStore::hostKey(s->remoteHost()) == host;
            ++total;
            fromHost += sameHost ? 1 : 0;
            if (!s->helloDone) {
                if (!oldestSilent)
                    oldestSilent = s.get();
                if (sameHost && !oldestSilentOfHost)
                    oldestSilentOfHost = s.get();
            }
        }
        if (total < kMaxUnauthorised && fromHost < kMaxUnauthorisedPerHost)
            return true;
        // Idle sockets must not keep pads out: the oldest one that never spoke goes. When every
        // held one has said hello, the newcomer is the one turned away.
        Session* victim = fromHost >= kMaxUnauthorisedPerHost ? oldestSilentOfHost : oldestSilent;
        if (!victim)
            return false;
        cancel(*victim);
    }
}

void PadServer::accept()
{
    for (const std::intptr_t descriptor : listener_->takeAccepted()) {
        auto* connection = new PadConnection(descriptor, setup_.padSockets);
        auto session = std::make_shared<Session>(++lastSessionId_, connection, setup_.clock.now());
        if (!makeRoomFor(*session)) {
            delete connection;
            continue;
        }
        setup_.padSockets.tune(descriptor);
        sessions_[session->id] = session;
        const SessionId id = session->id;
        connect(connection, &PadConnection::readyRead, this, [this, id] {
            auto it = sessions_.find(id);
            if (it != sessions_.end())
                receive(it->second);
        });
        // Emitted on a later turn: a close inside a handler does not end the session under that
        // handler's feet.
        connect(connection, &PadConnection::disconnected, this, [this, id] { connectionEnded(id); });
    }
}

void PadServer::receive(const std::shared_ptr<Session>& session)
{
    PadConnection* connection = session->connection;
    if (!readBuffer_)
        readBuffer_ = std::make_unique<char[]>(kReadChunk);
    // A chunk at a time, each cut into lines before the next is read: a pad cannot make this
    // process hold more than a chunk beyond its longest line.
    bool more = true;
    bool read = false;
    int chunks = 0;
    const std::uint64_t written = session->linesWritten;
    // What stays in the kernel past the turn's share is read on the next turn.
    while (takeLines(session) && more && chunks++ < kReadChunksPerTurn) {
        const std::size_t n = connection->read(readBuffer_.get(), kReadChunk);
        if (n == 0)
            break;
        read = true;
        more = n == static_cast<std::size_t>(kReadChunk); // a short read took all that waited
        session->lastSeen = setup_.clock.now();
        session->silent = false;
        session->decoder.append(std::string_view(readBuffer_.get(), n));
    }
    // What got no answer is acknowledged now, not after the delayed-acknowledgement wait.
    if (read && session->linesWritten == written && !session->closing && connection->isOpen())
        setup_.padSockets.acknowledge(connection->descriptor());
    // Lines are not taken while the pad's edit is decoded away: its bytes wait in the kernel
    // until applyDecoded reads on.
    connection->pauseReading(session->editPending);
}

bool PadServer::takeLines(const std::shared_ptr<Session>& session)
{
    PadWire::LineDecoder& decoder = session->decoder;
    while (!session->closing && !session->editPending) {
        auto line = decoder.nextLine();
        if (!line) {
            if (decoder.overflowed) {
                logPeer(*session, "大きすぎるデータが来たので切りました: " + session->name);
                cancel(*session);
                return false;
            }
            return true;
        }
        if (PadWire::LineDecoder::blank(*line))
            continue;
        if (session->authorized && line->size() >= kOffThreadLine) {
            decodeAway(*session, decoder.takeLine(*line));
            decoder.compact(); // the long line's room is not kept while it is away
            return false;
        }
        if (auto event = PadEvent::readLine(*line)) {
            handle(*event, *session);
        } else if (!session->authorized) {
            // Not a pad: a browser's request to this port, say. Nothing after it may run.
            cancel(*session);
        }
    }
    return false;
}

PadServer::DecodedLine PadServer::decodeLine(std::string line, const std::string& configFile)
{
    DecodedLine out;
    out.event = json::decodeText<PadEvent>(line);
    // The pads' line is the edit in its written form, so about as long.
    const std::size_t lineBytes = line.size() + 64;
    std::string().swap(line);
    if (!out.event || out.event->kind != PadEvent::Kind::configEdit || !out.event->config || !out.event->revision
        || *out.event->revision == std::numeric_limits<std::int64_t>::max())
        return out;
    // Prepared as the next revision after the one the pad names; the main thread stores it only
    // when that is still the stored one.
    // Written and synced here; storing it on the main thread is then a rename.
    out.edit = ConfigStore::prepareStaged(
        ConfigStore::successorOf(std::move(*out.event->config), *out.event->revision), configFile, lineBytes);
    return out;
}

template <typename Large>
void PadServer::releaseAway(Large value)
{
    // Moved, so the only owner is the task: freeing a large document walks all of it, and the
    // pads wait for this thread meanwhile.
    auto held = std::make_shared<Large>(std::move(value));
    QMetaObject::invokeMethod(
        &worker_.context(), [held = std::move(held)]() mutable { held.reset(); }, Qt::QueuedConnection);
    trimHeapSoon();
}

void PadServer::decodeAway(Session& session, std::string line)
{
    session.editPending = true;
    // The destructor waits for the worker, so `this` outlives what runs there.
    QMetaObject::invokeMethod(
        &worker_.context(),
        [this, id = session.id, line = std::move(line), file = configStore_->url()]() mutable {
            auto decoded = std::make_shared<DecodedLine>(decodeLine(std::move(line), file));
            QMetaObject::invokeMethod(
                this, [this, id, decoded] { applyDecoded(id, std::move(*decoded)); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void PadServer::applyDecoded(SessionId id, DecodedLine decoded)
{
    auto it = sessions_.find(id);
    if (it != sessions_.end()) {
        std::shared_ptr<Session> session = it->second;
        session->editPending = false;
        // The bytes were all here before the decoding began.
        session->lastSeen = setup_.clock.now();
        if (decoded.event && !session->closing) {
            readyEdit_ = decoded.edit ? &*decoded.edit : nullptr;
            handle(*decoded.event, *session);
            readyEdit_ = nullptr;
        }
        if (decoded.edit)
            ConfigStore::discard(*decoded.edit); // not stored: the staged text goes
        releaseAway(std::move(decoded));
        receive(session); // what came after the line
        return;
    }
    if (decoded.edit)
        ConfigStore::discard(*decoded.edit);
    releaseAway(std::move(decoded));
}

void PadServer::trimHeapSoon()
{
    if (trimScheduled_)
        return;
    trimScheduled_ = true;
    // On the next turn, when the handler that dropped the document has let go of it as well; on
    // the worker when there is one, since walking a large heap takes a while.
    QMetaObject::invokeMethod(
        this,
        [this] {
            trimScheduled_ = false;
            auto trim = [] {
#if defined(__GLIBC__)
                malloc_trim(0);
#endif
            };
            if (worker_.started())
                QMetaObject::invokeMethod(&worker_.context(), trim, Qt::QueuedConnection);
            else
                trim();
        },
        Qt::QueuedConnection);
}

void PadServer::cancel(Session& session)
{
    if (session.closing)
        return;
    session.closing = true;
    PadConnection* connection = session.connection;
    if (!connection->isOpen()) {
        // Already gone: the end is handled through the queued disconnected signal, or here when
        // it was never connected.
        QMetaObject::invokeMethod(this, [this, id = session.id] { connectionEnded(id); }, Qt::QueuedConnection);
        return;
    }
    connection->disconnectFromHost();
    // A pad that reads nothing would hold the connection open forever.
    setup_.scheduler.schedule(kCloseGrace, [guard = QPointer<PadServer>(this), id = session.id] {
        if (!guard)
            return;
        auto it = guard->sessions_.find(id);
        if (it != guard->sessions_.end())
            it->second->connection->abort();
    });
}

void PadServer::connectionEnded(SessionId id)
{
    auto it = sessions_.find(id);
    if (it == sessions_.end())
        return;
    std::shared_ptr<Session> session = it->second;
    sessions_.erase(it);
    if (!session->refused)
        logPeer(*session, "切断: " + session->name);
    runner_->releaseSession(session->id);
    injector_->releaseAll(session->id);
    refreshClients();
    session->connection->disconnect(this);
    session->connection->deleteLater();
}

void PadServer::refreshClients()
{
    std::vector<std::string> clients, waiting;
    for (const auto& [id, s] : sessions_) {
        if (s->authorized)
            clients.push_back(s->name);
        else if (s->helloDone)
            waiting.push_back(s->name);
    }
    std::sort(clients.begin(), clients.end());
    std::sort(waiting.begin(), waiting.end());
    const bool startedWaiting = waitingForPairing_.empty() && !waiting.empty();
    clients_ = std::move(clients);
    waitingForPairing_ = std::move(waiting);
    emit stateChanged();
    if (startedWaiting && onPairingWait)
        onPairingWait();
}

std::vector<PadServer::ConnectedDevice> PadServer::connectedDevices() const
{
    std::vector<ConnectedDevice> out;
    for (const auto& [id, s] : sessions_)
        if (s->authorized)
            out.push_back({s->name, s->device});
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return out;
}

void PadServer::removePairedDevice(const std::string& deviceId)
{
    pairing_->removeDevice(deviceId);
    pairing_->save();
    for (auto& [id, s] : sessions_)
        if (s->deviceId == deviceId || s->admittedAs.count(deviceId))
            cancel(*s);
}

// ---- Output --------------------------------------------------------------------------------

void PadServer::writeLine(Session& session, const QByteArray& line)
{
    if (session.closing)
        return;
    PadConnection* connection = session.connection;
    if (!connection->isOpen())
        return;
    ++session.linesWritten;
    // A short line goes straight to the socket while nothing waits before it, without arming
    // and disarming the write watch. A long one is queued shared with the other pads, never
    // copied for each.
    std::size_t sent = 0;
    if (line.size() <= kDirectLineBytes && connection->bytesToWrite() == 0)
        sent = setup_.padSockets.sendNow(connection->descriptor(), line.constData(),
                                         static_cast<std::size_t>(line.size()));
    if (sent == static_cast<std::size_t>(line.size()))
        return;
    connection->write(sent == 0 ? line : line.sliced(static_cast<qsizetype>(sent)));
    if (connection->bytesToWrite() > kMaxUnsentBytes) {
        // The pad reads nothing; waiting for it to drain would only grow the buffer.
        session.closing = true;
        connection->abort();
        return;
    }
    // A long line is written as each socket takes it, on the event loop, between the other
    // pads' turns.
}

QByteArray PadServer::lineBytes(std::string line)
{
    return QByteArray::fromStdString(line);
}

void PadServer::send(Session& session, const HostMessage& message)
{
    writeLine(session, lineBytes(PadWire::encodeLine(message)));
}

void PadServer::sendLegacy(Session& session, const HostEvent& event)
{
    writeLine(session, lineBytes(PadWire::encodeLegacyLine(event)));
}

void PadServer::announce(Session& session, const Announcement& announcement)
{
    if (session.version >= 2)
        send(session, announcement.message);
    else
        sendLegacy(session, announcement.legacy);
}

void PadServer::broadcast(const HostMessage& message, const std::optional<HostEvent>& legacy)
{
    QByteArray line, legacyLine; // each encoded once, for every pad
    for (auto& [id, s] : sessions_) {
        if (!s->authorized)
            continue;
        if (s->version >= 2) {
            if (line.isEmpty())
                line = PadWire::encodeLineBytes(message);
            writeLine(*s, line);
        } else if (legacy) {
            if (legacyLine.isEmpty())
                legacyLine = lineBytes(PadWire::encodeLegacyLine(*legacy));
            writeLine(*s, legacyLine);
        }
    }
}

// ---- Housekeeping --------------------------------------------------------------------------

void PadServer::scheduleTick()
{
    tickToken_ = setup_.scheduler.schedule(kTickInterval, [guard = QPointer<PadServer>(this)] {
        if (!guard)
            return;
        guard->scheduleTick();
        guard->onTick();
    });
}

void PadServer::onTick()
{
    const bool trustedNow = setup_.input.trusted();
    if (trustedNow != trusted_) {
        trusted_ = trustedNow;
        emit stateChanged();
        log(trustedText(trustedNow));
    }

    const auto now = setup_.clock.now();
    std::vector<std::shared_ptr<Session>> snapshot;
    for (const auto& [id, s] : sessions_)
        snapshot.push_back(s);
    for (const auto& s : snapshot) {
        if (s->closing)
            continue;
        if (!s->authorized) {
            if (now - s->connectedAt > kPairingTimeout) {
                logPeer(*s, "ペアリングしないままなので切りました: " + s->name);
                cancel(*s);
            }
            continue;
        }
        if (s->version < 2 || s->editPending)
            continue; // protocol-1 pads send nothing while idle; a pad's edit being decoded holds its lines
        const auto silence = now - s->lastSeen;
        if (silence > kSilenceClose) {
            log("応答が無いので切りました: " + s->name);
            cancel(*s);
        } else if (silence > kSilenceRelease && !s->silent) {
            s->silent = true;
            runner_->releaseSession(s->id);
            injector_->releaseAll(s->id);
            log("応答が途切れたので押しっぱなしを離しました: " + s->name);
        }
    }

    pushStatus();
}

// ---- Front application ---------------------------------------------------------------------

void PadServer::observeFrontApp()
{
    if (auto app = setup_.frontApps.frontmost())
        setFrontApp(*app);
    setup_.frontApps.observe([this](const RunningApp& app) { setFrontApp(app); });
}

void PadServer::setFrontApp(const RunningApp& app)
{
    // The receiver's own windows coming to the front never replace the application before them.
    if (app.bundleId == std::optional<std::string>(setup_.appIdentifier))
        return;
    std::string name = app.localizedName.value_or(std::string());
    std::string bundleId = app.bundleId.value_or(std::string());
    if (name != frontApp_ || bundleId != frontBundleID_) {
        frontApp_ = std::move(name);
        frontBundleID_ = std::move(bundleId);
        emit stateChanged();
    }
    const auto front = frontAppAnnouncement();
    broadcast(front.message, front.legacy);
}

PadServer::Announcement PadServer::frontAppAnnouncement() const
{
    Announcement a;
    a.message.kind = HostMessage::Kind::frontApp;
    a.message.name = frontApp_;
    a.message.bundleId = frontBundleID_;
    a.legacy.kind = HostEvent::Kind::frontApp;
    a.legacy.name = frontApp_;
    a.legacy.bundleId = frontBundleID_;
    return a;
}

// ---- Pad messages and status ---------------------------------------------------------------

void PadServer::obsDidChange(const OBSStatus& status)
{
    const auto obs = obsAnnouncement(status);
    broadcast(obs.message, obs.legacy);
    pushStatus();
}

PadServer::Announcement PadServer::obsAnnouncement(const OBSStatus& status)
{
    Announcement a;
    a.message.kind = HostMessage::Kind::obsStatus;
    a.message.obs = status;
    a.legacy.kind = HostEvent::Kind::obsStatus;
    a.legacy.obs = status;
    return a;
}

} // namespace corvane
