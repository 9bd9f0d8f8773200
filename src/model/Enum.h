#pragma once
// String-valued enumerations: each enum declares its raw strings (the case names) through
// EnumNames<E>; these helpers give rawValue, fromRawValue, allCases and the two JSON readings.
//   Lenient: a string no case has reads as `unknown`.
//   Strict: a string no case has fails the whole document.

#include "model/Json.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Specialise with `static constexpr std::array<std::string_view, N> names` in case order.
template <typename E>
struct EnumNames;

template <typename E>
std::string rawValue(E value)
{
    const auto& names = EnumNames<E>::names;
    auto i = static_cast<std::size_t>(value);
    return i < names.size() ? std::string(names[i]) : std::string();
}

// The same without a copy.
template <typename E>
std::string_view rawName(E value)
{
    const auto& names = EnumNames<E>::names;
    auto i = static_cast<std::size_t>(value);
    return i < names.size() ? names[i] : std::string_view();
}

template <typename E>
std::optional<E> fromRawValue(std::string_view text)
{
    const auto& names = EnumNames<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == text)
            return static_cast<E>(i);
    return std::nullopt;
}

template <typename E>
std::vector<E> allCases()
{
    std::vector<E> out;
    for (std::size_t i = 0; i < EnumNames<E>::names.size(); ++i)
        out.push_back(static_cast<E>(i));
    return out;
}

namespace json {

template <typename E, typename V>
E decodeLenient(const V& v)
{
    if (auto e = fromRawValue<E>(toStringView(v)))
        return *e;
    return E::unknown;
}

template <typename E, typename V>
E decodeStrict(const V& v)
{
    const std::string_view text = toStringView(v);
    if (auto e = fromRawValue<E>(text))
        return *e;
    throw DecodeError("unknown case " + std::string(text));
}

template <typename E, typename V>
std::optional<E> optionalLenient(const V& obj, const char* key)
{
    const V* v = member(obj, key);
    return v ? std::optional<E>(decodeLenient<E>(*v)) : std::nullopt;
}

template <typename E, typename V>
std::optional<E> optionalStrict(const V& obj, const char* key)
{
    const V* v = member(obj, key);
    return v ? std::optional<E>(decodeStrict<E>(*v)) : std::nullopt;
}

template <typename E>
void putEnum(Json& obj, const char* key, const std::optional<E>& value)
{
    if (value)
        obj[key] = rawValue(*value);
}

} // namespace json
} // namespace corvane
