#pragma once
// What tests look at inside the pad server that no pad and no view can reach: its sessions, the
// status it pushed last, the refusals it remembers, and a few of its handling steps.

#include "core/PadServer.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace corvane::test {

class PadServerProbe {
public:
    explicit PadServerProbe(PadServer& server) : server_(server) {}

    const std::map<SessionId, std::shared_ptr<PadServer::Session>>& sessions() const { return server_.sessions_; }
    std::size_t refusalsRemembered() const { return server_.refusedLogged_.size(); }
    const StatusMap& lastStatus() const { return server_.lastStatus_; }
    StatusMap currentStatus() { return server_.currentStatus(); }

    void refreshClients() { server_.refreshClients(); }
    void cancel(PadServer::Session& session) { server_.cancel(session); }
    void send(PadServer::Session& session, const HostMessage& message) { server_.send(session, message); }
    void remember(const std::string& controlId, std::int64_t percent) { server_.remember(controlId, percent); }
    // Returns once the worker has done what was handed to it so far.
    void settleWorker()
    {
        QMetaObject::invokeMethod(&server_.worker_.context(), [] {}, Qt::BlockingQueuedConnection);
    }

private:
    PadServer& server_;
};

} // namespace corvane::test
