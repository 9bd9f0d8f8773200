#include "control/VirtualMidiPorts.h"

#include "control/MIDIOut.h"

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
        if (!retry_)
            retry_ = scheduler_.schedule(kRetryDelay, [this] {
                retry_ = 0;
                start();
            });
        if (!failureLogged_)
            say(setup_.failedLine);
        failureLogged_ = true;
        return;
    }
    persistUniqueID(*source_, setup_.sourceIdKey, defaults_);
    if (twoWay)
        persistUniqueID(*destination_, *setup_.destinationIdKey, defaults_);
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

namespace {
MidiEnvironment& environment()
{
    static MidiEnvironment env;
    return env;
}
} // namespace

void setMidiEnvironment(UserDefaults& defaults, std::string appIdentifier)
{
    environment() = {&defaults, std::move(appIdentifier)};
}

const MidiEnvironment& midiEnvironment()
{
    const auto& env = environment();
    if (!env.defaults)
        qFatal("MIDI used before setMidiEnvironment()");
    return env;
}

} // namespace corvane
