/*
 * Picks the header title from the control's kind and, for buttons and unknown kinds, from the
 * action's kind and the fields that split it further. Where several such fields are set, the order
 * of the tests decides which one names the category.
 */
#include "toolbox/ControlCategory.h"

namespace corvane {

namespace {

using Kind = PadConfig::ActionKind;

std::string actionCategory(const Boxed<PadConfig::Action>& action)
{
    // A button with no action yet still gets the general button title.
    if (!action)
        return "ボタン";
    switch (action->kind) {
    case Kind::shortcut: return "ホットキー";
    case Kind::hold: return "押している間";
    case Kind::toggle: return "ホットキーの切り替え";
    // An absent quit field compares unequal to true, so the title is that for opening.
    case Kind::openApp: return action->quit == true ? "アプリを閉じる" : "アプリを開く";
    case Kind::openURL:
        // The scheme is matched as the file chooser writes it; an empty address picks a file.
        if (action->url && (action->url->empty() || action->url->rfind("file:", 0) == 0))
            return "ファイル・フォルダを開く";
        return "ウェブサイト";
    case Kind::text: return "定型文";
    case Kind::macro: return "複数の操作を順に";
    case Kind::system:
        // The mouse operation is tested before the percent, so an action holding both is titled as
        // a mouse one.
        if (action->mouse)
            return "マウスの操作";
        if (action->percent)
            return "プリVol";
        return "PC の基本";
    case Kind::obs: return "OBS";
    case Kind::midiCC:
        if (!action->midi)
            return "MIDI CC";
        // The mcu flag goes before the note flag: with both set, the title is the Mackie one.
        if (action->midi->mcu == true)
            return "DAW（Mackie Control）";
        if (action->midi->note == true)
            return "MIDI ノート";
        return "MIDI CC";
    case Kind::unknown: return "ボタン";
    }
    return "ボタン";
}

} // namespace

std::string categoryTitle(const PadConfig::Control& control)
{
    using CK = PadConfig::ControlKind;
    switch (control.kind) {
    case CK::toggle: return "ON/OFF";
    case CK::fader: return "フェーダー";
    case CK::knob: return "ノブ";
    case CK::dial: return "ダイヤル";
    case CK::folder: return "フォルダ";
    case CK::button:
    case CK::unknown: break;
    }
    return actionCategory(control.action);
}

} // namespace corvane
