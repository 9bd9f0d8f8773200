#pragma once
// The rules behind the action editor, without widgets: which row of the kind picker an action
// reads as, the fresh action a row stands for, the key picker of the Mac basics and the numbers
// the user types (percent, waits).

#include "model/PadConfig.h"

#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::actionRules {

// One row of the kind picker "動作": its label and the tag it carries.
struct KindRow {
    std::string label;
    std::string tag;
};

inline const std::string kNoneLabel = "なし";
inline const std::string kNoneTag = "none";
inline const std::string kUnknownTag = "unknown";

// The thirteen kinds the user sees, in picker order ("なし" is not among them).
const std::vector<KindRow>& kindRows();

// The picker's row for an action; "none" for no action, "unknown" for a kind this version does
// not know (no row).
std::string kindTag(const std::optional<PadConfig::Action>& action);
// The fresh action a row stands for, holding what its editor first shows (the first key of the
// Mac basics, the first OBS operation, MIDI channel 1, controller 1, value 127); none for "none"
// and for a tag that is no kind.
std::optional<PadConfig::Action> defaultAction(std::string_view tag);

// One row of the key picker "キー" of the Mac basics.
struct SystemKeyRow {
    std::string label;
    std::string tag;
};
inline const std::string kPresetVolumeTag = "preVol";
const std::vector<SystemKeyRow>& systemKeyRows();

// "preVol" for a volume preset, else the key's case name ("volumeUp" while none is stored).
std::string systemKeyTag(const PadConfig::Action& action);
// A key row chosen: the key (and no preset), or a preset of the current volume (30 % when it
// cannot be read) that keeps a preset already there. Other fields stay.
void applySystemKeyTag(PadConfig::Action& action, std::string_view tag, std::optional<double> volume);

inline constexpr std::int64_t kUnreadableVolumePercent = 30;
inline constexpr std::int64_t kMaxWaitMs = 2147483647;
inline constexpr std::int64_t kDefaultWaitMs = 30;

// 0…1 as a whole percent, halves away from zero, within 0…100.
std::int64_t percentFromVolume(double volume);
// Any number as a whole percent within 0…100 (halves away from zero); not-a-number gives 0.
std::int64_t clampPercent(double value);
// A stored percent as the editor shows it: within 0…100.
std::int64_t shownPercent(std::int64_t stored);
// Typed percent text in the user's locale (the C form is taken too), clamped to 0…100; none
// when it holds no number.
std::optional<std::int64_t> readPercent(const QString& text, const QLocale& locale);
// Typed wait text: a whole number of milliseconds 0…2147483647 in the user's locale (or the C
// form); none otherwise.
std::optional<std::int64_t> readWait(const QString& text, const QLocale& locale);

// Which form edits a stored action: its kind, with the second choice of web address or file,
// mouse or key, Mackie button or MIDI message.
enum class Form { keys, toggle, app, web, file, text, macro, mouse, systemKey, obs, midi, mcu, unknown };
Form formOf(const PadConfig::Action& action);

// The label of a mouse operation in the picker "マウス"; empty for `unknown`.
std::string mouseOpLabel(PadConfig::MouseOp op);

} // namespace corvane::actionRules
