#pragma once
// The settings window's changes since the document its draft was taken from, put onto a document
// stored meanwhile (a pad's edit, a remembered volume preset), so that neither side's work is
// lost. Scenes and pages are matched by id. A control is one thing, found by its id anywhere in
// its scene (any page, at the top level or in a folder), so a control that one side moved and the
// other edited is kept once, with both changes. Layouts are merged cell by cell. An id that
// repeats within a scene is told apart by where it sits (page, folder and its count there).

#include "model/PadConfig.h"

#include <string>
#include <vector>

namespace corvane::draftMerge {

// What a merge decided against the stored side, by name (for instance "ページ「2」の名前").
struct Report {
    // Values both changed: the window's held over these stored ones.
    std::vector<std::string> replaced;
    // Removed by the stored side but changed in the window: back in place, with their cells.
    std::vector<std::string> restored;
    // Changed by the stored side but removed in the window: removed.
    std::vector<std::string> dropped;

    bool empty() const { return replaced.empty() && restored.empty() && dropped.empty(); }
};

// `mine` is the window's draft, `base` the document it was taken from, `theirs` the stored one.
// Where both changed the same value (a control's place too), the window's holds. Where the sides
// disagree on whether a scene, page or control exists, the window's side holds: what it changed
// comes back, what it removed stays removed. A control either side added, or moved onto a page,
// takes the first free place on every stored layout that gives it none, as the editor places a
// new control. The result has the stored document's revision.
PadConfig merge(const PadConfig& base, PadConfig mine, const PadConfig& theirs, Report& report);

// The activity lines begin with these, and name what they are about.
inline const std::string kReplacedLead = "設定画面の保存で、ほかで同時に変わった次の値を設定画面の値で置き換えました: ";
inline const std::string kRestoredLead = "設定画面の保存で、ほかで削除された次のものを設定画面での変更とともに戻しました: ";
inline const std::string kDroppedLead = "設定画面の保存で、ほかで変更された次のものを設定画面での削除どおり削除しました: ";

// The activity lines for a merge's report: one per kind of decision, none when there was none.
std::vector<std::string> activityLines(const Report& report);

} // namespace corvane::draftMerge
