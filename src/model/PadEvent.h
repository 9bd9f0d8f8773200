#pragma once
// Every message a pad sends: one flat record whose `kind` says which of the optional fields
// matter.

#include "model/Enum.h"
#include "model/MediaKey.h"
#include "model/OBSCommand.h"
#include "model/PadConfig.h"
#include "model/PadModifier.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct PadEvent {
    enum class Kind {
        hello,
        keyDown,
        keyUp,
        keyTap,
        text,
        openApp,
        media,
        scroll,
        obs,
        releaseAll,
        pair,
        ping,
        configUpload,
        configEdit,
        controlDown,
        controlUp,
        controlValue,
        controlStep,
        unknown,
    };

    Kind kind = Kind::unknown;
    std::optional<std::uint16_t> keyCode;
    std::optional<std::vector<PadModifier>> modifiers;
    std::optional<double> dx;
    std::optional<double> dy;
    std::optional<std::string> text;
    std::optional<std::string> name;
    std::optional<MediaKey> media;
    std::optional<OBSCommand> obs;
    std::optional<std::int64_t> protocolVersion;
    std::optional<std::string> deviceId;
    std::optional<std::string> token;
    std::optional<std::string> code;
    std::optional<PadConfig::DeviceClass> device;
    std::optional<std::int64_t> revision;
    std::optional<PadConfig> config;
    std::optional<std::string> controlId;
    std::optional<double> value;
    std::optional<std::int64_t> steps;

    bool operator==(const PadEvent&) const = default;

    // `kind` and `device` read leniently; modifiers, media keys and OBS operations strictly.
    // Throws json::DecodeError when any field breaks its rule.
    static PadEvent decode(const Json& v);
    static PadEvent decode(const json::Node& v);
    Json encode() const;

    // A pad's line, as decodeText reads it, but the short lines pads send all the time (a
    // control's press, release, value or step, a ping) are read straight from the text.
    static std::optional<PadEvent> readLine(std::string_view line);
    // Those short lines only: a compact object of "kind", "controlId", "value" and "steps", with
    // strings of printable ASCII and numbers without exponent. Nothing for any other line, which
    // the general reader takes; what this reads, that reader reads the same.
    static std::optional<PadEvent> readShortLine(std::string_view line);

    // One line of Japanese for the activity log. Typed text is never shown, only its length.
    std::string summary() const;
};

template <>
struct EnumNames<PadEvent::Kind> {
    static constexpr std::array<std::string_view, 19> names{
        "hello", "keyDown", "keyUp", "keyTap", "text", "openApp", "media", "scroll", "obs", "releaseAll",
        "pair", "ping", "configUpload", "configEdit", "controlDown", "controlUp", "controlValue",
        "controlStep", "unknown"};
};

} // namespace corvane
