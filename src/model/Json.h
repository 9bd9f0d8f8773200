#pragma once
// The one strict reader layer for outside JSON (pad lines, configuration files, stored values,
// OBS messages). nlohmann's own get<>() converts silently (2.5 -> 2, 70000 -> 4464), so every
// outside value is read through these functions instead.

#include "model/Boxed.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

using Json = nlohmann::json;

namespace json {

// Deepest nesting of arrays and objects accepted anywhere; the outermost value is level 1.
// Everything that walks a document recurses once per level, so the limit keeps that bounded.
inline constexpr int kMaxDepth = 64;

struct DecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Nesting depth of a JSON text, counting brackets outside strings; stops counting once it passes
// `limit`, so a hostile text costs one linear scan.
int textDepth(std::string_view text, int limit = kMaxDepth);

// Nesting depth of a parsed value (a scalar is 0); stops once it passes `limit`.
int valueDepth(const Json& value, int limit = kMaxDepth);

// Parses a JSON text; none when it is not JSON, is not valid UTF-8, holds a NUL byte, or nests deeper than
// kMaxDepth. The depth is checked before the parser builds anything.
std::optional<Json> parse(std::string_view text);

// Throws DecodeError when the value nests deeper than kMaxDepth. Does nothing inside a
// DepthChecked scope.
void requireDepth(const Json& value);

// While one lives, the value being decoded on this thread is known to be within kMaxDepth
// (checked by parse, or by the decoder of an enclosing record), so nested decoders need not
// walk it again.
class DepthChecked {
public:
    DepthChecked();
    ~DepthChecked();
    DepthChecked(const DepthChecked&) = delete;
    DepthChecked& operator=(const DepthChecked&) = delete;
};

// Compact and pretty text. Invalid UTF-8 in strings (from system names) is replaced rather than
// thrown on.
std::string dumpCompact(const Json& value);
std::string dumpPretty(const Json& value);

// Scalars. Each throws DecodeError on a wrong type or range.
std::int64_t toInt(const Json& v);                                    // 2.0 is 2; 2.5 fails
std::int64_t toIntIn(const Json& v, std::int64_t lo, std::int64_t hi);
double toDouble(const Json& v);
bool toBool(const Json& v);
std::string toString(const Json& v);
std::vector<std::uint8_t> toBytes(const Json& v); // padded standard base64

// Members of an object. `required*` throws when the key is missing or null; `optional*` gives
// none for missing or null. Both throw on a wrong type.
const Json& object(const Json& v);
const Json* member(const Json& obj, const char* key); // null for missing or JSON null
const Json& requiredMember(const Json& obj, const char* key);

std::int64_t requiredInt(const Json& obj, const char* key);
std::optional<std::int64_t> optionalInt(const Json& obj, const char* key);
std::uint16_t requiredUInt16(const Json& obj, const char* key);
std::optional<std::uint16_t> optionalUInt16(const Json& obj, const char* key);
double requiredDouble(const Json& obj, const char* key);
std::optional<double> optionalDouble(const Json& obj, const char* key);
bool requiredBool(const Json& obj, const char* key);
std::optional<bool> optionalBool(const Json& obj, const char* key);
std::string requiredString(const Json& obj, const char* key);
std::optional<std::string> optionalString(const Json& obj, const char* key);
std::optional<std::vector<std::uint8_t>> optionalBytes(const Json& obj, const char* key);

template <typename T, typename F>
std::vector<T> toList(const Json& v, F&& readOne)
{
    if (!v.is_array())
        throw DecodeError("expected an array");
    std::vector<T> out;
    out.reserve(v.size());
    for (const auto& item : v)
        out.push_back(readOne(item));
    return out;
}

template <typename T, typename F>
std::vector<T> requiredList(const Json& obj, const char* key, F&& readOne)
{
    return toList<T>(requiredMember(obj, key), std::forward<F>(readOne));
}

template <typename T, typename F>
std::optional<std::vector<T>> optionalList(const Json& obj, const char* key, F&& readOne)
{
    const Json* v = member(obj, key);
    if (!v)
        return std::nullopt;
    return toList<T>(*v, std::forward<F>(readOne));
}

std::vector<std::string> requiredStringList(const Json& obj, const char* key);

// Writing helpers: absent optionals leave no key.
template <typename T>
void putOptional(Json& obj, const char* key, const std::optional<T>& value)
{
    if (value)
        obj[key] = *value;
}

template <typename T>
void putRecord(Json& obj, const char* key, const std::optional<T>& value)
{
    if (value)
        obj[key] = value->encode();
}

template <typename T>
void putRecord(Json& obj, const char* key, const Boxed<T>& value)
{
    if (value)
        obj[key] = value->encode();
}

// A nested record read with T::decode; none for missing or null.
template <typename T>
std::optional<T> optionalRecord(const Json& obj, const char* key)
{
    const Json* v = member(obj, key);
    return v ? std::optional<T>(T::decode(*v)) : std::nullopt;
}

// Standard base64 with padding.
std::string base64Encode(const std::vector<std::uint8_t>& bytes);
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

// Decodes a JSON text into T via T::decode; none on any failure.
template <typename T>
std::optional<T> decodeText(std::string_view text)
{
    auto value = parse(text);
    if (!value)
        return std::nullopt;
    try {
        DepthChecked checked;
        return T::decode(*value);
    } catch (const DecodeError&) {
        return std::nullopt;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

} // namespace json
} // namespace corvane
