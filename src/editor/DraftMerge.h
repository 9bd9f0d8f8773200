#pragma once
// The settings window's changes since the document its draft was taken from, put onto a document
// stored meanwhile (a pad's edit, a remembered volume preset), so that neither side's work is
// lost. Scenes, pages, controls (folders' children too) and placements per device class are
// matched by id; where an id repeats in a list, its first occurrence takes part and the later
// ones of the stored document stay as they are (the window never makes repeated ids).

#include "model/PadConfig.h"

#include <string>
#include <vector>

namespace corvane::draftMerge {

// `mine` is the window's draft, `base` the document it was taken from, `theirs` the stored one.
// Where both changed the same value, the window's holds and `replaced` names the stored value it
// replaced (for instance "ページ「2」の名前"). A scene, page or control that the stored document
// dropped stays dropped unless the window changed it; one that the window dropped goes; new ones
// from both sides stay, in their side's order. The result has the stored document's revision.
PadConfig merge(const PadConfig& base, PadConfig mine, const PadConfig& theirs, std::vector<std::string>& replaced);

// The activity line for what a merge replaced: empty when nothing was.
std::string replacedLine(const std::vector<std::string>& replaced);

} // namespace corvane::draftMerge
