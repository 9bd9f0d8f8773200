#include "model/PadStyle.h"

#include <gtest/gtest.h>

#include <set>

using namespace corvane;
using Kind = PadConfig::ControlKind;

namespace {

TEST(PadStyle, Catalogue)
{
    ASSERT_EQ(PadStyle::knobs().size(), 12u);
    ASSERT_EQ(PadStyle::faders().size(), 4u);
    ASSERT_EQ(PadStyle::all().size(), 16u);
    EXPECT_EQ(PadStyle::all().front(), (PadStyle{"knob.amp-black-gold", Kind::knob, "アンプ風 黒×金", 327.1}));
    EXPECT_EQ(PadStyle::all()[4], (PadStyle{"knob.console-grey-silver", Kind::knob, "コンソール風 灰×銀ローレット", 327.9}));
    EXPECT_EQ(PadStyle::all()[7].rotorSize, 220.2);
    EXPECT_EQ(PadStyle::all()[11].id, "knob.flat-orange-arc");
    EXPECT_EQ(PadStyle::all()[12], PadStyle::faders().front());
    EXPECT_EQ(PadStyle::all().back(), (PadStyle{"fader.vintage-cream", Kind::fader, "ビンテージ クリーム", 327.0}));
    std::set<std::string> ids;
    for (const auto& s : PadStyle::all()) {
        EXPECT_TRUE(ids.insert(s.id).second) << s.id;
        EXPECT_EQ(s.id.rfind(s.kind == Kind::knob ? "knob." : "fader.", 0), 0u) << s.id;
    }
}

TEST(PadStyle, LookupAndOffers)
{
    EXPECT_EQ(PadStyle::style(std::string("fader.dj-black")), PadStyle::faders()[1]);
    EXPECT_FALSE(PadStyle::style(std::string("fader.DJ-black")));
    EXPECT_FALSE(PadStyle::style(std::string("knob.missing")));
    EXPECT_FALSE(PadStyle::style(std::nullopt));

    EXPECT_EQ(&PadStyle::styles(Kind::dial), &PadStyle::knobs());
    EXPECT_EQ(&PadStyle::styles(Kind::knob), &PadStyle::knobs());
    EXPECT_EQ(&PadStyle::styles(Kind::fader), &PadStyle::faders());
    for (auto k : {Kind::button, Kind::toggle, Kind::folder, Kind::unknown}) {
        EXPECT_TRUE(PadStyle::styles(k).empty());
        EXPECT_FALSE(PadStyle::defaultStyle(k));
    }
    EXPECT_EQ(PadStyle::defaultStyle(Kind::knob)->id, "knob.comp-knurled-black");
    EXPECT_EQ(PadStyle::defaultStyle(Kind::dial)->id, "knob.comp-knurled-black");
    EXPECT_EQ(PadStyle::defaultStyle(Kind::fader)->id, "fader.console-grey");
}

TEST(PadStyle, ResolvedFallsBackToTheKindsDefault)
{
    struct Case {
        Kind kind;
        std::optional<std::string> style;
        std::optional<std::string> resolved;
    };
    const Case cases[] = {
        {Kind::dial, "knob.synth-red-cap", "knob.synth-red-cap"},
        {Kind::dial, "fader.flat-orange", "knob.comp-knurled-black"},
        {Kind::dial, std::nullopt, "knob.comp-knurled-black"},
        {Kind::knob, "knob.nonexistent", "knob.comp-knurled-black"},
        {Kind::fader, "knob.amp-black-gold", "fader.console-grey"},
        {Kind::fader, "fader.vintage-cream", "fader.vintage-cream"},
        {Kind::toggle, "knob.amp-black-gold", std::nullopt},
        {Kind::button, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        PadConfig::Control control("C");
        control.kind = c.kind;
        control.style = c.style;
        auto got = PadStyle::resolved(control);
        EXPECT_EQ(got ? std::optional(got->id) : std::nullopt, c.resolved)
            << rawValue(c.kind) << " " << c.style.value_or("-");
    }
}

} // namespace
