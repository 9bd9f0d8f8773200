/*
 * Tests the pad configuration records through decoding, encoding, comparison and lookup. Most
 * cases start from kFull, either as it stands or with one piece of its text replaced, so an edit
 * to that document can break tests far from it. The helper decodeBoth sends a text through the
 * Document reader and the Json reader and fails the test if they disagree, while decodeText uses
 * the Json reader alone and throws. The remaining tests build small records by hand to pin down
 * lookup order, placement spans, raw enumeration names and fresh ids.
 */
#include "model/JsonWriter.h"
#include "model/PadConfig.h"

#include <gtest/gtest.h>

#include <regex>

using namespace corvane;
using C = PadConfig;

namespace {

// A document that sets every field of every record at least once.
const char* kFull = R"({
  "schemaVersion": 1, "revision": 42, "autoSwitch": true, "defaultProfileId": "P1",
  "profiles": [{
    "id": "P1", "name": "配信", "icon": {"kind": "symbol", "value": "video"}, "color": "#FF0000",
    "apps": ["com.obsproject.Studio", "firefox"],
    "pages": [{
      "id": "G1", "name": "1",
      "controls": [
        {"id": "B1", "kind": "button", "title": "Copy", "color": "#00FF00",
         "icon": {"kind": "image", "value": "image", "image": "iVBORw0KGgo="},
         "action": {"kind": "shortcut", "keys": {"keyCode": 8, "modifiers": ["command"]}},
         "statusKey": "obs.recording", "libraryRef": "lib:firefox/copy"},
        {"id": "T1", "kind": "toggle", "title": "Mic",
         "action": {"kind": "toggle", "keys": {"keyCode": 0, "modifiers": ["control", "shift"]},
                    "keys2": {"keyCode": 11, "modifiers": []}},
         "offAction": {"kind": "obs", "obs": {"op": "setScene", "target": "Main"}}},
        {"id": "F1", "kind": "fader", "title": "Vol", "style": "fader.console-grey",
         "target": {"kind": "obsInputVolume", "input": "Mic/Aux"},
         "decrease": {"kind": "system", "system": "volumeDown"},
         "increase": {"kind": "system", "system": "volumeUp", "percent": 40}},
        {"id": "K1", "kind": "knob", "title": "CC",
         "target": {"kind": "midiCC", "midi": {"channel": 2, "controller": 7, "value": 64, "note": false, "mcu": false}}},
        {"id": "D1", "kind": "dial", "title": "", "target": {"kind": "scroll", "input": "horizontal"},
         "action": {"kind": "system", "mouse": "doubleClick"}},
        {"id": "M1", "kind": "button", "title": "Macro",
         "action": {"kind": "macro", "steps": [
            {"action": {"kind": "text", "text": "こんにちは"}, "delayMs": 200},
            {"action": {"kind": "openURL", "url": "https://example.org/"}},
            {"action": {"kind": "openApp", "app": {"bundleId": "org.gnome.Nautilus", "name": "Files"}, "quit": true}},
            {"action": {"kind": "midiCC", "midi": {"channel": 1, "controller": 94, "note": true, "mcu": true}}},
            {"action": {"kind": "hold", "keys": {"keyCode": 49, "modifiers": ["option"]}}}
         ]}},
        {"id": "FO", "kind": "folder", "title": "More", "icon": {"kind": "text", "value": "…"},
         "children": [
           {"id": "FO2", "kind": "folder", "title": "Deeper", "children": [
             {"id": "FO3", "kind": "folder", "title": "Deepest", "children": [
               {"id": "X", "kind": "button", "title": "found", "icon": {"kind": "app", "value": "firefox"}}
             ]}
           ]}
         ]}
      ],
      "layouts": [
        {"device": "phonePortrait", "columns": 3, "rows": 5,
         "placements": [{"controlId": "B1", "x": 0, "y": 0}, {"controlId": "F1", "x": 1, "y": 0, "w": 1, "h": 2}]},
        {"device": "padLandscape", "columns": 6, "rows": 3, "placements": []}
      ]
    }]
  }]
})";

// Turns a parse failure into the DecodeError that decode itself throws, so a caller sees one kind
// of failure whether the text or a field is bad.
PadConfig decodeText(const std::string& text)
{
    auto v = json::parse(text);
    if (!v)
        throw json::DecodeError("not JSON");
    return PadConfig::decode(*v);
}

// Read both ways, from a Document and from a parsed Json: the two must agree on every text.
std::optional<PadConfig> decodeBoth(const std::string& text)
{
    auto fromDocument = json::decodeText<PadConfig>(text);
    std::optional<PadConfig> fromJson;
    if (auto value = json::parse(text)) {
        // A refusal leaves fromJson empty, the same outcome as a text that does not parse, so only
        // acceptance and the resulting value are compared, not the reason.
        try {
            fromJson = PadConfig::decode(*value);
        } catch (const json::DecodeError&) {
        }
    }
    EXPECT_EQ(fromDocument.has_value(), fromJson.has_value());
    // If just one reader accepted, the check above has already recorded the failure, and there is
    // no pair to compare.
    if (fromDocument && fromJson)
        EXPECT_EQ(*fromDocument, *fromJson);
    // Callers get the Document reading, so what they assert about the result holds for the Json
    // reading only through the comparison above.
    return fromDocument;
}

bool decodes(const std::string& text)
{
    return decodeBoth(text).has_value();
}

TEST(PadConfig, FullDocumentRoundTrips)
{
    PadConfig doc = decodeText(kFull);
    EXPECT_EQ(doc.revision, 42);
    // Counts the page's direct controls only: B1, T1, F1, K1, D1, M1 and FO. The three controls
    // nested inside FO are not included.
    EXPECT_EQ(doc.profiles.at(0).pages.at(0).controls.size(), 7u);
    const auto* b1 = doc.findControl("B1");
    // Stops the test here if the control, its icon or its image is absent, because the next lines
    // dereference all three.
    ASSERT_TRUE(b1 && b1->icon && b1->icon->image);
    // Twelve Base64 characters with one = stand for 4 * 3 - 1 = 8 bytes, the PNG signature, whose
    // second byte is P.
    EXPECT_EQ(b1->icon->image->size(), 8u);
    EXPECT_EQ((*b1->icon->image)[1], 'P');

    Json written = doc.encode();
    PadConfig again = PadConfig::decode(written);
    EXPECT_EQ(again, doc);
    // Equal records alone would not show a field that both decode and encode drop; comparing the
    // written value with the parsed input below does.
    EXPECT_EQ(again.encode(), written);
    // The writer follows the input field for field (the input has no undeclared keys or nulls).
    EXPECT_EQ(written, *json::parse(kFull));
    // Absent optional fields are left out rather than written as null.
    EXPECT_EQ(json::dumpCompact(written).find("null"), std::string::npos);
}

// The text written straight from the records is what the Json value of the same records dumps
// as, for the file (pretty) and for pads (compact), escapes and empty lists included.
TEST(PadConfig, TextWrittenFromTheRecordsIsTheJsonDump)
{
    PadConfig doc = *decodeBoth(kFull);
    // The name mixes a tab, a quote, a backslash, a control character and non-ASCII text, so both
    // writers must escape alike. The space after \x01 ends the hex escape.
    doc.profiles[0].name = "tab\tquote\" back\\ \x01 日本";
    doc.profiles[0].apps.clear();
    // Adds a profile whose lists are empty apart from one bare page, which covers records that
    // hold little beyond an id.
    doc.profiles.emplace_back("P2").pages.emplace_back("G2");
    const Json value = doc.encode();
    EXPECT_EQ(json::compactText(doc), json::dumpCompact(value));
    EXPECT_EQ(json::prettyText(doc), json::dumpPretty(value));
    EXPECT_EQ(decodeBoth(json::compactText(doc)), doc);
}

TEST(PadConfig, EqualityNoticesEveryLevel)
{
    PadConfig a = decodeText(kFull);
    PadConfig b = a;
    EXPECT_EQ(a, b);
    // Index 5 is M1, whose first step has delayMs 200 in kFull, so a change of 1 deep inside a
    // macro has to make the documents unequal.
    b.profiles[0].pages[0].controls[5].action->steps->at(0).delayMs = 201;
    EXPECT_NE(a, b);
    b = a;
    // findControl returns a pointer into b itself, so this edits the document in place, three
    // folders down.
    b.findControl("X")->title = "other";
    EXPECT_NE(a, b);
    b = a;
    // Flips the lowest bit of the last image byte, leaving its length the same, so equality has to
    // compare the bytes.
    b.findControl("B1")->icon->image->back() ^= 1;
    EXPECT_NE(a, b);
    // At this point b differs from a only in the image of B1, so the B1 controls differ while the
    // T1 actions still match.
    EXPECT_TRUE(a.findControl("B1")->equals(*b.findControl("B1")) == false);
    EXPECT_TRUE(a.findControl("T1")->action->equals(*b.findControl("T1")->action));
}

TEST(PadConfig, LenientAndStrictEnumerations)
{
    // Each row swaps the first occurrence of one piece of kFull for another. An unknown word for a
    // kind, system key, mouse operation or device is accepted, but an unknown modifier or OBS
    // operation refuses the whole document, and so does a kind that is not a string.
    struct Case {
        const char* what;
        std::string from;
        std::string to;
        bool ok;
    } cases[] = {
        {"unknown control kind", R"("kind": "button", "title": "Copy")", R"("kind": "wave", "title": "Copy")", true},
        {"control kind number", R"("kind": "button", "title": "Copy")", R"("kind": 3, "title": "Copy")", false},
        {"unknown system key", R"("system": "volumeDown")", R"("system": "eject")", true},
        {"unknown mouse op", R"("mouse": "doubleClick")", R"("mouse": "tripleClick")", true},
        {"unknown target kind", R"("kind": "scroll", "input")", R"("kind": "lasers", "input")", true},
        {"unknown icon kind", R"("kind": "symbol", "value": "video")", R"("kind": "emoji", "value": "video")", true},
        {"unknown action kind", R"("kind": "openURL")", R"("kind": "teleport")", true},
        {"unknown device", R"("device": "padLandscape")", R"("device": "watch")", true},
        {"unknown modifier", R"(["command"])", R"(["hyper"])", false},
        {"modifier wrong case", R"(["command"])", R"(["Command"])", false},
        {"unknown OBS op", R"("op": "setScene")", R"("op": "explode")", false},
        {"OBS op missing", R"("op": "setScene", )", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = kFull;
        auto at = text.find(c.from);
        // Without this check, a row whose text no longer occurs in kFull would have nothing to
        // replace.
        ASSERT_NE(at, std::string::npos);
        text.replace(at, c.from.size(), c.to);
        auto doc = decodeBoth(text);
        ASSERT_EQ(doc.has_value(), c.ok);
    }

    std::string text = kFull;
    // 33 is the length of the searched text, so exactly that piece is replaced; the two have to
    // change together.
    text.replace(text.find(R"("kind": "button", "title": "Copy")"), 33, R"("kind": "wave", "title": "Copy")");
    PadConfig doc = decodeText(text);
    EXPECT_EQ(doc.findControl("B1")->kind, C::ControlKind::unknown);
    // The original word wave is not kept: after a read and a write the control's kind is the word
    // unknown.
    EXPECT_EQ(doc.findControl("B1")->encode()["kind"], "unknown");
}

TEST(PadConfig, RequiredAndOptionalFields)
{
    // A document with every required field and no optional one; defaultProfileId is absent, yet it
    // decodes.
    const std::string base =
        R"({"schemaVersion":1,"revision":0,"autoSwitch":false,"profiles":[{"id":"P","name":"n","apps":[],"pages":[]}]})";
    EXPECT_TRUE(decodes(base));
    // Each key is tried twice, first removed and then put back as null, since a required field
    // must refuse both.
    for (const char* key : {"schemaVersion", "revision", "autoSwitch", "profiles"}) {
        Json j = *json::parse(base);
        j.erase(key);
        EXPECT_THROW(PadConfig::decode(j), json::DecodeError) << key;
        j[key] = nullptr;
        EXPECT_THROW(PadConfig::decode(j), json::DecodeError) << key << " null";
    }
    // The list of apps is required even though it may be empty, as base shows.
    Json j = *json::parse(base);
    j["profiles"][0].erase("apps");
    EXPECT_THROW(PadConfig::decode(j), json::DecodeError) << "profile without apps";

    j = *json::parse(base);
    // A null optional field reads as absent, and undeclared keys are ignored at the top level and
    // inside a profile. None of the three appears when the document is written again.
    j["defaultProfileId"] = nullptr;
    j["unheardOf"] = {{"x", 1}};
    j["profiles"][0]["extra"] = true;
    PadConfig doc = PadConfig::decode(j);
    EXPECT_FALSE(doc.defaultProfileId);
    Json written = doc.encode();
    EXPECT_FALSE(written.contains("defaultProfileId"));
    EXPECT_FALSE(written.contains("unheardOf"));
    EXPECT_FALSE(written["profiles"][0].contains("extra"));

    // A key stroke needs its modifiers list, even when empty.
    EXPECT_NO_THROW(C::KeyStroke::decode(*json::parse(R"({"keyCode":1,"modifiers":[]})")));
    EXPECT_THROW(C::KeyStroke::decode(*json::parse(R"({"keyCode":1})")), json::DecodeError);
    // A control needs id, kind and title; an action its kind.
    EXPECT_THROW(C::Control::decode(*json::parse(R"({"id":"a","kind":"button"})")), json::DecodeError);
    EXPECT_THROW(C::Action::decode(*json::parse(R"({"text":"x"})")), json::DecodeError);
    // A channel alone is not enough. The value may be missing, though: the fourth macro step in
    // kFull has none and decodes.
    EXPECT_THROW(C::MidiCC::decode(*json::parse(R"({"channel":1})")), json::DecodeError);
    // Here y is missing; w and h may be left out, as the placement of B1 in kFull shows.
    EXPECT_THROW(C::Placement::decode(*json::parse(R"({"controlId":"a","x":0})")), json::DecodeError);
}

TEST(PadConfig, NumbersAndBytes)
{
    // Each row changes one number, Boolean or image in kFull. Whole values such as 2.0 count as
    // integers, but 2.5 does not, nor does 9223372036854775808, one past the largest 64-bit value.
    // A key code has to fit in 16 bits, so 65535 passes while 70000 and -1 fail.
    struct Case {
        const char* what;
        std::string from;
        std::string to;
        bool ok;
    } cases[] = {
        {"revision 2.5", R"("revision": 42)", R"("revision": 2.5)", false},
        {"revision 2.0", R"("revision": 42)", R"("revision": 2.0)", true},
        {"revision too big", R"("revision": 42)", R"("revision": 9223372036854775808)", false},
        {"revision Boolean", R"("revision": 42)", R"("revision": true)", false},
        {"revision text", R"("revision": 42)", R"("revision": "42")", false},
        {"keyCode 65535", R"("keyCode": 8)", R"("keyCode": 65535)", true},
        {"keyCode 70000", R"("keyCode": 8)", R"("keyCode": 70000)", false},
        {"keyCode -1", R"("keyCode": 8)", R"("keyCode": -1)", false},
        {"image unpadded", R"("iVBORw0KGgo=")", R"("iVBORw0KGgo")", false},
        {"image blank", R"("iVBORw0KGgo=")", R"("iVBO Rw0KGgo=")", false},
        {"image alphabet", R"("iVBORw0KGgo=")", R"("iVBORw0KGg@=")", false},
        {"autoSwitch number", R"("autoSwitch": true)", R"("autoSwitch": 1)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = kFull;
        auto at = text.find(c.from);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, c.from.size(), c.to);
        // Each text goes through both readers, so a row also fails if only one of them applies the
        // rule.
        EXPECT_EQ(decodes(text), c.ok);
    }
}

TEST(PadConfig, PlacementSpanRule)
{
    // The span is what spanW reports, and writesW tells whether w appears on writing. A missing w,
    // 0 and -3 all give a span of 1, while 2 gives 2.
    struct Case {
        const char* json;
        std::int64_t spanW;
        bool writesW;
    } cases[] = {
        {R"({"controlId":"a","x":0,"y":0})", 1, false},
        {R"({"controlId":"a","x":0,"y":0,"w":1})", 1, true},
        {R"({"controlId":"a","x":0,"y":0,"w":0})", 1, true},
        {R"({"controlId":"a","x":0,"y":0,"w":-3})", 1, true},
        {R"({"controlId":"a","x":0,"y":0,"w":2,"h":3})", 2, true},
    };
    for (const auto& c : cases) {
        auto p = C::Placement::decode(*json::parse(c.json));
        EXPECT_EQ(p.spanW(), c.spanW) << c.json;
        EXPECT_EQ(p.encode().contains("w"), c.writesW) << c.json;
        // The stored value is written back unchanged: -3 stays -3 in the text although its span is
        // 1. Storing the clamped span would break this.
        EXPECT_EQ(p.encode(), *json::parse(c.json));
    }
}

TEST(PadConfig, TooDeepDocumentFailsCleanly)
{
    // Folders in folders, deeper than the limit: refused, no crash.
    auto folders = [](int n) {
        // Builds n folders, each the only child of the one before. The opening halves collect in
        // open and the matching ends in close, so folders(2) has two openings followed by two
        // closings.
        std::string open, close;
        for (int i = 0; i < n; ++i) {
            open += R"({"id":"f)" + std::to_string(i) + R"(","kind":"folder","title":"","children":[)";
            close += "]}";
        }
        return R"({"schemaVersion":1,"revision":0,"autoSwitch":false,"profiles":[{"id":"P","name":"n","apps":[],)"
               R"("pages":[{"id":"G","name":"g","layouts":[],"controls":[)" +
               open + close + "]}]}]}";
    };
    // Document, profiles, profile, pages, page, controls: 6 levels before the first folder;
    // each folder adds two.
    EXPECT_TRUE(decodes(folders(29)));
    // 29 folders reach 6 + 29 * 2 = 64 levels and pass; one more makes 66 and is refused.
    EXPECT_FALSE(decodes(folders(30)));
    EXPECT_FALSE(decodes(folders(200000)));
    // A deep value handed over already parsed is refused as well.
    Json deep = Json::array();
    // Starting from one empty array, 100 wraps give 101 levels.
    for (int i = 0; i < 100; ++i)
        deep = Json::array({deep});
    // The document begins with a single folder and would decode; the nested array is then pushed
    // into that folder's children. No text is parsed after that, so decode has to notice the depth
    // itself.
    Json doc = *json::parse(folders(1));
    doc["profiles"][0]["pages"][0]["controls"][0]["children"].push_back(deep);
    EXPECT_THROW(PadConfig::decode(doc), json::DecodeError);
}

TEST(PadConfig, FindControlTakesFirstInDocumentOrder)
{
    PadConfig doc = decodeText(kFull);
    ASSERT_TRUE(doc.findControl("X"));
    EXPECT_EQ(doc.findControl("X")->title, "found");
    EXPECT_FALSE(doc.findControl("nope"));
    // The free function searches a plain list of controls and finds nothing in an empty one; the
    // method on PadConfig covers all profiles.
    EXPECT_FALSE(findControl(std::vector<C::Control>{}, "X"));

    auto button = [](std::string id, std::string title) {
        C::Control c(std::move(id));
        c.title = std::move(title);
        return c;
    };
    // A folder's descendant wins over the folder's later sibling.
    C::Control folder("F");
    folder.kind = C::ControlKind::folder;
    folder.children = std::vector{button("dup", "child")};
    // The list holds a copy of folder, so its children have to be set before this line.
    std::vector<C::Control> list{folder, button("dup", "sibling")};
    EXPECT_EQ(findControl(list, "dup")->title, "child");

    // The earlier profile, then page, then position wins.
    C::Page first("G1"), second("G2");
    first.controls = {button("a", "first-page"), button("a", "first-page-later")};
    second.controls = {button("a", "second-page")};
    C::Profile p1("P1"), p2("P2");
    // Pages are copied into the profiles, so their controls are filled in first.
    p1.pages = {first, second};
    p2.pages = {second};
    PadConfig d;
    // With p2 in front, the match comes from its only page, second. Swapping the profiles below
    // makes the first control of p1's first page win, ahead of the duplicate on the same page.
    d.profiles = {p2, p1};
    EXPECT_EQ(d.findControl("a")->title, "second-page");
    d.profiles = {p1, p2};
    EXPECT_EQ(d.findControl("a")->title, "first-page");
}

TEST(PadConfig, PageLayoutLookup)
{
    C::Page page("G");
    C::Layout a{C::DeviceClass::padPortrait, 4, 5, {}};
    // A second layout for the same device: the lookup returns the earlier one, with 4 columns
    // rather than 2.
    C::Layout b{C::DeviceClass::padPortrait, 2, 2, {}};
    C::Layout u{C::DeviceClass::unknown, 1, 1, {}};
    page.layouts = {a, b, u};
    ASSERT_TRUE(page.layout(C::DeviceClass::padPortrait));
    EXPECT_EQ(page.layout(C::DeviceClass::padPortrait)->columns, 4);
    // The unknown device is looked up like any other value and is not treated as a missing layout.
    EXPECT_EQ(page.layout(C::DeviceClass::unknown)->columns, 1);
    EXPECT_FALSE(page.layout(C::DeviceClass::phoneLandscape));
}

TEST(PadConfig, RawValuesAndCases)
{
    EXPECT_EQ(fromRawValue<C::ActionKind>("shortcut"), C::ActionKind::shortcut);
    // The word unknown is a raw value like the others, while an unrecognised word such as
    // Shortcut, with its capital, gives an empty result. Falling back to unknown is therefore not
    // done here.
    EXPECT_EQ(fromRawValue<C::ActionKind>("unknown"), C::ActionKind::unknown);
    EXPECT_FALSE(fromRawValue<C::ActionKind>("Shortcut"));
    EXPECT_FALSE(fromRawValue<C::ActionKind>(""));
    EXPECT_EQ(fromRawValue<C::SystemKey>("brightnessDown"), C::SystemKey::brightnessDown);
    EXPECT_EQ(fromRawValue<C::ValueTarget::Kind>("mcuFader"), C::ValueTarget::Kind::mcuFader);
    EXPECT_EQ(rawValue(C::MouseOp::scrollRight), "scrollRight");
    EXPECT_EQ(rawValue(C::Icon::Kind::unknown), "unknown");

    auto kinds = allCases<C::ControlKind>();
    // The counts include unknown, which comes last for ControlKind. Adding a case to any of these
    // enumerations means updating its number.
    ASSERT_EQ(kinds.size(), 7u);
    EXPECT_EQ(kinds.front(), C::ControlKind::button);
    EXPECT_EQ(kinds.back(), C::ControlKind::unknown);
    EXPECT_EQ(allCases<C::ActionKind>().size(), 11u);
    EXPECT_EQ(allCases<C::DeviceClass>().size(), 5u);
    EXPECT_EQ(allCases<C::SystemKey>().size(), 9u);
    EXPECT_EQ(allCases<C::MouseOp>().size(), 9u);
    EXPECT_EQ(allCases<C::Icon::Kind>().size(), 5u);
    EXPECT_EQ(allCases<C::ValueTarget::Kind>().size(), 7u);
    EXPECT_EQ(allCases<OBSCommand::Op>().size(), 9u);
    // Walks through every operation, so one added later is expected to need no target unless it is
    // named here.
    for (auto op : allCases<OBSCommand::Op>())
        EXPECT_EQ(OBSCommand::needsTarget(op), op == OBSCommand::Op::setScene || op == OBSCommand::Op::toggleMute);
}

TEST(PadConfig, KeyStrokeEqualityFollowsModifierOrder)
{
    C::KeyStroke a{8, {PadModifier::command, PadModifier::shift}};
    C::KeyStroke b{8, {PadModifier::shift, PadModifier::command}};
    C::KeyStroke c{8, {PadModifier::command, PadModifier::shift}};
    // The modifiers are compared as a list, so the same two in another order make a different key
    // stroke.
    EXPECT_NE(a, b);
    EXPECT_EQ(a, c);
    // Equal key strokes have to hash equally for hashed containers to work. Nothing is claimed
    // about a and b, since unequal values may share a hash.
    EXPECT_EQ(std::hash<C::KeyStroke>()(a), std::hash<C::KeyStroke>()(c));
}

TEST(PadConfig, FreshIdsAreUpperCaseUuids)
{
    const std::regex uuid("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    // Default construction gives each record its own id, whereas the constructors used elsewhere
    // take one.
    C::Control a, b;
    C::Page page;
    C::Profile profile;
    EXPECT_TRUE(std::regex_match(a.id, uuid)) << a.id;
    EXPECT_TRUE(std::regex_match(page.id, uuid)) << page.id;
    EXPECT_TRUE(std::regex_match(profile.id, uuid)) << profile.id;
    EXPECT_NE(a.id, b.id);
    EXPECT_TRUE(profile.apps.empty());
    EXPECT_TRUE(profile.pages.empty());
    EXPECT_FALSE(a.action);
}

} // namespace
