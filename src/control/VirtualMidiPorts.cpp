/*
 * Creates the client, its source and, for a two-way setup, a destination in turn, and passes bytes
 * on once all of them exist. The three pointers record how far creation got, so start() can run
 * again after a partial failure and resume at the first gap. send() causes only the first attempt;
 * after a failure the timer held in retry_ calls start() again. The endpoint ids are settled last,
 * just before ready_ turns true.
 */
#include "control/VirtualMidiPorts.h"


#include <QRandomGenerator>
#include <QtGlobal>

namespace corvane {

VirtualMidiPorts::VirtualMidiPorts(MidiSystem& system, UserDefaults& defaults, Scheduler& scheduler,
                                   Setup setup, const Log& log, MidiClient::PacketHandler receive)
    : system_(system), defaults_(defaults), scheduler_(scheduler), setup_(std::move(setup)), log_(log),
      receive_(std::move(receive))
{
}

VirtualMidiPorts::~VirtualMidiPorts()
{
    scheduler_.cancel(retry_);
    // The destination goes first so that nothing more is delivered to the owner.
    destination_.reset();
}

void VirtualMidiPorts::say(const std::string& line) const
{
    if (log_)
        log_(line);
}

void VirtualMidiPorts::start()
{
    if (ready_)
        return;
    attempted_ = true;
    const bool twoWay = setup_.destinationIdKey.has_value();
    if (!client_)
        client_ = system_.createClient(setup_.clientName);
    if (client_ && !source_)
        source_ = client_->createSource(setup_.portName);
    if (twoWay && source_ && !destination_)
        destination_ = client_->createDestination(setup_.portName, receive_);

    if (!source_ || (twoWay && !destination_)) {
        // A token of 0 means no retry is pending, so repeated calls during an outage do not stack
        // up timers.
        if (!retry_)
            retry_ = scheduler_.scheduleLoosely(kRetryDelay, [this] {
                // Cleared before start() runs, or another failure would take this spent token for
                // a pending retry and schedule none.
                retry_ = 0;
                start();
            });
        if (!failureLogged_)
            say(setup_.failedLine);
        failureLogged_ = true;
        return;
    }
    VirtualMidiPorts::persistUniqueID(*source_, setup_.sourceIdKey, defaults_);
    if (twoWay)
        VirtualMidiPorts::persistUniqueID(*destination_, *setup_.destinationIdKey, defaults_);
    ready_ = true;
    failureLogged_ = false;
    scheduler_.cancel(retry_);
    retry_ = 0;
    say(setup_.createdLine);
}

void VirtualMidiPorts::send(const MidiBytes& bytes)
{
    if (!ready_ && !attempted_)
        start();
    if (!ready_)
        return;
    source_->send(bytes);
}

void VirtualMidiPorts::persistUniqueID(MidiEndpoint& endpoint, const std::string& key, UserDefaults& defaults)
{
    if (!defaults.contains(key)) {
        if (auto id = endpoint.uniqueId())
            defaults.set(key, static_cast<std::int64_t>(*id));
        return;
    }
    // A stored value is taken by its low 32 bits, as a signed id.
    if (auto stored = defaults.intValue(key)) {
        // For example, a stored 4294967295 is given back as -1.
        auto id = static_cast<std::int32_t>(static_cast<std::uint32_t>(*stored));
        if (endpoint.setUniqueId(id))
            return;
    }
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The upper bound is exclusive, so ids run from 1 to 2147483647 and fit a positive signed
        // 32-bit value.
        auto id = static_cast<std::int32_t>(QRandomGenerator::global()->bounded(qint64(1), qint64(2147483648)));
        if (endpoint.setUniqueId(id)) {
            defaults.set(key, static_cast<std::int64_t>(id));
            return;
        }
    }
}

} // namespace corvane
