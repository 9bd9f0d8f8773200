#pragma once
#include "model/Enum.h"

#include <optional>
#include <string>

namespace corvane {

// One OBS operation, as a configuration action or a pad request.
struct OBSCommand {
    enum class Op {
        toggleRecord,
        pauseRecord,
        toggleStream,
        setScene,
        toggleMic,
        toggleDesktopAudio,
        toggleMute,
        saveReplay,
        toggleVirtualCam,
    };

    Op op = Op::toggleRecord;
    std::optional<std::string> target; // scene for setScene, input for toggleMute

    bool operator==(const OBSCommand&) const = default;

    // setScene and toggleMute name a target.
    static bool needsTarget(Op op);
    // The operation's Japanese name, as the editor's picker and the activity log show it.
    static std::string label(Op op);

    static OBSCommand decode(const Json& v); // `op` is strict
    static OBSCommand decode(const json::Node& v);
    Json encode() const;
    void write(json::Writer& out) const;
};

template <>
struct EnumNames<OBSCommand::Op> {
    static constexpr std::array<std::string_view, 9> names{
        "toggleRecord", "pauseRecord", "toggleStream", "setScene", "toggleMic",
        "toggleDesktopAudio", "toggleMute", "saveReplay", "toggleVirtualCam"};
};

} // namespace corvane

template <>
struct std::hash<corvane::OBSCommand> {
    std::size_t operator()(const corvane::OBSCommand& c) const noexcept
    {
        std::size_t h = static_cast<std::size_t>(c.op) * 1000003u;
        return c.target ? h ^ std::hash<std::string>()(*c.target) : h;
    }
};
