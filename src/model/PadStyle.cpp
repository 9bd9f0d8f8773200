#include "model/PadStyle.h"

#include <algorithm>

namespace corvane {

namespace {
using Kind = PadConfig::ControlKind;

const char* const kDefaultKnob = "knob.comp-knurled-black";
const char* const kDefaultFader = "fader.console-grey";
} // namespace

const std::vector<PadStyle>& PadStyle::knobs()
{
    static const std::vector<PadStyle> rows{
        {"knob.amp-black-gold", Kind::knob, "アンプ風 黒×金", 327.1},
        {"knob.console-blue", Kind::knob, "コンソール風 青", 327.5},
        {"knob.console-red-wing", Kind::knob, "コンソール風 赤ウイング", 408.1},
        {"knob.console-blue-wing", Kind::knob, "コンソール風 青ウイング", 349.2},
        {"knob.console-grey-silver", Kind::knob, "コンソール風 灰×銀ローレット", 327.9},
        {"knob.comp-knurled-black", Kind::knob, "コンプ風 黒ローレット", 327.1},
        {"knob.opto-big-black", Kind::knob, "オプト風 大型黒", 327.1},
        {"knob.pedal-ribbed-black", Kind::knob, "ペダル風 黒ギザ", 220.2},
        {"knob.chicken-head-cream", Kind::knob, "チキンヘッド クリーム", 322.8},
        {"knob.aluminum-orange", Kind::knob, "アルミ オレンジ線", 328.6},
        {"knob.synth-red-cap", Kind::knob, "シンセ風 赤キャップ", 327.5},
        {"knob.flat-orange-arc", Kind::knob, "フラット オレンジ", 327.1},
    };
    return rows;
}

const std::vector<PadStyle>& PadStyle::faders()
{
    static const std::vector<PadStyle> rows{
        {"fader.console-grey", Kind::fader, "コンソール 灰", 327.0},
        {"fader.dj-black", Kind::fader, "DJ 黒", 327.0},
        {"fader.flat-orange", Kind::fader, "フラット オレンジ", 327.0},
        {"fader.vintage-cream", Kind::fader, "ビンテージ クリーム", 327.0},
    };
    return rows;
}

const std::vector<PadStyle>& PadStyle::all()
{
    static const std::vector<PadStyle> rows = [] {
        std::vector<PadStyle> out = knobs();
        out.insert(out.end(), faders().begin(), faders().end());
        return out;
    }();
    return rows;
}

const std::vector<PadStyle>& PadStyle::styles(PadConfig::ControlKind kind)
{
    static const std::vector<PadStyle> none;
    switch (kind) {
    case Kind::fader: return faders();
    case Kind::knob:
    case Kind::dial: return knobs();
    default: return none;
    }
}

std::optional<PadStyle> PadStyle::style(const std::optional<std::string>& id)
{
    if (!id)
        return std::nullopt;
    for (const auto& s : all())
        if (s.id == *id)
            return s;
    return std::nullopt;
}

std::optional<PadStyle> PadStyle::defaultStyle(PadConfig::ControlKind kind)
{
    const char* id = nullptr;
    switch (kind) {
    case Kind::fader: id = kDefaultFader; break;
    case Kind::knob:
    case Kind::dial: id = kDefaultKnob; break;
    default: return std::nullopt;
    }
    for (const auto& s : styles(kind))
        if (s.id == id)
            return s;
    return std::nullopt;
}

std::optional<PadStyle> PadStyle::resolved(const PadConfig::Control& control)
{
    if (auto own = style(control.style)) {
        const auto& offered = styles(control.kind);
        if (std::find(offered.begin(), offered.end(), *own) != offered.end())
            return own;
    }
    return defaultStyle(control.kind);
}

} // namespace corvane
