#pragma once
// The one strict reader layer for outside JSON (pad lines, configuration files, stored values,
// OBS messages). nlohmann's own get<>() converts silently (2.5 -> 2, 70000 -> 4464), so every
// outside value is read through these functions instead.

#include "model/Boxed.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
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

class Writer; // model/JsonWriter.h

struct DecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Standard base64 with padding.
std::string base64Encode(const std::vector<std::uint8_t>& bytes);
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

// Bytes of the UTF-8 sequence `text` starts with, as RFC 3629 allows them (no overlong form, no
// surrogate, nothing past U+10FFFF); 0 when it starts with none.
std::size_t utf8Sequence(std::string_view text);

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

// A JSON text read into one flat run of values (see Document): each array or object is followed
// by its elements, an object's as name and value. Reading a large document this way costs one
// allocation for all values instead of a tree of maps, and strings without escapes stay where they
// are in the text.
class Node {
public:
    enum class Type : std::uint8_t { null, boolean, integer, unsignedInteger, real, string, array, object };

    Type type() const { return type_; }
    bool is_null() const { return type_ == Type::null; }
    bool is_object() const { return type_ == Type::object; }
    bool is_array() const { return type_ == Type::array; }
    bool is_string() const { return type_ == Type::string; }

    // Elements of an array, members of an object.
    std::size_t size() const { return is_object() || is_array() ? value_.count : 0; }

    // An array's elements in order.
    class Iterator {
    public:
        explicit Iterator(const Node* at) : at_(at) {}
        const Node& operator*() const { return *at_; }
        Iterator& operator++()
        {
            at_ += at_->extent();
            return *this;
        }
        bool operator==(const Iterator&) const = default;

    private:
        const Node* at_;
    };
    Iterator begin() const { return Iterator(this + 1); }
    Iterator end() const { return Iterator(this + extent()); }

    // The value of an object's member of that name; with the name given twice the last one, as a
    // parsed Json keeps it. Null when missing.
    const Node* find(std::string_view name) const;

    // The value after this one and all it holds: in an object, a member's name is followed by
    // its value, and that value's next() is the following name.
    const Node* next() const { return this + extent(); }

    std::string_view text() const { return {value_.text, length_}; }
    bool boolean() const { return value_.integer != 0; }
    std::int64_t integer() const { return value_.integer; }
    std::uint64_t unsignedInteger() const { return value_.unsignedInteger; }
    double real() const { return value_.real; }

private:
    friend class DocumentReader;
    // Values this one spans, itself included.
    std::size_t extent() const { return is_object() || is_array() ? length_ : 1; }

    union {
        std::int64_t integer;
        std::uint64_t unsignedInteger;
        double real;
        const char* text;
        std::uint32_t count;
    } value_{};
    std::uint32_t length_ = 0; // a string's bytes; an array's or object's extent
    Type type_ = Type::null;
};

// A parsed JSON text. It accepts exactly what parse() accepts, and its values read as the same
// values. Strings may point into the text, which must outlive the document.
class Document {
public:
    static std::optional<Document> parse(std::string_view text);
    const Node& root() const { return nodes_.front(); }

private:
    friend class DocumentReader;
    std::vector<Node> nodes_;
    std::unique_ptr<char[]> unescaped_; // strings that held escapes, written out
};

inline void requireDepth(const Node&) {} // a Document is never deeper

// Compact and pretty text. Invalid UTF-8 in strings (from system names) is replaced rather than
// thrown on.
std::string dumpCompact(const Json& value);
std::string dumpPretty(const Json& value);

// Scalars. Each throws DecodeError on a wrong type or range.
std::int64_t toInt(const Json& v);                                    // 2.0 is 2; 2.5 fails
std::int64_t toInt(const Node& v);
double toDouble(const Json& v);
double toDouble(const Node& v);
bool toBool(const Json& v);
bool toBool(const Node& v);
std::string toString(const Json& v);
std::string toString(const Node& v);
// The same without a copy; good while the value lives.
std::string_view toStringView(const Json& v);
std::string_view toStringView(const Node& v);

template <typename V>
std::int64_t toIntIn(const V& v, std::int64_t lo, std::int64_t hi)
{
    std::int64_t i = toInt(v);
    if (i < lo || i > hi)
        throw DecodeError("integer out of range");
    return i;
}

template <typename V>
std::vector<std::uint8_t> toBytes(const V& v) // padded standard base64
{
    auto bytes = base64Decode(toStringView(v));
    if (!bytes)
        throw DecodeError("invalid base64");
    return std::move(*bytes);
}

// Members of an object. `required*` throws when the key is missing or null; `optional*` gives
// none for missing or null. Both throw on a wrong type.
const Json& object(const Json& v);
const Node& object(const Node& v);
const Json* member(const Json& obj, const char* key); // null for missing or JSON null
const Node* member(const Node& obj, const char* key);

template <typename V>
const V& requiredMember(const V& obj, const char* key)
{
    const V* v = member(obj, key);
    if (!v)
        throw DecodeError(std::string("missing ") + key);
    return *v;
}

template <typename V>
std::int64_t requiredInt(const V& obj, const char* key) { return toInt(requiredMember(obj, key)); }

template <typename V>
std::optional<std::int64_t> optionalInt(const V& obj, const char* key)
{
    const V* v = member(obj, key);
    return v ? std::optional(toInt(*v)) : std::nullopt;
}

template <typename V>
std::uint16_t requiredUInt16(const V& obj, const char* key)
{
    return static_cast<std::uint16_t>(toIntIn(requiredMember(obj, key), 0, 65535));
}

template <typename V>
std::optional<std::uint16_t> optionalUInt16(const V& obj, const char* key)
{
    const V* v = member(obj, key);
    return v ? std::optional(static_cast<std::uint16_t>(toIntIn(*v, 0, 65535))) : std::nullopt;
}

template <typename V>
double requiredDouble(const V& obj, const char* key) { return toDouble(requiredMember(obj, key)); }

template <typename V>
std::optional<double> optionalDouble(const V& obj, const char* key)
{
    const V* v = member(obj, key);
    return v ? std::optional(toDouble(*v)) : std::nullopt;
}

template <typename V>
bool requiredBool(const V& obj, const char* key) { return toBool(requiredMember(obj, key)); }

template <typename V>
std::optional<bool> optionalBool(const V& obj, const char* key)
{
    const V* v = member(obj, key);
    return v ? std::optional(toBool(*v)) : std::nullopt;
}

template <typename V>
std::string requiredString(const V& obj, const char* key) { return toString(requiredMember(obj, key)); }

template <typename V>
std::optional<std::string> optionalString(const V& obj, const char* key)
{
    const V* v = member(obj, key);
    return v ? std::optional(toString(*v)) : std::nullopt;
}

template <typename V>
std::optional<std::vector<std::uint8_t>> optionalBytes(const V& obj, const char* key)
{
    const V* v = member(obj, key);
    return v ? std::optional(toBytes(*v)) : std::nullopt;
}

template <typename T, typename V, typename F>
std::vector<T> toList(const V& v, F&& readOne)
{
    if (!v.is_array())
        throw DecodeError("expected an array");
    std::vector<T> out;
    out.reserve(v.size());
    for (const auto& item : v)
        out.push_back(readOne(item));
    return out;
}

template <typename T, typename V, typename F>
std::vector<T> requiredList(const V& obj, const char* key, F&& readOne)
{
    return toList<T>(requiredMember(obj, key), std::forward<F>(readOne));
}

template <typename T, typename V, typename F>
std::optional<std::vector<T>> optionalList(const V& obj, const char* key, F&& readOne)
{
    const V* v = member(obj, key);
    if (!v)
        return std::nullopt;
    return toList<T>(*v, std::forward<F>(readOne));
}

template <typename V>
std::vector<std::string> requiredStringList(const V& obj, const char* key)
{
    return requiredList<std::string>(obj, key, [](const V& v) { return toString(v); });
}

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
template <typename T, typename V>
std::optional<T> optionalRecord(const V& obj, const char* key)
{
    const V* v = member(obj, key);
    return v ? std::optional<T>(T::decode(*v)) : std::nullopt;
}

// Decodes a JSON text into T via T::decode; none on any failure. Types that can read a Node are
// read from a Document.
template <typename T>
std::optional<T> decodeText(std::string_view text)
{
    if constexpr (requires(const Node& n) { T::decode(n); }) {
        auto document = Document::parse(text);
        if (!document)
            return std::nullopt;
        try {
            return T::decode(document->root());
        } catch (const DecodeError&) {
            return std::nullopt;
        }
    }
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
