/*
 * Turns JSON text into nlohmann values under a nesting limit, reads scalars and object members out
 * of them without silent conversion, writes them back as text, and converts bytes to and from
 * base64. parse measures the nesting on the raw text before the parser runs, while requireDepth
 * walks a value that is already built. That walk is skipped while the per-thread count kept by
 * DepthChecked is above zero. Readers throw DecodeError on a wrong type or range, whereas parse
 * and base64Decode answer bad text with an empty optional.
 */
#include "model/Json.h"

#include <cmath>
#include <limits>

namespace corvane::json {

int textDepth(std::string_view text, int limit)
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            // Inside a string only the escape state and the closing quote matter, so in "a\"[" the
            // bracket is not counted.
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            // The limit is tested only when a new maximum is reached, so with a limit of 64 the
            // scan ends with 65 at the 65th open bracket.
            if (++depth > deepest) {
                deepest = depth;
                if (deepest > limit)
                    return deepest;
            }
            break;
        case ']':
        case '}':
            // A stray closer must not push the depth below zero, or later openers would be
            // undercounted. Whether brackets match is left to the parser.
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return deepest;
}

namespace {
int valueDepthFrom(const Json& v, int level, int limit)
{
    // A scalar opens no level, so it reports its parent's: in [[1]] the 1 is visited at level 3
    // and gives 2, and a bare scalar gives 0.
    if (!v.is_structured())
        return level - 1;
    // Returning before the children are visited keeps the recursion itself bounded by the limit.
    if (level > limit)
        return level;
    int deepest = level;
    for (const auto& child : v) {
        int d = valueDepthFrom(child, level + 1, limit);
        if (d > deepest) {
            deepest = d;
            if (deepest > limit)
                break;
        }
    }
    return deepest;
}
} // namespace

int valueDepth(const Json& value, int limit)
{
    return valueDepthFrom(value, 1, limit);
}

namespace {
// A count rather than a flag, so that when scopes nest, the end of an inner one does not switch
// the check back on for the outer one.
thread_local int depthCheckedScopes = 0;
}

DepthChecked::DepthChecked() { ++depthCheckedScopes; }
DepthChecked::~DepthChecked() { --depthCheckedScopes; }

void requireDepth(const Json& value)
{
    if (depthCheckedScopes > 0)
        return;
    if (valueDepth(value) > kMaxDepth)
        throw DecodeError("nested too deeply");
}

std::optional<Json> parse(std::string_view text)
{
    // No JSON text holds a raw NUL, and the parser would take it for the end: what follows it
    // would pass unseen.
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    if (textDepth(text) > kMaxDepth)
        return std::nullopt;
    // With exceptions off, a syntax error comes back as a discarded value, which has to be tested
    // for before use.
    Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

std::string dumpCompact(const Json& value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string dumpPretty(const Json& value)
{
    return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::int64_t toInt(const Json& v)
{
    // nlohmann's is_number_integer() is true for unsigned values too. They are kept out here so
    // that the branch below can range-check them before the cast.
    if (v.is_number_integer() && !v.is_number_unsigned())
        return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw DecodeError("integer out of range");
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_float()) {
        double d = v.get<double>();
        // 2^63 is exactly representable; anything at or above it does not fit.
        constexpr double kTwo63 = 9223372036854775808.0;
        // The order matters: the cast below is undefined for NaN, infinities and values out of
        // range, so they are refused first. 2.5 fails because trunc gives 2.
        if (!std::isfinite(d) || d != std::trunc(d) || d < -kTwo63 || d >= kTwo63)
            throw DecodeError("not an integer");
        return static_cast<std::int64_t>(d);
    }
    throw DecodeError("expected an integer");
}

double toDouble(const Json& v)
{
    if (!v.is_number())
        throw DecodeError("expected a number");
    return v.get<double>();
}

bool toBool(const Json& v)
{
    if (!v.is_boolean())
        throw DecodeError("expected a Boolean");
    return v.get<bool>();
}

std::string toString(const Json& v)
{
    if (!v.is_string())
        throw DecodeError("expected a string");
    return v.get<std::string>();
}

std::string_view toStringView(const Json& v)
{
    if (!v.is_string())
        throw DecodeError("expected a string");
    // get_ref yields the string stored inside v; a get<std::string>() here would leave the view
    // pointing at a dead temporary.
    return v.get_ref<const std::string&>();
}

const Json& object(const Json& v)
{
    if (!v.is_object())
        throw DecodeError("expected an object");
    return v;
}

const Json* member(const Json& obj, const char* key)
{
    // nlohmann's find() on a non-object just returns end(), so without this check a wrong type
    // would pass for a missing member.
    object(obj);
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return nullptr;
    return &*it;
}

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}
} // namespace

std::string base64Encode(const std::vector<std::uint8_t>& bytes)
{
    std::string out;
    // Rounds up to whole groups of four characters: 4 bytes give 6 / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // Three bytes form one 24-bit number, cut into four 6-bit indexes: 4D 61 6E gives 19, 22,
        // 5, 46, which is "TWFu".
        std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        std::uint32_t n = bytes[i] << 16;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') {
        padding = 1;
        if (text.size() >= 2 && text[text.size() - 2] == '=')
            padding = 2;
    }
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int v[4];
        for (int k = 0; k < 4; ++k) {
            char c = text[i + k];
            // Padding counts as zero bits only in the last one or two places of the final group.
            // An '=' anywhere else reaches sextet, gets -1 and fails the whole text.
            if (c == '=' && last && k >= 4 - static_cast<int>(padding)) {
                v[k] = 0;
                continue;
            }
            v[k] = sextet(c);
            if (v[k] < 0)
                return std::nullopt;
        }
        std::uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out.push_back(static_cast<std::uint8_t>(n >> 16));
        // Each '=' takes one byte off the last group: "TQ==" yields 4D alone.
        if (!(last && padding == 2))
            out.push_back(static_cast<std::uint8_t>(n >> 8));
        if (!(last && padding >= 1))
            out.push_back(static_cast<std::uint8_t>(n));
    }
    return out;
}

} // namespace corvane::json
