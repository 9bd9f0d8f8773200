#include "model/PadEvent.h"

#include "model/Graphemes.h"
#include "model/KeyDef.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace corvane {

namespace {
template <typename V>
PadEvent read(const V& v)
{
    using namespace json;
    using Kind = PadEvent::Kind;
    requireDepth(v);
    DepthChecked checked;
    object(v);
    PadEvent e;
    e.kind = decodeLenient<Kind>(requiredMember(v, "kind"));
    e.keyCode = optionalUInt16(v, "keyCode");
    e.modifiers = optionalList<PadModifier>(v, "modifiers", [](const V& m) { return padModifier::decode(m); });
    e.dx = optionalDouble(v, "dx");
    e.dy = optionalDouble(v, "dy");
    e.text = optionalString(v, "text");
    e.name = optionalString(v, "name");
    e.media = optionalStrict<MediaKey>(v, "media");
    e.obs = optionalRecord<OBSCommand>(v, "obs");
    e.protocolVersion = optionalInt(v, "protocolVersion");
    e.deviceId = optionalString(v, "deviceId");
    e.token = optionalString(v, "token");
    e.code = optionalString(v, "code");
    e.device = optionalLenient<PadConfig::DeviceClass>(v, "device");
    e.revision = optionalInt(v, "revision");
    e.config = optionalRecord<PadConfig>(v, "config");
    e.controlId = optionalString(v, "controlId");
    e.value = optionalDouble(v, "value");
    e.steps = optionalInt(v, "steps");
    return e;
}

// The reader of the short lines; each step gives up (false) where the text leaves the simple
// shape, and the general reader has the line instead.
class ShortLine {
public:
    explicit ShortLine(std::string_view s) : s_(s) {}

    bool read(PadEvent& e)
    {
        if (s_.size() < 2 || s_.front() != '{' || s_.back() != '}')
            return false;
        at_ = 1;
        bool kind = false; // "unknown" is a kind too
        for (;;) {
            std::string_view key, text;
            if (!string(key) || !take(':'))
                return false;
            if (key == "kind" && !kind) {
                const auto k = string(text) ? fromRawValue<PadEvent::Kind>(text) : std::nullopt;
                if (!k)
                    return false; // an unknown kind reads leniently there
                e.kind = *k;
                kind = true;
            } else if (key == "controlId" && !e.controlId) {
                if (!string(text))
                    return false;
                e.controlId = std::string(text);
            } else if (key == "value" && !e.value) {
                e.value = real(number(false));
                if (!e.value)
                    return false;
            } else if (key == "steps" && !e.steps) {
                text = number(true);
                if (text.empty())
                    return false;
                e.steps = whole(text);
            } else {
                return false; // another member, or one given twice (the last one would count)
            }
            if (take('}'))
                return at_ == s_.size() && kind;
            if (!take(','))
                return false;
        }
    }

private:
    bool take(char c)
    {
        if (at_ >= s_.size() || s_[at_] != c)
            return false;
        ++at_;
        return true;
    }

    // Printable ASCII without escapes.
    bool string(std::string_view& out)
    {
        if (!take('"'))
            return false;
        const std::size_t from = at_;
        while (at_ < s_.size() && s_[at_] != '"') {
            const auto c = static_cast<unsigned char>(s_[at_]);
            if (c < 0x20 || c >= 0x7f || c == '\\')
                return false;
            ++at_;
        }
        if (at_ >= s_.size())
            return false;
        out = s_.substr(from, at_ - from);
        ++at_;
        return true;
    }

    std::size_t digits()
    {
        const std::size_t from = at_;
        while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9')
            ++at_;
        return at_ - from;
    }

    // The text of a number with at most 15 whole digits (exact in a double as in an integer) and
    // at most 17 after the point, no exponent: both readers come to the same value. `integer`: no
    // point either. Empty for any other.
    std::string_view number(bool integer)
    {
        const std::size_t from = at_;
        take('-');
        const std::size_t start = at_;
        const std::size_t n = digits();
        if (n == 0 || n > 15 || (n > 1 && s_[start] == '0'))
            return {};
        if (take('.')) {
            const std::size_t f = digits();
            if (integer || f == 0 || f > 17)
                return {};
        }
        return s_.substr(from, at_ - from);
    }

    // A whole number is read as an integer, then widened; a fraction as the general reader reads it.
    static std::optional<double> real(std::string_view text)
    {
        if (text.empty())
            return std::nullopt;
        if (text.find('.') == std::string_view::npos)
            return static_cast<double>(whole(text));
        double d = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
        if (ec != std::errc() || end != text.data() + text.size())
            return std::nullopt;
        return d;
    }

    static std::int64_t whole(std::string_view text)
    {
        const bool negative = text.front() == '-';
        std::int64_t magnitude = 0;
        std::from_chars(text.data() + (negative ? 1 : 0), text.data() + text.size(), magnitude);
        return negative ? -magnitude : magnitude;
    }

    std::string_view s_;
    std::size_t at_ = 0;
};

} // namespace

std::optional<PadEvent> PadEvent::readShortLine(std::string_view line)
{
    PadEvent e;
    if (!ShortLine(line).read(e))
        return std::nullopt;
    return e;
}

std::optional<PadEvent> PadEvent::readLine(std::string_view line)
{
    if (auto e = readShortLine(line))
        return e;
    return json::decodeText<PadEvent>(line);
}

PadEvent PadEvent::decode(const Json& v) { return read(v); }
PadEvent PadEvent::decode(const json::Node& v) { return read(v); }

Json PadEvent::encode() const
{
    using namespace json;
    Json j = Json::object();
    j["kind"] = rawValue(kind);
    putOptional(j, "keyCode", keyCode);
    if (modifiers) {
        Json list = Json::array();
        for (auto m : *modifiers)
            list.push_back(rawValue(m));
        j["modifiers"] = std::move(list);
    }
    putOptional(j, "dx", dx);
    putOptional(j, "dy", dy);
    putOptional(j, "text", text);
    putOptional(j, "name", name);
    putEnum(j, "media", media);
    putRecord(j, "obs", obs);
    putOptional(j, "protocolVersion", protocolVersion);
    putOptional(j, "deviceId", deviceId);
    putOptional(j, "token", token);
    putOptional(j, "code", code);
    putEnum(j, "device", device);
    putOptional(j, "revision", revision);
    putRecord(j, "config", config);
    putOptional(j, "controlId", controlId);
    putOptional(j, "value", value);
    putOptional(j, "steps", steps);
    return j;
}

namespace {

// A scroll amount as a whole number, truncated toward zero. Amounts beyond the 64-bit range are
// clamped to it (a cast would be undefined); NaN shows as 0.
std::string wholeNumber(double d)
{
    constexpr double kTwo63 = 9223372036854775808.0;
    std::int64_t n = 0;
    if (std::isnan(d))
        n = 0;
    else if (d >= kTwo63)
        n = std::numeric_limits<std::int64_t>::max();
    else if (d < -kTwo63)
        n = std::numeric_limits<std::int64_t>::min();
    else
        n = static_cast<std::int64_t>(d); // truncates toward zero
    return std::to_string(n);
}

// "%.2f" without the process locale: always a point as the decimal separator.
std::string twoDecimals(double d)
{
    char buf[400]; // the widest double in fixed notation has 309 integer digits
    auto result = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 2);
    if (result.ec != std::errc())
        return "?";
    return std::string(buf, result.ptr);
}

std::string mediaText(const std::optional<MediaKey>& media)
{
    if (!media)
        return "メディア";
    switch (*media) {
    case MediaKey::volumeUp: return "音量 +";
    case MediaKey::volumeDown: return "音量 \u2212";
    case MediaKey::mute: return "消音";
    case MediaKey::playPause: return "再生 / 一時停止";
    case MediaKey::next: return "次の曲";
    case MediaKey::previous: return "前の曲";
    }
    return "メディア";
}

} // namespace

std::string PadEvent::summary() const
{
    const std::string id = controlId.value_or("");
    const auto keyLabel = [this] { return KeyDef::label(keyCode.value_or(0), modifiers.value_or(std::vector<PadModifier>{})); };
    switch (kind) {
    case Kind::hello:
        return "接続: " + name.value_or("?");
    case Kind::keyDown:
        return "↓" + keyLabel();
    case Kind::keyUp:
        return "↑" + keyLabel();
    case Kind::keyTap:
        return keyLabel();
    case Kind::text:
        // What a pad types may be a password: the log only learns how much was typed.
        return "文字（" + std::to_string(graphemes::count(text.value_or(""))) + " 文字）";
    case Kind::openApp:
        return "開く: " + name.value_or("");
    case Kind::media:
        return mediaText(media);
    case Kind::scroll:
        return "スクロール " + wholeNumber(dx.value_or(0)) + "," + wholeNumber(dy.value_or(0));
    case Kind::obs:
        if (!obs)
            return "OBS: ";
        return "OBS: " + OBSCommand::label(obs->op) + (obs->target ? " " + *obs->target : std::string());
    case Kind::releaseAll:
        return "全部離す";
    case Kind::pair:
        return "ペアリング";
    case Kind::ping:
        return "ping";
    case Kind::configUpload:
        return "設定を受け取る";
    case Kind::configEdit:
        return "設定の直し（版 " + std::to_string(revision.value_or(0)) + " から）";
    case Kind::controlDown:
        return "↓ " + id;
    case Kind::controlUp:
        return "↑ " + id;
    case Kind::controlValue:
        return "値 " + twoDecimals(value.value_or(0)) + " " + id;
    case Kind::controlStep:
        return "回す " + std::to_string(steps.value_or(0)) + " " + id;
    case Kind::unknown:
        break;
    }
    return "知らない指示";
}

} // namespace corvane
