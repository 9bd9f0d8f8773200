#pragma once
// Records write themselves once, through Writer, either as text straight into a buffer (large
// documents: no tree in between) or as a Json value (everything else). The text is byte for byte
// what dumpCompact / dumpPretty give for the same value.

#include "model/Enum.h"
#include "model/Json.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::json {

class Writer {
public:
    virtual ~Writer() = default;
    virtual void beginObject() = 0;
    virtual void endObject() = 0;
    virtual void beginArray() = 0;
    virtual void endArray() = 0;
    // An object's member names come in the order of their bytes, the order a Json object keeps.
    virtual void key(std::string_view name) = 0;
    virtual void string(std::string_view value) = 0;
    virtual void integer(std::int64_t value) = 0;
    // A finite number, in the text nlohmann gives it (50.0, 0.5, 1e-05).
    virtual void number(double value) = 0;
    virtual void boolean(bool value) = 0;
};

// Appends one string in JSON's quotes as dumpCompact writes it: control characters, quotes and
// backslashes escaped, invalid UTF-8 replaced.
void appendQuoted(std::string& out, std::string_view text);

// Text into a std::string or QByteArray (anything with append(const char*, n) and size()).
template <typename Buffer>
class TextWriter final : public Writer {
public:
    enum class Style { compact, pretty };
    TextWriter(Buffer& out, Style style) : out_(out), pretty_(style == Style::pretty) {}
    // Continues a text that another writer began: inside these containers, outermost first (true
    // for an object), each already holding a value, with nothing written after its last one.
    TextWriter(Buffer& out, Style style, std::initializer_list<bool> within) : TextWriter(out, style)
    {
        for (const bool object : within)
            levels_.push_back(Level{object, false});
    }
    ~TextWriter() override { flush(); }
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    // Hands what is written so far to the buffer (the destructor does too).
    void flush()
    {
        out_.append(stage_, static_cast<decltype(out_.size())>(staged_));
        staged_ = 0;
    }

    void beginObject() override { open('{'); }
    void endObject() override { close('}'); }
    void beginArray() override { open('['); }
    void endArray() override { close(']'); }

    void key(std::string_view name) override
    {
        assert(!levels_.empty() && levels_.back().object);
        assert(levels_.back().lastKey.empty() || levels_.back().lastKey < name);
#ifndef NDEBUG
        levels_.back().lastKey = name;
#endif
        separate();
        quoted(name);
        if (pretty_)
            put(": ", 2);
        else
            put(":", 1);
        afterKey_ = true;
    }

    void string(std::string_view value) override
    {
        element();
        quoted(value);
    }

    void integer(std::int64_t value) override
    {
        element();
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        put(digits, static_cast<std::size_t>(end - digits));
    }

    void number(double value) override
    {
        assert(std::isfinite(value));
        element();
        char digits[64];
        const char* end = nlohmann::detail::to_chars(digits, digits + sizeof digits, value);
        put(digits, static_cast<std::size_t>(end - digits));
    }

    void boolean(bool value) override
    {
        element();
        if (value)
            put("true", 4);
        else
            put("false", 5);
    }

private:
    struct Level {
        bool object = false;
        bool empty = true;
#ifndef NDEBUG
        std::string_view lastKey;
#endif
    };

    // Small pieces are gathered and handed over in blocks: appending to a QByteArray costs
    // more per call than the bytes of a name or a number.
    void put(const char* data, std::size_t size)
    {
        if (staged_ + size > sizeof stage_) {
            flush();
            if (size > sizeof stage_) {
                out_.append(data, static_cast<decltype(out_.size())>(size));
                return;
            }
        }
        std::memcpy(stage_ + staged_, data, size);
        staged_ += size;
    }

    void quoted(std::string_view text)
    {
        bool plain = true; // printable ASCII with nothing to escape, as most names and ids are
        for (const char ch : text) {
            const auto c = static_cast<unsigned char>(ch);
            if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') {
                plain = false;
                break;
            }
        }
        if (plain) {
            put("\"", 1);
            put(text.data(), text.size());
            put("\"", 1);
            return;
        }
        scratch_.clear();
        appendQuoted(scratch_, text);
        put(scratch_.data(), scratch_.size());
    }

    void newline(std::size_t depth)
    {
        // The line feed and the indent in one piece (most of the time).
        static constexpr std::string_view kIndent = "\n"
                                                    "                                "
                                                    "                                ";
        constexpr std::size_t kLevels = (kIndent.size() - 1) / 2;
        std::size_t levels = std::min(depth, kLevels);
        put(kIndent.data(), 1 + 2 * levels);
        for (depth -= levels; depth > 0; depth -= levels) {
            levels = std::min(depth, kLevels);
            put(kIndent.data() + 1, 2 * levels);
        }
    }

    // Before a member's name, or an array's element.
    void separate()
    {
        Level& level = levels_.back();
        if (!level.empty)
            put(",", 1);
        level.empty = false;
        if (pretty_)
            newline(levels_.size());
    }

    // Before any value: in an array it is an element; after a name, that member's value.
    void element()
    {
        if (afterKey_)
            afterKey_ = false;
        else if (!levels_.empty())
            separate();
    }

    void open(char bracket)
    {
        element();
        put(&bracket, 1);
        levels_.push_back(Level{bracket == '{'});
    }

    void close(char bracket)
    {
        assert(!levels_.empty());
        const bool empty = levels_.back().empty;
        levels_.pop_back();
        if (pretty_ && !empty)
            newline(levels_.size());
        put(&bracket, 1);
    }

    Buffer& out_;
    char stage_[16384];
    std::size_t staged_ = 0;
    bool pretty_;
    bool afterKey_ = false;
    std::vector<Level> levels_;
    std::string scratch_;
};

// A Json value.
class TreeWriter final : public Writer {
public:
    void beginObject() override { open(Json::object()); }
    void endObject() override { stack_.pop_back(); }
    void beginArray() override { open(Json::array()); }
    void endArray() override { stack_.pop_back(); }
    void key(std::string_view name) override { key_.assign(name); }
    void string(std::string_view value) override { slot() = std::string(value); }
    void integer(std::int64_t value) override { slot() = value; }
    void number(double value) override { slot() = value; }
    void boolean(bool value) override { slot() = value; }

    Json take() { return std::move(root_); }

private:
    Json& slot()
    {
        if (stack_.empty())
            return root_;
        Json& top = *stack_.back();
        if (top.is_array())
            return top.emplace_back();
        return top[key_];
    }

    void open(Json value)
    {
        Json& at = slot();
        at = std::move(value);
        stack_.push_back(&at);
    }

    Json root_;
    std::vector<Json*> stack_;
    std::string key_;
};

// A record (anything with `void write(Writer&) const`) as a Json value or as text.
template <typename Record>
Json tree(const Record& record)
{
    TreeWriter out;
    record.write(out);
    return out.take();
}

template <typename Record>
std::string compactText(const Record& record)
{
    std::string text;
    TextWriter<std::string> out(text, TextWriter<std::string>::Style::compact);
    record.write(out);
    out.flush();
    return text;
}

template <typename Record>
std::string prettyText(const Record& record)
{
    std::string text;
    TextWriter<std::string> out(text, TextWriter<std::string>::Style::pretty);
    record.write(out);
    out.flush();
    return text;
}

// Members, left out when absent.
inline void field(Writer& out, std::string_view name, std::string_view value)
{
    out.key(name);
    out.string(value);
}

inline void field(Writer& out, std::string_view name, std::int64_t value)
{
    out.key(name);
    out.integer(value);
}

inline void field(Writer& out, std::string_view name, bool value)
{
    out.key(name);
    out.boolean(value);
}

template <typename E>
void enumField(Writer& out, std::string_view name, E value)
{
    out.key(name);
    out.string(rawName(value));
}

template <typename T>
void optionalField(Writer& out, std::string_view name, const std::optional<T>& value)
{
    if (value) {
        if constexpr (std::is_enum_v<T>)
            enumField(out, name, *value);
        else if constexpr (std::is_same_v<T, bool>)
            field(out, name, *value);
        else if constexpr (std::is_integral_v<T>)
            field(out, name, static_cast<std::int64_t>(*value));
        else
            field(out, name, std::string_view(*value));
    }
}

// A nested record held in anything optional-like.
template <typename Optional>
void recordField(Writer& out, std::string_view name, const Optional& record)
{
    if (record) {
        out.key(name);
        record->write(out);
    }
}

template <typename T>
void recordList(Writer& out, std::string_view name, const std::vector<T>& records)
{
    out.key(name);
    out.beginArray();
    for (const auto& r : records)
        r.write(out);
    out.endArray();
}

void stringList(Writer& out, std::string_view name, const std::vector<std::string>& values);

} // namespace corvane::json
