// Reading JSON text into a Document, and the strict readers of its values. What is accepted and
// how numbers and strings come out follows parse() (nlohmann's reader behind the NUL and depth
// checks), so that a record reads the same whichever of the two read its text.
#include "model/Json.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <locale.h>
#include <stdlib.h>

namespace corvane::json {

namespace {

// How a byte inside a string is handled.
enum : std::uint8_t { kPlain, kQuote, kEscape, kControl, kMultiByte };

// Built at compile time so that the string loops need one lookup per byte. Bytes not assigned here
// stay 0, which is kPlain, so kPlain has to remain the first enumerator.
constexpr std::array<std::uint8_t, 256> stringClasses()
{
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 0x20; ++c)
        t[c] = kControl;
    t['"'] = kQuote;
    t['\\'] = kEscape;
    for (int c = 0x80; c < 0x100; ++c)
        t[c] = kMultiByte;
    return t;
}
constexpr auto kStringClass = stringClasses();

// Gives -1 for a character that is no hex digit, which the caller must test before adding it up as
// unsigned.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Writes one to four bytes and moves the caller's pointer past them, with no check of the room
// left. The code point must be no surrogate and at most 0x10FFFF, which escapedString sees to.
// U+20AC, for example, takes the three-byte branch and becomes E2 82 AC.
void appendUtf8(char*& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

// The first byte decides the length and which second bytes are allowed; later bytes are always 80
// to BF. Only the sequence at the front is looked at, so a caller steps through a text by the
// returned size.
std::size_t utf8Sequence(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    // An index past the end counts as a mismatch, so a sequence cut short gives 0 and nothing
    // beyond the view is read.
    const auto tail = [&](std::size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return i < n && p[i] >= lo && p[i] <= hi;
    };
    if (n == 0)
        return 0;
    const unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    // C0 and C1 are left out and reach the final return: they could only start overlong forms of
    // ASCII.
    if (c >= 0xC2 && c <= 0xDF)
        return tail(1) ? 2 : 0;
    // E0 A0 80 is U+0800, the first code point that needs three bytes; a lower second byte would
    // be an overlong form.
    if (c == 0xE0)
        return tail(1, 0xA0) && tail(2) ? 3 : 0;
    if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
        return tail(1) && tail(2) ? 3 : 0;
    // ED 9F BF is U+D7FF, the last code point before the surrogates.
    if (c == 0xED)
        return tail(1, 0x80, 0x9F) && tail(2) ? 3 : 0;
    // F0 90 80 80 is U+10000, the first code point that needs four bytes.
    if (c == 0xF0)
        return tail(1, 0x90) && tail(2) && tail(3) ? 4 : 0;
    if (c >= 0xF1 && c <= 0xF3)
        return tail(1) && tail(2) && tail(3) ? 4 : 0;
    // F4 8F BF BF is U+10FFFF, the last code point there is.
    if (c == 0xF4)
        return tail(1, 0x80, 0x8F) && tail(2) && tail(3) ? 4 : 0;
    return 0;
}

// The reader: one pass over the text, values appended to the document as they are met.
class DocumentReader {
public:
    // Holds bare pointers into the text and a reference to the document, so both must outlive the
    // reader.
    DocumentReader(std::string_view text, Document& document) : p_(text.data()), end_(text.data() + text.size()), doc_(document)
    {
    }

    // Succeeds only when one value and blanks around it use up the whole text; "1 2" fails because
    // the 2 is left over. After a failure the document may hold half-read values and must be
    // thrown away, as Document::parse does.
    bool read()
    {
        // A byte order mark at the start is passed over, as nlohmann does; half of one is an error.
        if (end_ - p_ >= 1 && static_cast<unsigned char>(*p_) == 0xEF) {
            if (end_ - p_ < 3 || static_cast<unsigned char>(p_[1]) != 0xBB || static_cast<unsigned char>(p_[2]) != 0xBF)
                return false;
            p_ += 3;
        }
        if (!value(1))
            return false;
        skipBlanks();
        return p_ == end_;
    }

private:
    void skipBlanks()
    {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
            ++p_;
    }

    // The reference is good only until the next add, since a growing vector moves its nodes.
    Node& add(Node::Type type)
    {
        Node& n = doc_.nodes_.emplace_back();
        n.type_ = type;
        return n;
    }

    // Compares the word alone and not what follows it. In "truex" the word is accepted, and the x
    // then fails as neither a comma, a closing bracket nor the end.
    bool literal(const char* word, std::size_t size)
    {
        if (static_cast<std::size_t>(end_ - p_) < size || std::memcmp(p_, word, size) != 0)
            return false;
        p_ += size;
        return true;
    }

    // `level` is the nesting this value would open; the outermost container is level 1.
    bool value(int level)
    {
        skipBlanks();
        if (p_ == end_)
            return false;
        switch (*p_) {
        case '{':
            return container(level, Node::Type::object);
        case '[':
            return container(level, Node::Type::array);
        case '"':
            return string();
        case 't':
            if (!literal("true", 4))
                return false;
            add(Node::Type::boolean).value_.integer = 1;
            return true;
        case 'f':
            if (!literal("false", 5))
                return false;
            add(Node::Type::boolean).value_.integer = 0;
            return true;
        case 'n':
            if (!literal("null", 4))
                return false;
            add(Node::Type::null);
            return true;
        default:
            // Any other character lands here as well, and number() refuses what cannot start a
            // number.
            return number();
        }
    }

    // Appends the container's own node first, then its contents, and fills in count and extent
    // once the closing bracket is read. {"a":[1,2]} becomes five nodes: the object (count 1,
    // extent 5), the name, the array (count 2, extent 3), 1 and 2.
    bool container(int level, Node::Type type)
    {
        // Checked before anything is added or entered; as value() and container() call each other,
        // this is what bounds the recursion.
        if (level > kMaxDepth)
            return false;
        const char close = type == Node::Type::object ? '}' : ']';
        // An index, not a reference: reading the contents appends nodes and may move the whole
        // vector.
        const std::size_t at = doc_.nodes_.size();
        add(type);
        ++p_;
        std::uint32_t count = 0;
        skipBlanks();
        // An empty container is recognised only here. After a comma the loop insists on another
        // element, so "[1,]" is refused.
        if (p_ != end_ && *p_ == close) {
            ++p_;
        } else {
            for (;;) {
                if (type == Node::Type::object) {
                    skipBlanks();
                    // The name goes in as an ordinary string node directly before its value, the
                    // layout Node::find steps through.
                    if (p_ == end_ || *p_ != '"' || !string())
                        return false;
                    skipBlanks();
                    if (p_ == end_ || *p_ != ':')
                        return false;
                    ++p_;
                }
                if (!value(level + 1))
                    return false;
                // Counts members, not nodes: a name and its value together add one.
                ++count;
                skipBlanks();
                if (p_ == end_)
                    return false;
                if (*p_ == ',') {
                    ++p_;
                    continue;
                }
                if (*p_ != close)
                    return false;
                ++p_;
                break;
            }
        }
        // Node stores the extent in 32 bits, and it is how iteration jumps over a nested
        // container, so one that does not fit is refused instead of cut off.
        const std::size_t extent = doc_.nodes_.size() - at;
        if (extent > std::numeric_limits<std::uint32_t>::max())
            return false;
        Node& n = doc_.nodes_[at];
        n.value_.count = count;
        n.length_ = static_cast<std::uint32_t>(extent);
        return true;
    }

    // A UTF-8 sequence starting at p_ (a byte of 0x80 or more). Advances past it.
    bool multiByte()
    {
        // A size of 0 leaves p_ in place and reports failure.
        const std::size_t size = utf8Sequence(std::string_view(p_, static_cast<std::size_t>(end_ - p_)));
        p_ += size;
        return size != 0;
    }

    // Four hex digits after "\u".
    bool hex4(std::uint32_t& out)
    {
        if (end_ - p_ < 4)
            return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = hexDigit(p_[i]);
            if (d < 0)
                return false;
            // Each digit shifts the earlier ones up by four bits, so "00e9" ends as 0xE9. p_ moves
            // only after all four have passed.
            out = out * 16 + static_cast<std::uint32_t>(d);
        }
        p_ += 4;
        return true;
    }

    // Entered with p_ on the opening quote, for names and values alike. Scans to the closing quote
    // while checking bytes and UTF-8; without escapes the node points straight into the text, and
    // at the first backslash escapedString takes over from the string's start.
    bool string()
    {
        ++p_; // the opening quote
        const char* start = p_;
        // Most strings hold no escape and are kept where they are.
        for (;;) {
            // Tested before each byte, so an unterminated string fails instead of running past the
            // text.
            if (p_ == end_)
                return false;
            switch (kStringClass[static_cast<unsigned char>(*p_)]) {
            case kPlain:
                ++p_;
                continue;
            case kMultiByte:
                if (!multiByte())
                    return false;
                continue;
            case kQuote: {
                if (static_cast<std::size_t>(p_ - start) > std::numeric_limits<std::uint32_t>::max())
                    return false;
                Node& n = add(Node::Type::string);
                n.value_.text = start;
                n.length_ = static_cast<std::uint32_t>(p_ - start);
                ++p_;
                return true;
            }
            case kEscape:
                return escapedString(start);
            default:
                return false; // a control character must be escaped
            }
        }
    }

    // The rest of a string that holds escapes, written out into the document's room for them.
    // Written out, a string is never longer than its text.
    bool escapedString(const char* start)
    {
        // Made once, at the first string with an escape, and as large as the text left from there.
        // Later such strings lie further on and come out no longer than they are written, so it
        // never has to grow, which would leave earlier nodes pointing at freed memory.
        if (!doc_.unescaped_) {
            doc_.unescaped_ = std::make_unique<char[]>(static_cast<std::size_t>(end_ - start));
            room_ = doc_.unescaped_.get();
        }
        char* const begin = room_;
        // The part already scanned holds no escape and is copied as it stands; p_ is still on the
        // backslash.
        std::memcpy(room_, start, static_cast<std::size_t>(p_ - start));
        char* out = room_ + (p_ - start);
        for (;;) {
            if (p_ == end_)
                return false;
            // Remembers where a multi-byte sequence starts, because multiByte() moves p_ past it
            // before the copy.
            const char* run = p_;
            switch (kStringClass[static_cast<unsigned char>(*p_)]) {
            case kPlain:
                *out++ = *p_++;
                continue;
            case kMultiByte:
                if (!multiByte())
                    return false;
                std::memcpy(out, run, static_cast<std::size_t>(p_ - run));
                out += p_ - run;
                continue;
            case kQuote: {
                if (static_cast<std::size_t>(out - begin) > std::numeric_limits<std::uint32_t>::max())
                    return false;
                Node& n = add(Node::Type::string);
                n.value_.text = begin;
                n.length_ = static_cast<std::uint32_t>(out - begin);
                // The next escaped string starts right behind this one. No terminator is written,
                // so the node's length alone marks the end.
                room_ = out;
                ++p_;
                return true;
            }
            case kEscape:
                break;
            default:
                return false;
            }
            ++p_;
            if (p_ == end_)
                return false;
            const char e = *p_++;
            switch (e) {
            case '"': *out++ = '"'; break;
            case '\\': *out++ = '\\'; break;
            case '/': *out++ = '/'; break;
            case 'b': *out++ = '\b'; break;
            case 'f': *out++ = '\f'; break;
            case 'n': *out++ = '\n'; break;
            case 'r': *out++ = '\r'; break;
            case 't': *out++ = '\t'; break;
            case 'u': {
                std::uint32_t cp = 0;
                if (!hex4(cp))
                    return false;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    // A high surrogate must be followed by an escaped low one.
                    std::uint32_t low = 0;
                    // Checked before p_ moves, so a high surrogate at the end of the text or
                    // before an ordinary character fails.
                    if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u')
                        return false;
                    p_ += 2;
                    if (!hex4(low) || low < 0xDC00 || low > 0xDFFF)
                        return false;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    // A low surrogate with no high one before it stands for no character.
                    return false;
                }
                // Six characters of escape give at most three bytes, and a pair of twelve gives
                // four, so the output stays within the room reserved for it.
                appendUtf8(out, cp);
                break;
            }
            default:
                return false;
            }
        }
    }

    // At least one digit is required, which makes "1.", "-" before a letter and "1e" fail.
    bool digits()
    {
        const char* from = p_;
        while (p_ != end_ && *p_ >= '0' && *p_ <= '9')
            ++p_;
        return p_ != from;
    }

    // Walks the JSON number grammar first and converts afterwards, because from_chars also takes
    // forms JSON forbids, such as "inf" or "1.".
    bool number()
    {
        const char* start = p_;
        const bool negative = *p_ == '-';
        if (negative)
            ++p_;
        if (p_ == end_)
            return false;
        if (*p_ == '0')
            ++p_; // a leading zero stands alone; a digit after it ends the value here
        else if (*p_ < '1' || *p_ > '9' || !digits())
            return false;
        bool whole = true;
        if (p_ != end_ && *p_ == '.') {
            ++p_;
            if (!digits())
                return false;
            whole = false;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-'))
                ++p_;
            if (!digits())
                return false;
            // The spelling decides the type: 1.0 and 1e2 are stored as real although their values
            // are whole. toInt still reads them as integers.
            whole = false;
        }
        if (whole) {
            // As nlohmann stores them: at or above zero unsigned, below it signed; what fits in
            // neither is a floating-point number.
            std::uint64_t magnitude = 0;
            const char* d = start + (negative ? 1 : 0);
            // The digits are read without their sign. If they overflow 64 bits, as
            // 18446744073709551616 does, ec is set and the number goes on to the floating-point
            // path.
            const auto [end, ec] = std::from_chars(d, p_, magnitude);
            if (ec == std::errc() && end == p_) {
                if (!negative) {
                    add(Node::Type::unsignedInteger).value_.unsignedInteger = magnitude;
                    return true;
                }
                // 2^63 is the size of the lowest int64 and has no positive int64 to negate, hence
                // the separate case below. "-0" gives the integer 0.
                constexpr std::uint64_t kLowest = std::uint64_t(1) << 63;
                if (magnitude <= kLowest) {
                    add(Node::Type::integer).value_.integer =
                        magnitude == kLowest ? std::numeric_limits<std::int64_t>::min()
                                             : -static_cast<std::int64_t>(magnitude);
                    return true;
                }
            }
        }
        double value = 0;
        const auto [end, ec] = std::from_chars(start, p_, value);
        if (ec == std::errc::result_out_of_range) {
            // Too small for a double reads as what strtod gives (zero), too large is refused
            // below; read in the C locale whatever the process's is.
            static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
            // strtod_l needs a terminated string, and the number in the text is followed by
            // whatever comes next.
            const std::string copy(start, p_);
            value = strtod_l(copy.c_str(), nullptr, c);
        } else if (ec != std::errc() || end != p_) {
            return false;
        }
        // This is where a number too large for a double, such as 1e400, makes the whole text fail.
        if (!std::isfinite(value))
            return false;
        add(Node::Type::real).value_.real = value;
        return true;
    }

    // The next byte to read; it never passes end_.
    const char* p_;
    const char* end_;
    Document& doc_;
    // The next free byte of the document's unescaped_ buffer; null until a string with an escape
    // is met.
    char* room_ = nullptr;
};

std::optional<Document> Document::parse(std::string_view text)
{
    // A raw NUL is no part of JSON (parse() refuses it before its reader would stop there).
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    Document document;
    // About one value per eight bytes in the documents pads send.
    document.nodes_.reserve(text.size() / 8 + 4);
    DocumentReader reader(text, document);
    if (!reader.read())
        return std::nullopt;
    // Gives back a reservation that proved far too large: 8000 bytes holding one long string
    // reserve 1004 nodes for a single value. Moving nodes is harmless here, as they point at
    // characters and not at each other.
    if (document.nodes_.capacity() > document.nodes_.size() * 2 + 64)
        document.nodes_.shrink_to_fit();
    // Moving the document out leaves the unescaped_ buffer at its address, so strings pointing
    // into it stay good.
    return document;
}

// Valid only on an object inside its document: it reads the neighbouring nodes by address, so a
// copied Node would not do, and on other types count shares its storage with another value.
const Node* Node::find(std::string_view name) const
{
    const Node* found = nullptr;
    const Node* at = this + 1;
    for (std::uint32_t i = 0; i < value_.count; ++i) {
        const Node* value = at + 1;
        // The search goes on after a match, which is how the last of two equal names wins.
        if (at->text() == name)
            found = value;
        // Jumps over everything the value holds, so names inside nested objects are not compared.
        at = value + value->extent();
    }
    return found;
}

std::int64_t toInt(const Node& v)
{
    switch (v.type()) {
    case Node::Type::integer:
        return v.integer();
    case Node::Type::unsignedInteger:
        // The largest int64 is 9223372036854775807; one more fits the unsigned node but would turn
        // negative in the cast.
        if (v.unsignedInteger() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw DecodeError("integer out of range");
        return static_cast<std::int64_t>(v.unsignedInteger());
    case Node::Type::real: {
        const double d = v.real();
        constexpr double kTwo63 = 9223372036854775808.0;
        // Guards the cast, which is undefined for values outside int64, and turns away fractions:
        // 2.0 passes, 2.5 does not.
        if (!std::isfinite(d) || d != std::trunc(d) || d < -kTwo63 || d >= kTwo63)
            throw DecodeError("not an integer");
        return static_cast<std::int64_t>(d);
    }
    default:
        throw DecodeError("expected an integer");
    }
}

// Integers beyond 2^53 may be rounded to the nearest double: 9007199254740993 reads as
// 9007199254740992.
double toDouble(const Node& v)
{
    switch (v.type()) {
    case Node::Type::integer:
        return static_cast<double>(v.integer());
    case Node::Type::unsignedInteger:
        return static_cast<double>(v.unsignedInteger());
    case Node::Type::real:
        return v.real();
    default:
        throw DecodeError("expected a number");
    }
}

bool toBool(const Node& v)
{
    if (v.type() != Node::Type::boolean)
        throw DecodeError("expected a Boolean");
    return v.boolean();
}

// The view points into the parsed text or the document's unescaped buffer, so it is good only
// while both live. toString copies it for callers that keep the string longer.
std::string_view toStringView(const Node& v)
{
    if (!v.is_string())
        throw DecodeError("expected a string");
    return v.text();
}

std::string toString(const Node& v) { return std::string(toStringView(v)); }

const Node& object(const Node& v)
{
    if (!v.is_object())
        throw DecodeError("expected an object");
    return v;
}

const Node* member(const Node& obj, const char* key)
{
    // Must come before find, which takes for granted that it stands on an object.
    object(obj);
    const Node* v = obj.find(key);
    // A member set to null counts as missing. With a name given twice the last one decides, so
    // {"a":1,"a":null} gives none.
    return v && !v->is_null() ? v : nullptr;
}

} // namespace corvane::json
