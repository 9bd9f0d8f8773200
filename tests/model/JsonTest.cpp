/*
 * Checks the strict JSON reading helpers: which texts parse at all, which values the typed getters
 * accept, and how Base64, nesting depth and dumping behave at their edges. Refusal comes in two
 * forms: parse and base64Decode return an empty result, while toInt and the required and optional
 * getters throw DecodeError. The tests share no state, and nested supplies bracket texts for the
 * depth checks.
 */
#include "model/Json.h"

#include <gtest/gtest.h>

#include <string>

using namespace corvane;

namespace {

struct IntCase {
    const char* text;
    bool ok;
    // Compared only when ok is true; refused rows carry 0 as filler.
    std::int64_t value;
};

TEST(StrictReader, IntegersAreExact)
{
    const IntCase cases[] = {
        {"2", true, 2},
        {"2.0", true, 2},
        {"-7", true, -7},
        {"9223372036854775807", true, INT64_MAX},
        {"-9223372036854775808", true, INT64_MIN},
        {"2.5", false, 0},
        {"9223372036854775808", false, 0},
        {"1e300", false, 0},
        {"true", false, 0},
        {"\"3\"", false, 0},
        {"null", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto v = json::parse(c.text);
        // Each text is valid JSON, even 1e300, so a refusal below must come from toInt and not
        // from the parser.
        ASSERT_TRUE(v);
        if (c.ok)
            EXPECT_EQ(json::toInt(*v), c.value);
        else
            EXPECT_THROW(json::toInt(*v), json::DecodeError);
    }
}

TEST(StrictReader, RangesAndTypes)
{
    auto obj = *json::parse(R"({"a":65535,"b":70000,"c":-1,"d":null,"e":1.5,"f":"x"})");
    EXPECT_EQ(json::requiredUInt16(obj, "a"), 65535);
    EXPECT_THROW(json::requiredUInt16(obj, "b"), json::DecodeError);
    EXPECT_THROW(json::requiredUInt16(obj, "c"), json::DecodeError);
    EXPECT_THROW(json::requiredInt(obj, "d"), json::DecodeError); // null is missing
    // Null and a missing key both read as absent, but a value of the wrong type still throws from
    // an optional getter, as a and e show below.
    EXPECT_FALSE(json::optionalInt(obj, "d"));
    EXPECT_FALSE(json::optionalInt(obj, "missing"));
    EXPECT_DOUBLE_EQ(*json::optionalDouble(obj, "e"), 1.5);
    EXPECT_DOUBLE_EQ(json::requiredDouble(obj, "a"), 65535.0);
    EXPECT_THROW(json::optionalBool(obj, "a"), json::DecodeError);
    EXPECT_THROW(json::optionalString(obj, "e"), json::DecodeError);
    EXPECT_EQ(json::requiredString(obj, "f"), "x");
}

TEST(StrictReader, Base64IsPaddedStandard)
{
    struct Case {
        const char* text;
        bool ok;
        // The explicit length in the three-byte row with \x00 keeps its last byte, at which a
        // plain literal would end.
        std::string bytes;
    } cases[] = {
        {"", true, ""},
        {"QQ==", true, "A"},
        {"QUI=", true, "AB"},
        {"QUJD", true, "ABC"},
        {"/+8A", true, std::string("\xff\xef\x00", 3)},
        {"QUI", false, ""},
        {"QU JD", false, ""},
        {"QUJD\n", false, ""},
        {"@@@@", false, ""},
        {"Q===", false, ""},
        {"QQ==QQ==", false, ""},
        {"QUJD-_==", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto decoded = json::base64Decode(c.text);
        ASSERT_EQ(decoded.has_value(), c.ok);
        if (c.ok) {
            EXPECT_EQ(std::string(decoded->begin(), decoded->end()), c.bytes);
            // Encoding the bytes again must restore the exact text, padding included.
            EXPECT_EQ(json::base64Encode(*decoded), c.text);
        }
    }
}

std::string nested(int levels)
{
    return std::string(levels, '[') + std::string(levels, ']');
}

TEST(StrictReader, DepthLimitIsCheckedBeforeParsing)
{
    EXPECT_TRUE(json::parse(nested(json::kMaxDepth)));
    EXPECT_FALSE(json::parse(nested(json::kMaxDepth + 1)));
    // A hostile line far deeper than any parser recursion would survive.
    EXPECT_FALSE(json::parse(nested(1'000'000)));
    // Brackets inside strings do not count.
    EXPECT_TRUE(json::parse("[\"" + std::string(500, '[') + "\\\"{\"]"));
    // Object, array and inner object make 3; the brackets inside the string add nothing.
    EXPECT_EQ(json::textDepth(R"({"a":[{"b":"]]]"}]})"), 3);
    EXPECT_EQ(json::valueDepth(*json::parse(nested(10))), 10);
    EXPECT_EQ(json::valueDepth(Json(3)), 0);
}

TEST(StrictReader, ParseRefusesMalformedText)
{
    EXPECT_FALSE(json::parse("{"));
    EXPECT_FALSE(json::parse("{\"a\":1} trailing"));
    EXPECT_FALSE(json::parse("\"\xff\""));
    EXPECT_TRUE(json::parse(" {\"a\": [1, 2]} "));
    // A raw NUL is never JSON; the parser alone would stop there and take what came before.
    using namespace std::string_literals;
    // The s suffix keeps the full length past the NUL; a const char* would end there and hide the
    // case.
    EXPECT_FALSE(json::parse("{\"a\":1}\0GET / HTTP/1.1"s));
    EXPECT_FALSE(json::parse("{\"a\":\"x\0y\"}"s));
    EXPECT_TRUE(json::parse("{\"a\":\"x\\u0000y\"}"));
}

TEST(StrictReader, DumpReplacesInvalidUtf8InsteadOfThrowing)
{
    Json j = {{"name", std::string("ab\xff")}};
    // The bad byte becomes U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_EQ(json::dumpCompact(j), "{\"name\":\"ab\xEF\xBF\xBD\"}");
}

} // namespace
