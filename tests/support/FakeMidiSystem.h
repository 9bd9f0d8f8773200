#pragma once
#include "platform/MidiSystem.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::test {

// A MIDI system in memory. Every port made is kept in `ports` (also after the product drops it)
// so tests see what was sent and can deliver packets to a destination as the DAW would.
class FakeMidiSystem final : public MidiSystem {
public:
    struct Port {
        std::string client;
        std::string name;
        bool output = false;     // a source
        bool alive = true;       // false once the product destroyed it
        std::int32_t id = 0;     // the id the system gave it, or the one set since
        std::vector<MidiBytes> sent;
        MidiClient::PacketHandler handler;
        std::vector<std::int32_t> idRequests; // every setUniqueId, accepted or not
    };

    // Failure switches.
    bool available = true;          // createClient
    bool sourcesFail = false;       // createSource
    bool destinationsFail = false;  // createDestination
    bool idsUnreadable = false;     // uniqueId() gives none
    int refuseIds = 0;              // this many setUniqueId calls are refused, then all accepted

    std::vector<std::string> clientsMade;
    std::vector<std::shared_ptr<Port>> ports;

    int clientAttempts = 0;
    int sourceAttempts = 0;
    int destinationAttempts = 0;

    std::unique_ptr<MidiClient> createClient(const std::string& name) override
    {
        ++clientAttempts;
        if (!available)
            return nullptr;
        clientsMade.push_back(name);
        return std::make_unique<Client>(*this, name);
    }

    // The live port with this name and direction; throws when there is none.
    Port& port(const std::string& name, bool output) const
    {
        for (const auto& p : ports)
            if (p->alive && p->name == name && p->output == output)
                return *p;
        throw std::runtime_error("no live MIDI port " + name);
    }
    Port& source(const std::string& name) const { return port(name, true); }
    Port& destination(const std::string& name) const { return port(name, false); }
    // The DAW sends: one call of the destination's handler with these packets.
    void deliver(const std::string& name, const MidiPacketList& packets) const
    {
        auto& d = destination(name);
        if (d.handler)
            d.handler(packets);
    }
    std::size_t livePorts() const
    {
        std::size_t n = 0;
        for (const auto& p : ports)
            n += p->alive;
        return n;
    }

private:
    class Endpoint {
    public:
        Endpoint(FakeMidiSystem& system, std::shared_ptr<Port> port) : system_(system), port_(std::move(port)) {}
        ~Endpoint()
        {
            port_->alive = false;
            port_->handler = nullptr;
        }
        std::optional<std::int32_t> id() const
        {
            if (system_.idsUnreadable)
                return std::nullopt;
            return port_->id;
        }
        bool setId(std::int32_t id)
        {
            port_->idRequests.push_back(id);
            if (system_.refuseIds > 0) {
                --system_.refuseIds;
                return false;
            }
            port_->id = id;
            return true;
        }

    protected:
        FakeMidiSystem& system_;
        std::shared_ptr<Port> port_;
    };

    class Source final : public MidiSource, Endpoint {
    public:
        using Endpoint::Endpoint;
        std::optional<std::int32_t> uniqueId() const override { return id(); }
        bool setUniqueId(std::int32_t id) override { return setId(id); }
        void send(const MidiBytes& bytes) override { port_->sent.push_back(bytes); }
    };

    class Destination final : public MidiDestination, Endpoint {
    public:
        using Endpoint::Endpoint;
        std::optional<std::int32_t> uniqueId() const override { return id(); }
        bool setUniqueId(std::int32_t id) override { return setId(id); }
    };

    class Client final : public MidiClient {
    public:
        Client(FakeMidiSystem& system, std::string name) : system_(system), name_(std::move(name)) {}

        std::unique_ptr<MidiSource> createSource(const std::string& name) override
        {
            ++system_.sourceAttempts;
            if (system_.sourcesFail)
                return nullptr;
            return std::make_unique<Source>(system_, system_.add(name_, name, true, {}));
        }
        std::unique_ptr<MidiDestination> createDestination(const std::string& name, PacketHandler handler) override
        {
            ++system_.destinationAttempts;
            if (system_.destinationsFail)
                return nullptr;
            return std::make_unique<Destination>(system_, system_.add(name_, name, false, std::move(handler)));
        }

    private:
        FakeMidiSystem& system_;
        std::string name_;
    };

    std::shared_ptr<Port> add(const std::string& client, const std::string& name, bool output,
                              MidiClient::PacketHandler handler)
    {
        auto p = std::make_shared<Port>();
        p->client = client;
        p->name = name;
        p->output = output;
        p->id = nextId_++;
        p->handler = std::move(handler);
        ports.push_back(p);
        return p;
    }

    std::int32_t nextId_ = 0x10000001;
};

} // namespace corvane::test
