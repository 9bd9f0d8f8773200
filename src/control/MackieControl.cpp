/*
 * Talks to a DAW as a Mackie Control unit in both directions. Received packets are cut into
 * messages and pass through handle() into status_, with handshake queries answered on the way and
 * one onChange call per delivery that altered an entry. In the other direction setFader() sends a
 * touch and a position and records the touch in touched_. While it is there, handle() ignores the
 * DAW's positions for that fader, until releaseTouch() removes it. Display text is kept in lcd_,
 * from which the fader entries take their strip names.
 */
#include "control/MackieControl.h"

#include "platform/AppInfo.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

constexpr std::size_t kMaxPacketBytes = 256;
constexpr std::uint8_t kTouchNoteBase = 103; // fader c is touched by note 103 + c

std::string decimal(std::int64_t n)
{
    return std::to_string(n);
}

} // namespace

std::vector<MidiBytes> splitMIDIMessages(const std::uint8_t* b, std::size_t n)
{
    std::vector<MidiBytes> out;
    std::size_t i = 0;
    while (i < n) {
        std::uint8_t s = b[i];
        if (s == 0xF0) {
            std::size_t end = i;
            while (end < n && b[end] != 0xF7)
                ++end;
            // Steps past the F7 so that it belongs to the message. Without an F7, end is already n
            // and the minimum keeps it there.
            end = std::min(end + 1, n);
            out.emplace_back(b + i, b + end);
            i = end;
        } else if (s < 0x80) {
            ++i;
        } else {
            std::size_t length = (s >= 0xC0 && s <= 0xDF) ? 2 : 3;
            // A message cut off by the end is still passed on, only shorter: 90 10 with n = 2
            // gives two bytes, which handle() then refuses for its size.
            std::size_t end = std::min(i + length, n);
            out.emplace_back(b + i, b + end);
            i += length;
        }
    }
    return out;
}

MackieControl::MackieControl(MidiSystem& system, UserDefaults& defaults, Scheduler& scheduler,
                             std::string_view appIdentifier)
    : scheduler_(scheduler), portName_(portNameFor(appIdentifier)),
      ports_(system, defaults, scheduler,
             {std::string(kClientName), portName_, std::string(kSourceIdKey), std::string(kDestinationIdKey),
              "MIDI 機器「" + portName_ + "」を作りました（DAW で Mackie Control を選んで使う）",
              "MIDI 機器「" + portName_ + "」を作れませんでした"},
             log, [this](const MidiPacketList& packets) { receivePackets(packets); })
{
    // Spaces everywhere, so stripName() finds no name until the DAW has written one.
    lcd_.fill(0x20);
}

MackieControl::~MackieControl()
{
    // The pending releases capture this object, so none may run once it is gone.
    for (const auto& [channel, token] : touched_)
        scheduler_.cancel(token);
}

std::string MackieControl::portNameFor(std::string_view appIdentifier)
{
    return isTestIdentifier(appIdentifier) ? "Corvane MCU (試験)" : "Corvane MCU";
}

void MackieControl::say(const std::string& line) const
{
    if (log)
        log(line);
}

void MackieControl::start()
{
    ports_.start();
}

void MackieControl::send(const MidiBytes& bytes)
{
    ports_.send(bytes);
}

void MackieControl::receivePackets(const MidiPacketList& packets)
{
    std::vector<MidiBytes> messages;
    for (const auto& packet : packets) {
        auto some = splitMIDIMessages(packet.data(), std::min(packet.size(), kMaxPacketBytes));
        messages.insert(messages.end(), std::make_move_iterator(some.begin()),
                        std::make_move_iterator(some.end()));
    }
    processMessages(messages);
}

void MackieControl::processMessages(const std::vector<MidiBytes>& messages)
{
    bool changed = false;
    // handle() stands to the left of the || so that it runs for every message; the other way
    // round, the first change would skip the rest.
    for (const auto& m : messages)
        changed = handle(m) || changed;
    if (changed && onChange)
        onChange();
}

bool MackieControl::handle(const MidiBytes& m)
{
    if (m.empty())
        return false;
    const std::uint8_t s = m[0];
    // A data byte with its top bit set is a broken message; ignored like any other.
    auto dataOk = [&m] { return m.size() >= 3 && m[1] < 0x80 && m[2] < 0x80; };
    if (s >= 0x90 && s <= 0x9F) {
        if (!dataOk())
            return false;
        // Velocity 0 means the light is off. 90 5E 7F switches "mcu.note.94" on; the MIDI channel
        // is not part of the key.
        return setStatus("mcu.note." + decimal(m[1]), StatusValue{m[2] != 0, std::nullopt, std::nullopt});
    }
    if (s >= 0xF0)
        return handleSysex(m);
    if (s >= 0xE0 && s <= 0xE8) {
        if (!dataOk())
            return false;
        int channel = s - 0xE0 + 1;
        // While a pad moves this fader, the DAW's echo must not move the pads' faders back.
        if (touched_.count(channel))
            return false;
        // A 14-bit position with the low seven bits first: E0 00 40 gives 64 * 128 + 0 = 8192,
        // about 0.50003, and 7F 7F gives exactly 1.
        double value = (m[2] * 128 + m[1]) / 16383.0;
        return setStatus("mcu.fader." + decimal(channel), StatusValue{std::nullopt, value, stripName(channel)});
    }
    return false;
}

bool MackieControl::handleSysex(const MidiBytes& m)
{
    const std::size_t n = m.size();
    // Seven bytes is the least that lets m[5], the command, and m[6] be read below without another
    // check.
    if (n < 7 || m[1] != 0x00 || m[2] != 0x00 || m[3] != 0x66 || (m[4] != 0x14 && m[4] != 0x15))
        return false;
    const std::uint8_t device = m[4];
    switch (m[5]) {
    case 0x00: { // device query -> host connection query
        MidiBytes reply = {0xF0, 0x00, 0x00, 0x66, device, 0x01};
        reply.insert(reply.end(), kSerial.begin(), kSerial.end());
        reply.insert(reply.end(), kChallenge.begin(), kChallenge.end());
        reply.push_back(0xF7);
        send(reply);
        say("DAW が Mackie Control でつなごうとしています");
        return false;
    }
    case 0x02: { // host connection reply -> confirmation, whatever the reply holds
        MidiBytes reply = {0xF0, 0x00, 0x00, 0x66, device, 0x03};
        reply.insert(reply.end(), kSerial.begin(), kSerial.end());
        reply.push_back(0xF7);
        send(reply);
        say("DAW と Mackie Control でつながりました");
        return false;
    }
    case 0x12: { // display text from offset m[6]; the last byte is the F7
        // With seven bytes, m[6] is the closing byte and not an offset.
        if (n == 7)
            return false;
        // Text that runs past the last cell is dropped, not wrapped. Four characters at offset 7
        // fill cells 7 to 10, the start of strip 2.
        std::size_t p = m[6];
        for (std::size_t i = 7; i + 1 < n; ++i, ++p)
            if (p < kLcdSize)
                lcd_[p] = m[i];
        bool changed = false;
        // All eight entries are rebuilt, whichever cells were written, and setStatus() sorts out
        // the unchanged ones. The known position is carried over, so a new name does not erase it.
        for (int channel = 1; channel <= 8; ++channel) {
            const std::string key = "mcu.fader." + decimal(channel);
            auto it = status_.find(key);
            std::optional<double> value = it == status_.end() ? std::nullopt : it->second.value;
            changed = setStatus(key, StatusValue{std::nullopt, value, stripName(channel)}) || changed;
        }
        return changed;
    }
    default:
        return false;
    }
}

std::optional<std::string> MackieControl::stripName(std::int64_t channel) const
{
    if (channel < 1 || channel > 8)
        return std::nullopt;
    std::string text;
    // Strip 2 covers cells 7 to 13 of the upper row. Unprintable bytes are left out before the
    // blanks at both ends are trimmed.
    for (std::size_t i = 7 * static_cast<std::size_t>(channel - 1); i < 7 * static_cast<std::size_t>(channel); ++i)
        if (lcd_[i] >= 32 && lcd_[i] <= 126)
            text.push_back(static_cast<char>(lcd_[i]));
    auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::nullopt;
    auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

bool MackieControl::setStatus(const std::string& key, const StatusValue& value)
{
    auto it = status_.find(key);
    if (it != status_.end() && it->second == value)
        return false;
    status_[key] = value;
    return true;
}

void MackieControl::setFader(std::int64_t channel, double value)
{
    const int c = static_cast<int>(std::clamp<std::int64_t>(channel, 1, 9));
    MidiBytes message;
    auto touch = touched_.find(c);
    // Only the first move of a touch puts the touch note in front of the position. Later moves
    // replace the pending release, so the hold time counts from the last one.
    if (touch == touched_.end())
        message = {0x90, static_cast<std::uint8_t>(kTouchNoteBase + c), 0x7F};
    else
        scheduler_.cancel(touch->second);
    touched_[c] = scheduler_.schedule(kTouchHold, [this, c] { releaseTouch(c); });

    // NaN is caught first because clamp would let it through, and converting it to an integer is
    // undefined.
    const double v = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
    const auto t = static_cast<int>(std::round(v * 16383.0)); // halves away from zero
    // For fader 1 at 0.5, 8191.5 rounds to 8192, which splits into 0 and 64 and goes out as E0 00
    // 40.
    message.push_back(static_cast<std::uint8_t>(0xE0 + (c - 1)));
    message.push_back(static_cast<std::uint8_t>(t % 128));
    message.push_back(static_cast<std::uint8_t>(t / 128));
    send(message);
    // No onChange: the pads see the new value at the server's next tick.
    setStatus("mcu.fader." + decimal(c), StatusValue{std::nullopt, t / 16383.0, stripName(c)});
}

void MackieControl::releaseTouch(int channel)
{
    // Velocity 0 ends the touch. Once the entry is erased, handle() takes the DAW's positions for
    // this fader again.
    send({0x90, static_cast<std::uint8_t>(kTouchNoteBase + channel), 0x00});
    touched_.erase(channel);
}

} // namespace corvane
