/*
 * Translates between stored actions and what the action editor shows. Some picker rows share one
 * action kind and differ only in a field: quit, the address or the mouse operation. kindTag and
 * formOf read those fields, and defaultAction sets them so that a fresh action reads back as the
 * row it came from. The rest handles the system key picker, where a percent and a key exclude each
 * other once a row is applied, and turns typed text into bounded numbers. No state is kept apart
 * from the constant row tables.
 */
#include "toolbox/ActionRules.h"

#include <cmath>

namespace corvane::actionRules {

using Action = PadConfig::Action;
using ActionKind = PadConfig::ActionKind;

const std::vector<KindRow>& kindRows()
{
    static const std::vector<KindRow> rows{
        {"ホットキー", "shortcut"},
        {"ホットキー（長押しの間）", "hold"},
        {"ホットキーの切り替え", "toggle"},
        {"マウスの操作", "mouse"},
        {"ウェブサイト", "openURL"},
        {"ファイル・フォルダを開く", "file"},
        {"アプリを開く", "openApp"},
        {"アプリを閉じる", "quitApp"},
        {"定型文", "text"},
        {"複数の操作を順に", "macro"},
        {"PC の基本（音量・明るさ・再生）", "system"},
        {"OBS", "obs"},
        {"MIDI（CC・ノート）", "midiCC"},
    };
    return rows;
}

namespace {

bool isFileUrl(const std::optional<std::string>& url)
{
    return url && (url->empty() || url->compare(0, 5, "file:") == 0);
}

} // namespace

std::string kindTag(const std::optional<Action>& action)
{
    if (!action)
        return kNoneTag;
    switch (action->kind) {
    case ActionKind::openApp:
        // An action without the quit field counts as opening the app.
        return action->quit.value_or(false) ? "quitApp" : "openApp";
    case ActionKind::openURL:
        return isFileUrl(action->url) ? "file" : "openURL";
    case ActionKind::system:
        // A stored mouse operation decides the row even if a system key is stored beside it.
        return action->mouse ? "mouse" : "system";
    default:
        return rawValue(action->kind);
    }
}

std::optional<Action> defaultAction(std::string_view tag)
{
    Action a;
    if (tag == kNoneTag)
        return std::nullopt;
    if (tag == "quitApp") {
        a.kind = ActionKind::openApp;
        a.quit = true;
    } else if (tag == "file") {
        a.kind = ActionKind::openURL;
        // Must be set to empty rather than left absent, or kindTag would read the action back as
        // "openURL".
        a.url = "";
    } else if (tag == "mouse") {
        a.kind = ActionKind::system;
        a.mouse = PadConfig::MouseOp::leftClick;
    } else if (tag == "openURL") {
        // Tested before the general kind lookup so that the address is filled in. The text isn't
        // empty and doesn't start with "file:", so the action reads back as a web address.
        a.kind = ActionKind::openURL;
        a.url = "https://";
    } else if (auto kind = fromRawValue<ActionKind>(tag)) {
        a.kind = *kind;
        // What the kind's editor shows first is what is stored: a bare action of these kinds
        // would show a choice that does nothing on the pad.
        if (a.kind == ActionKind::system)
            a.system = PadConfig::SystemKey::volumeUp;
        else if (a.kind == ActionKind::obs)
            a.obs = OBSCommand{OBSCommand::Op::toggleRecord, std::nullopt};
        else if (a.kind == ActionKind::midiCC)
            a.midi = PadConfig::MidiCC{1, 1, 127, std::nullopt, std::nullopt};
    } else {
        return std::nullopt;
    }
    return a;
}

const std::vector<SystemKeyRow>& systemKeyRows()
{
    static const std::vector<SystemKeyRow> rows{
        {"音量 +", "volumeUp"},
        {"音量 \u2212", "volumeDown"},
        {"プリVol（指定した音量に瞬時に切り替える）", kPresetVolumeTag},
        {"消音", "mute"},
        {"再生 / 一時停止", "playPause"},
        {"次の曲", "next"},
        {"前の曲", "previous"},
        {"明るく", "brightnessUp"},
        {"暗く", "brightnessDown"},
    };
    return rows;
}

std::string systemKeyTag(const Action& action)
{
    // The percent is looked at first, so an action holding both a percent and a key shows as the
    // preset.
    if (action.percent)
        return kPresetVolumeTag;
    return action.system ? rawValue(*action.system) : std::string("volumeUp");
}

void applySystemKeyTag(Action& action, std::string_view tag, std::optional<double> volume)
{
    if (tag != kPresetVolumeTag) {
        action.system = fromRawValue<PadConfig::SystemKey>(tag);
        // A leftover percent would make systemKeyTag go on showing the preset instead of the
        // chosen key.
        action.percent.reset();
        return;
    }
    action.system.reset();
    // Choosing the preset row again keeps the number the user set. Otherwise a volume of 0.5 gives
    // 50, and a missing one the fallback.
    if (!action.percent)
        action.percent = volume ? percentFromVolume(*volume) : kUnreadableVolumePercent;
}

std::int64_t clampPercent(double value)
{
    // Not-a-number compares false with both bounds below, so without this test it would reach the
    // integer conversion, whose result would be undefined.
    if (std::isnan(value))
        return 0;
    // Clamp before rounding and converting, so no value is out of the integer's range.
    if (value <= 0)
        return 0;
    if (value >= 100)
        return 100;
    // Only values strictly between 0 and 100 get here: 12.5 becomes 13 and 99.6 becomes 100.
    return static_cast<std::int64_t>(std::round(value));
}

std::int64_t percentFromVolume(double volume)
{
    return clampPercent(volume * 100);
}

std::int64_t shownPercent(std::int64_t stored)
{
    // Limits only the returned number: a stored 140 shows as 100 and stays 140 in the action.
    return stored < 0 ? 0 : stored > 100 ? 100 : stored;
}

namespace {

// The text with a typographic minus read as the ASCII one.
QString normalisedNumber(const QString& text)
{
    QString t = text.trimmed();
    // Number parsing may not take the typographic minus. With it replaced, a typed minus five
    // reads as -5, which readPercent clamps to 0 and readWait refuses.
    t.replace(QChar(0x2212), QLatin1Char('-'));
    return t;
}

} // namespace

std::optional<std::int64_t> readPercent(const QString& text, const QLocale& locale)
{
    const QString t = normalisedNumber(text);
    bool ok = false;
    double value = locale.toDouble(t, &ok);
    // The C form is tried only after the locale's reading fails, so text valid in both is read the
    // user's way.
    if (!ok)
        value = QLocale::c().toDouble(t, &ok);
    // Infinity counts as no number here, though clampPercent alone would turn it into 100.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return clampPercent(value);
}

std::optional<std::int64_t> readWait(const QString& text, const QLocale& locale)
{
    const QString t = normalisedNumber(text);
    bool ok = false;
    qlonglong value = locale.toLongLong(t, &ok);
    if (!ok)
        value = QLocale::c().toLongLong(t, &ok);
    // Out-of-range waits are refused, not clamped as percents are: 2147483648 gives none.
    if (!ok || value < 0 || value > kMaxWaitMs)
        return std::nullopt;
    return value;
}

// Uses the same address and mouse tests as kindTag, so the form fits the row shown. The quit and
// percent fields don't affect the form.
Form formOf(const Action& action)
{
    switch (action.kind) {
    case ActionKind::shortcut:
    case ActionKind::hold:
        return Form::keys;
    case ActionKind::toggle:
        return Form::toggle;
    case ActionKind::openApp:
        return Form::app;
    case ActionKind::openURL:
        return isFileUrl(action.url) ? Form::file : Form::web;
    case ActionKind::text:
        return Form::text;
    case ActionKind::macro:
        return Form::macro;
    case ActionKind::system:
        return action.mouse ? Form::mouse : Form::systemKey;
    case ActionKind::obs:
        return Form::obs;
    case ActionKind::midiCC:
        // An action without MIDI data, or with the mcu field absent, gets the plain MIDI form.
        return action.midi && action.midi->mcu.value_or(false) ? Form::mcu : Form::midi;
    case ActionKind::unknown:
        break;
    }
    return Form::unknown;
}

std::string mouseOpLabel(PadConfig::MouseOp op)
{
    using M = PadConfig::MouseOp;
    switch (op) {
    case M::leftClick: return "クリック";
    case M::rightClick: return "右クリック";
    case M::doubleClick: return "ダブルクリック";
    case M::middleClick: return "真ん中のクリック";
    case M::scrollUp: return "上へスクロール";
    case M::scrollDown: return "下へスクロール";
    case M::scrollLeft: return "左へスクロール";
    case M::scrollRight: return "右へスクロール";
    case M::unknown: break;
    }
    return {};
}

} // namespace corvane::actionRules
