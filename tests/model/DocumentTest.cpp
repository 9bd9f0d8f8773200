// The flat JSON reader against parse(): the same texts accepted, the same values read.
#include "model/Json.h"
#include "model/JsonWriter.h"

#include <gtest/gtest.h>

#include <string>

using namespace corvane;
using namespace std::string_literals;

namespace {

// The value a Node reads as, as a Json, so the two readers can be compared by their dumps
// (which tell 1 from 1.0 and keep the last of two equal names, as parse() does).
Json toJson(const json::Node& n)
{
    using T = json::Node::Type;
    // Integer, unsignedInteger and real stay separate cases because the dumps are compared as
    // text: 1 read as a real would print as 1.0 and no longer match.
    switch (n.type()) {
    case T::null: return nullptr;
    case T::boolean: return n.boolean();
    case T::integer: return n.integer();
    case T::unsignedInteger: return n.unsignedInteger();
    case T::real: return n.real();
    case T::string: return std::string(n.text());
    case T::array: {
        Json a = Json::array();
        for (const auto& e : n)
            a.push_back(toJson(e));
        return a;
    }
    case T::object: {
        Json o = Json::object();
        // Each name once, looked up as a decoder would.
        const json::Node* name = &n + 1;
        // Nodes are found by position, the first name directly after the object's own node, so n
        // must be the node inside its document and not a copy. size() counts members, so each pass
        // covers one name and its value.
        for (std::size_t i = 0; i < n.size(); ++i) {
            const std::string key(name->text());
            // The value comes from find() and not from the node after the name, so the lookup
            // itself is tested. For {"a":1,"a":2} both passes look up "a" and must get 2; a find()
            // that stopped at the first match would give {"a":1} and differ from parse().
            o[key] = toJson(*n.find(key));
            // The first next() goes from the name to its value, the second past that value, with
            // all it contains, to the following name.
            name = name->next()->next();
        }
        return o;
    }
    }
    // Reached only if type() holds none of the values listed above.
    return nullptr;
}

// nested(2) gives "[[]]".
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(Document, AcceptsWhatParseAcceptsAndReadsTheSameValues)
{
    // Texts with a zero byte need the s suffix, since a string built from a plain literal would
    // end at that byte. The integers sit on both sides of the signed and unsigned 64-bit limits,
    // and the nested arrays on both sides of kMaxDepth. The 200 quotes make 100 empty strings with
    // no commas between them.
    const std::string texts[] = {
        // numbers
        "0", "-0", "7", "-7", "2.5", "-2.5e3", "1E2", "1e-2", "1e+2", "0.0",
        "9223372036854775807", "9223372036854775808", "-9223372036854775808", "-9223372036854775809",
        "18446744073709551615", "18446744073709551616", "1e308", "1e309", "-1e400", "1e-400", "1.5e-400",
        "01", "1.", ".5", "+1", "-", "1e", "1e+", "--1", "0x10", "1.e3", "NaN", "Infinity",
        // literals
        "true", "false", "null", "tru", "nul", "falsey", "True",
        // strings
        R"("")", R"("plain")", R"("q\"b\\s\/")", R"("\b\f\n\r\t")", R"("\u00e9\u3042")", R"("\uD83D\uDE00")",
        R"("\ud83d\ude00")", R"("\uD83D")", R"("\uDE00")", R"("\uD83Dx")", R"("\uD83D\u0041")", R"("\u12")",
        R"("\x41")", R"("\a")", "\"tab\there\"", "\"line\nbreak\"", "\"\x7f\"", R"("\u0000")",
        "\"日本語\"", "\"\xc3\xa9\"", "\"\xff\"", "\"\xc0\x80\"", "\"\xc1\xbf\"", "\"\xe0\x80\xaf\"",
        "\"\xed\xa0\x80\"", "\"\xf4\x90\x80\x80\"", "\"\xf0\x9f\x98\x80\"", "\"\xe3\x81\"", "\"\xe3\x81", "\"open",
        "\"mixed \\n and \xe6\x97\xa5\"",
        // structure
        "[]", "{}", "[1,2,3]", "[1,]", "[,1]", "[1 2]", "{\"a\":1,}", "{\"a\" 1}", "{a:1}", "{\"a\":1,\"a\":2}",
        "{\"a\":{\"b\":[{}]},\"c\":[[],{}]}", " \t\r\n{ \"a\" : [ 1 , { } ] } \n", "{\"a\":1} x", "[1]]", "{\"a\":1}}",
        "", "   ", "[", "{", "\xef\xbb\xbf{}", "\xef\xbb{}", "\xef{}", "{}\xef\xbb\xbf", "{\"a\":1}\0"s,
        "[\"x\0y\"]"s, nested(json::kMaxDepth), nested(json::kMaxDepth + 1), nested(100000),
        "[" + std::string(200, '"') + "]",
    };
    for (const auto& text : texts) {
        // Cut to 80 characters because nested(100000) alone is 200000 long.
        SCOPED_TRACE(text.size() < 80 ? text : text.substr(0, 80));
        const auto expected = json::parse(text);
        const auto document = json::Document::parse(text);
        // Must be an ASSERT: the comparison below dereferences document whenever expected has a
        // value. A mismatch therefore ends the test, and later texts are not tried.
        ASSERT_EQ(document.has_value(), expected.has_value());
        if (expected)
            EXPECT_EQ(toJson(document->root()).dump(), expected->dump());
    }
}

TEST(Document, MembersAndScalarsReadAsFromParsedJson)
{
    const std::string text =
        R"({"n":1,"n":2,"null":null,"s":"x","big":18446744073709551615,"neg":-3,"f":2.0,"h":2.5,"b":true,"list":[1,[2],{"k":3}]})";
    const auto document = json::Document::parse(text);
    ASSERT_TRUE(document);
    const json::Node& root = document->root();
    const Json parsed = *json::parse(text);
    // The last of two equal names, as a parsed Json keeps it; a null member is missing.
    EXPECT_EQ(json::requiredInt(root, "n"), json::requiredInt(parsed, "n"));
    EXPECT_EQ(json::member(root, "null"), nullptr);
    EXPECT_EQ(json::member(root, "absent"), nullptr);
    // A real with a whole value, 2.0, reads as an integer, while 2.5 below must throw.
    EXPECT_EQ(json::optionalInt(root, "f"), 2);
    EXPECT_EQ(json::optionalInt(root, "neg"), -3);
    EXPECT_THROW(json::requiredInt(root, "h"), json::DecodeError);
    // 18446744073709551615 is above the signed 64-bit maximum and has to throw, not wrap to -1.
    EXPECT_THROW(json::requiredInt(root, "big"), json::DecodeError);
    EXPECT_THROW(json::requiredInt(root, "s"), json::DecodeError);
    EXPECT_THROW(json::requiredString(root, "n"), json::DecodeError);
    EXPECT_THROW(json::requiredBool(root, "n"), json::DecodeError);
    // A double cannot hold this value exactly, so the check is that both readers round it alike.
    EXPECT_EQ(json::requiredDouble(root, "big"), json::requiredDouble(parsed, "big"));
    EXPECT_EQ(json::requiredBool(root, "b"), true);
    EXPECT_THROW(json::object(*json::member(root, "list")), json::DecodeError);
    const auto list = json::requiredList<Json>(root, "list", [](const json::Node& n) { return toJson(n); });
    EXPECT_EQ(Json(list).dump(), parsed["list"].dump());
}

// Text written straight from values is what dumpCompact and dumpPretty make of the same values.
TEST(TextWriter, WritesWhatDumpWrites)
{
    const std::string strings[] = {
        "", "plain", "q\"b\\s/", "\b\f\n\r\t", "\x01\x1f\x7f", "日本語 and ascii", "bad \xff byte",
        "\xc0\x80", "cut \xe3\x81", "\xed\xa0\x80", "\xf0\x9f\x98\x80",
    };
    for (const auto& s : strings) {
        SCOPED_TRACE(s);
        std::string compact;
        json::TextWriter<std::string> out(compact, json::TextWriter<std::string>::Style::compact);
        out.string(s);
        // The output is compared only after flush(), as text may still be held in the writer until
        // then.
        out.flush();
        EXPECT_EQ(compact, json::dumpCompact(Json(s)));
    }

    // Nesting, empty and full containers, in both styles.
    const auto write = [](json::Writer& out) {
        // The same calls drive all three writers, with a key before each value in an object and
        // none in an array. The compact result is
        // {"a":[],"b":{},"c":[-1,{"x":false,"y":["z"]},[]],"d":9223372036854775807}.
        out.beginObject();
        out.key("a");
        out.beginArray();
        out.endArray();
        out.key("b");
        out.beginObject();
        out.endObject();
        out.key("c");
        out.beginArray();
        out.integer(-1);
        out.beginObject();
        out.key("x");
        out.boolean(false);
        out.key("y");
        out.beginArray();
        out.string("z");
        out.endArray();
        out.endObject();
        out.beginArray();
        out.endArray();
        out.endArray();
        out.key("d");
        out.integer(9223372036854775807);
        out.endObject();
    };
    json::TreeWriter tree;
    write(tree);
    // Taken once the outermost object is closed; this value is the reference for both text styles.
    const Json value = tree.take();
    std::string compact, pretty;
    json::TextWriter<std::string> c(compact, json::TextWriter<std::string>::Style::compact);
    json::TextWriter<std::string> p(pretty, json::TextWriter<std::string>::Style::pretty);
    write(c);
    write(p);
    c.flush();
    p.flush();
    EXPECT_EQ(compact, json::dumpCompact(value));
    EXPECT_EQ(pretty, json::dumpPretty(value));
}

} // namespace
