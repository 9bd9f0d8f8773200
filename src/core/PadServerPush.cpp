// Status and configuration for the pads: the status values, pushed as differences, and the
// stored configuration.

#include "core/PadServer.h"

#include "control/MackieControl.h"
#include "core/PadStatus.h"

namespace corvane {

StatusMap PadServer::currentStatus()
{
    return padStatus::build({obs_->status(), system_->readSystemVolume(), system_->readSystemMuted(),
                             runner_->toggles(), setup_.mackie.status()});
}

void PadServer::pushStatus()
{
    StatusMap current = currentStatus();
    StatusMap changed = padStatus::changes(lastStatus_, current);
    lastStatus_ = std::move(current); // also when no pad is there to hear it
    if (changed.empty())
        return; // a quiet tick sends nothing at all
    HostMessage message;
    message.kind = HostMessage::Kind::status;
    message.status = std::move(changed);
    broadcast(message, std::nullopt);
}

void PadServer::sendConfig(Session& session)
{
    if (session.version < 2)
        return;
    writeLine(session, configStore_->configLine());
}

void PadServer::broadcastConfig()
{
    // Encoded once per document; every pad is handed the same bytes.
    const QByteArray& line = configStore_->configLine();
    for (auto& [id, s] : sessions_)
        if (s->authorized && s->version >= 2)
            writeLine(*s, line);
}

} // namespace corvane
