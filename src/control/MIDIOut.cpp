#include "control/MIDIOut.h"

#include "platform/AppInfo.h"

#include <QRandomGenerator>
#include <QtGlobal>

#include <algorithm>

namespace corvane {

std::uint8_t midiChannelNibble(std::int64_t channel)
{
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(channel, 1, 16) - 1);
}

std::uint8_t midiDataByte(std::int64_t value)
{
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(value, 0, 127));
}

MIDIOut::MIDIOut(MidiSystem& system, UserDefaults& defaults, Scheduler& scheduler,
                 std::string_view appIdentifier)
    : portName_(portNameFor(appIdentifier)),
      ports_(system, defaults, scheduler,
             {std::string(kClientName), portName_, std::string(kUniqueIdKey), std::nullopt,
              "MIDI 機器「" + portName_ + "」を作りました", "MIDI 機器「" + portName_ + "」を作れませんでした"},
             log)
{
}

std::string MIDIOut::portNameFor(std::string_view appIdentifier)
{
    return isTestIdentifier(appIdentifier) ? "Corvane (試験)" : "Corvane";
}

void MIDIOut::start()
{
    ports_.start();
}

void MIDIOut::send(const MidiBytes& bytes)
{
    ports_.send(bytes);
}

void MIDIOut::sendCC(std::int64_t channel, std::int64_t controller, std::int64_t value)
{
    send({static_cast<std::uint8_t>(0xB0 + midiChannelNibble(channel)), midiDataByte(controller),
          midiDataByte(value)});
}

void MIDIOut::sendNoteOn(std::int64_t channel, std::int64_t note, std::int64_t velocity)
{
    send({static_cast<std::uint8_t>(0x90 + midiChannelNibble(channel)), midiDataByte(note),
          midiDataByte(velocity)});
}

void MIDIOut::sendNoteOff(std::int64_t channel, std::int64_t note)
{
    send({static_cast<std::uint8_t>(0x80 + midiChannelNibble(channel)), midiDataByte(note), 0x00});
}

void persistUniqueID(MidiEndpoint& endpoint, const std::string& key, UserDefaults& defaults)
{
    if (!defaults.contains(key)) {
        if (auto id = endpoint.uniqueId())
            defaults.set(key, static_cast<std::int64_t>(*id));
        return;
    }
    // A stored value is taken by its low 32 bits, as a signed id.
    if (auto stored = defaults.intValue(key)) {
        auto id = static_cast<std::int32_t>(static_cast<std::uint32_t>(*stored));
        if (endpoint.setUniqueId(id))
            return;
    }
    for (int attempt = 0; attempt < 5; ++attempt) {
        auto id = static_cast<std::int32_t>(QRandomGenerator::global()->bounded(qint64(1), qint64(2147483648)));
        if (endpoint.setUniqueId(id)) {
            defaults.set(key, static_cast<std::int64_t>(id));
            return;
        }
    }
}

MIDIOut& MIDIOut::shared()
{
    // Lives until the process ends, like the ports it owns.
    static MIDIOut* instance = [] {
        const auto& env = midiEnvironment();
        return new MIDIOut(systemMidi(), *env.defaults, mainScheduler(), env.appIdentifier);
    }();
    return *instance;
}

} // namespace corvane
