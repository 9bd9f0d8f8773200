// The hello and pairing handshake: who the pad is, which protocol it speaks, whether it may in,
// and what it is sent once it is.

#include "core/PadServer.h"

#include "model/Graphemes.h"

#include <algorithm>
#include <string>

namespace corvane {

namespace {

const std::string kPairingPrompt = "Mac の画面に出ている 4 けたの番号を入れてください";

// A name or device id as the session, the log, the lists and the paired-device record keep it:
// cut to a bounded size, so a peer cannot make this process hold or write whatever it sends.
std::string bounded(const std::string& text)
{
    return graphemes::prefix(text, PadServer::kMaxIdentityBytes);
}

std::optional<std::string> bounded(const std::optional<std::string>& text)
{
    return text ? std::optional<std::string>(bounded(*text)) : std::nullopt;
}

} // namespace

bool PadServer::isLocal(const Session& session) const
{
    return countsAsLocal ? countsAsLocal(session) : session.isLocal();
}

void PadServer::handleHello(const PadEvent& event, Session& session)
{
    // Shown in windows and written to the log: no controls, and a bounded size.
    session.name = bounded(ActivityLog::withoutControls(event.name.value_or("iPhone")));
    session.version = event.protocolVersion.value_or(1);
    session.deviceId = bounded(event.deviceId);
    session.device = event.device;
    session.helloDone = true;

    if (session.version > 2) {
        refuse(session, kReceiverTooOld);
        return;
    }
    const bool local = isLocal(session);
    if (session.version == 2 || local)
        logPeer(session, "接続: " + session.name + "（版 " + std::to_string(session.version) + "）");

    if (session.version == 2) {
        HostMessage reply;
        reply.kind = HostMessage::Kind::hello;
        reply.name = hostName();
        reply.os = "mac";
        reply.protocolVersion = 2;
        reply.hostId = hostId();
        send(session, reply);
        // A pad on this computer never pairs: the pairing store is not even asked.
        if (local || pairing_->verify(session.deviceId, event.token)) {
            authorize(session, event.revision);
            return;
        }
        HostMessage ask;
        ask.kind = HostMessage::Kind::pairingRequired;
        ask.message = kPairingPrompt;
        send(session, ask);
        logPeer(session, "ペアリング待ち: " + session.name);
        refreshClients();
        return;
    }

    // Protocol 1 is only spoken on this computer.
    if (!local) {
        refuse(session, kPadTooOld);
        return;
    }
    HostEvent reply;
    reply.kind = HostEvent::Kind::hello;
    reply.name = hostName();
    reply.os = "mac";
    sendLegacy(session, reply);
    authorize(session, std::nullopt);
}

void PadServer::handlePair(const PadEvent& event, Session& session)
{
    if (session.authorized || session.version < 2)
        return;
    std::optional<std::string> deviceId = session.deviceId ? session.deviceId : bounded(event.deviceId);
    const PairingStore::Result result = pairing_->pair(deviceId, session.name, event.code, session.remoteHost());
    if (!result.ok) {
        HostMessage failed;
        failed.kind = HostMessage::Kind::pairFailed;
        failed.message = result.text;
        send(session, failed);
        ++session.pairFailures;
        logPeer(session, "ペアリング失敗: " + session.name);
        if (session.pairFailures >= kMaxPairFailures)
            cancel(session);
        return;
    }
    // Known from now on, so that removing the device also ends this connection.
    if (!session.deviceId)
        session.deviceId = deviceId;
    log("ペアリングしました: " + session.name);
    HostMessage paired;
    paired.kind = HostMessage::Kind::paired;
    paired.token = result.text;
    send(session, paired);
    authorize(session, event.revision);
}

void PadServer::refuse(Session& session, const std::string& text)
{
    session.refused = true;
    // Protocol-1 pads understand this one in its protocol-2 form too.
    HostMessage message;
    message.kind = HostMessage::Kind::updateRequired;
    message.message = text;
    send(session, message);

    // A pad that reconnects over and over is logged once per interval. Older entries say nothing
    // any more and are let go, so peers cannot grow the map without end.
    const auto now = setup_.clock.now();
    std::erase_if(refusedLogged_, [&](const auto& entry) { return now - entry.second > kRefusalLogInterval; });
    const std::string key = session.deviceId.value_or(session.name);
    if (!refusedLogged_.count(key)) {
        // Bounded: a flood of fresh device ids pushes out the oldest entries.
        while (refusedLogged_.size() >= kMaxRefusalsRemembered)
            refusedLogged_.erase(std::min_element(refusedLogged_.begin(), refusedLogged_.end(),
                [](const auto& a, const auto& b) { return a.second < b.second; }));
        refusedLogged_[key] = now;
        logPeer(session, "断りました: " + session.name + "（" + text + "）");
    }
    cancel(session);
}

void PadServer::authorize(Session& session, std::optional<std::int64_t> revision)
{
    session.authorized = true;
    if (session.deviceId)
        session.admittedAs.insert(*session.deviceId);
    session.decoder.limit = PadWire::kAuthorisedLimit;
    refreshClients();

    announce(session, frontAppAnnouncement());
    announce(session, obsAnnouncement(obs_->status()));
    if (session.version < 2)
        return;
    // Everything once; later pushes send this pad the same differences as every other pad.
    HostMessage status;
    status.kind = HostMessage::Kind::status;
    status.status = currentStatus();
    send(session, status);
    if (!revision || *revision != configStore_->config().revision)
        sendConfig(session);
}

} // namespace corvane
