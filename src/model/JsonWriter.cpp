#include "model/JsonWriter.h"

#include <array>

namespace corvane::json {

namespace {

bool validUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t size = utf8Sequence(text.substr(i));
        if (size == 0)
            return false;
        i += size;
    }
    return true;
}

} // namespace

void appendQuoted(std::string& out, std::string_view text)
{
    bool plain = true;
    bool ascii = true;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == '"' || c == '\\')
            plain = false;
        else if (c >= 0x80)
            ascii = false;
    }
    if (!ascii && !validUtf8(text)) {
        // Rare (a name from the system): nlohmann's own replacement of what is not UTF-8.
        out += dumpCompact(Json(std::string(text)));
        return;
    }
    out += '"';
    if (plain) {
        out.append(text);
    } else {
        static constexpr char kHex[] = "0123456789abcdef";
        for (const char ch : text) {
            const auto c = static_cast<unsigned char>(ch);
            switch (c) {
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default:
                if (c < 0x20) {
                    const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
                    out.append(escaped, sizeof escaped);
                } else {
                    out += ch;
                }
            }
        }
    }
    out += '"';
}

void stringList(Writer& out, std::string_view name, const std::vector<std::string>& values)
{
    out.key(name);
    out.beginArray();
    for (const auto& v : values)
        out.string(v);
    out.endArray();
}

} // namespace corvane::json
