#include "editor/DraftMerge.h"

#include "editor/GridLayout.h"
#include "model/Enum.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace corvane::draftMerge {

namespace {

using Control = PadConfig::Control;
using Layout = PadConfig::Layout;
using Page = PadConfig::Page;
using Placement = PadConfig::Placement;
using Profile = PadConfig::Profile;
using Notes = std::vector<std::string>;

std::string bracketed(const std::string& text) { return "「" + text + "」"; }

// One value: the window's when it changed it, else the stored one. Both changed it differently:
// the window's holds, and the stored value is named.
template <class V>
void pick(const V* base, V& mine, const V& theirs, Notes& notes, const std::function<std::string()>& what)
{
    if (!base || mine == theirs)
        return;
    if (mine == *base) {
        mine = theirs;
        return;
    }
    if (theirs != *base)
        notes.push_back(what());
}

// An element one side left alone, or both changed alike, is that side's as a whole.
template <class T>
std::optional<T> wholeSide(const T* base, T& mine, const T& theirs)
{
    if (!base || theirs == *base || mine == theirs)
        return std::move(mine);
    if (mine == *base)
        return theirs;
    return std::nullopt;
}

std::string idOf(const Profile& p) { return p.id; }
std::string idOf(const Page& p) { return p.id; }
std::string idOf(const Control& c) { return c.id; }
std::string idOf(const Layout& l) { return rawValue(l.device); }
std::string idOf(const Placement& p) { return p.controlId; }

template <class T>
std::unordered_map<std::string, std::size_t> firstIndex(const std::vector<T>& list)
{
    std::unordered_map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < list.size(); ++i)
        index.try_emplace(idOf(list[i]), i);
    return index;
}

// A list matched by ids. `item` merges an element both sides still hold (base null: both added
// it); `removed` names a stored element that the window's removal drops although it changed.
template <class T, class Item, class Removed>
std::vector<T> mergeList(const std::vector<T>& base, std::vector<T> mine, const std::vector<T>& theirs, Item item,
                         Removed removed)
{
    if (mine == base)
        return theirs;
    if (theirs == base || mine == theirs)
        return mine;
    const auto b = firstIndex(base);
    const auto s = firstIndex(theirs);
    std::vector<std::string> mineIds;
    mineIds.reserve(mine.size());
    for (const auto& m : mine)
        mineIds.push_back(idOf(m));
    std::unordered_map<std::string, std::size_t> d;
    for (std::size_t i = 0; i < mineIds.size(); ++i)
        d.try_emplace(mineIds[i], i);

    // What becomes of each of the window's elements, and of each stored one it does not hold.
    std::vector<std::optional<T>> fromMine(mine.size());
    for (std::size_t i = 0; i < mine.size(); ++i) {
        if (d.at(mineIds[i]) != i)
            continue; // a repeated id: the stored document keeps its own
        auto bi = b.find(mineIds[i]);
        auto si = s.find(mineIds[i]);
        const T* baseItem = bi == b.end() ? nullptr : &base[bi->second];
        if (si != s.end())
            fromMine[i] = item(baseItem, std::move(mine[i]), theirs[si->second]);
        else if (!baseItem || !(mine[i] == *baseItem))
            fromMine[i] = std::move(mine[i]); // new in the window, or changed there after the store dropped it
    }
    std::vector<bool> keepTheirs(theirs.size());
    for (std::size_t j = 0; j < theirs.size(); ++j) {
        const std::string id = idOf(theirs[j]);
        if (s.at(id) != j) {
            keepTheirs[j] = true;
            continue;
        }
        if (d.count(id))
            continue; // merged with the window's
        auto bi = b.find(id);
        if (bi == b.end()) {
            keepTheirs[j] = true; // new in the stored document
        } else if (!(theirs[j] == base[bi->second])) {
            removed(theirs[j]); // the window removed what the store changed
        }
    }

    // The order: the window's where it reordered what both hold, else the stored one; elements
    // only one side holds follow their predecessor on that side.
    std::vector<std::string> baseOrder, mineOrder;
    for (std::size_t i = 0; i < mine.size(); ++i)
        if (d.at(mineIds[i]) == i && b.count(mineIds[i]))
            mineOrder.push_back(mineIds[i]);
    std::unordered_set<std::string> inMine(mineOrder.begin(), mineOrder.end());
    for (std::size_t i = 0; i < base.size(); ++i)
        if (b.at(idOf(base[i])) == i && inMine.count(idOf(base[i])))
            baseOrder.push_back(idOf(base[i]));
    const bool windowOrder = baseOrder != mineOrder;

    // Slots: (side, index); side 0 the window's, 1 the stored.
    struct Slot {
        int side;
        std::size_t index;
    };
    std::vector<Slot> order;
    auto position = [&](int side, std::size_t index) -> std::optional<std::size_t> {
        for (std::size_t k = 0; k < order.size(); ++k)
            if (order[k].side == side && order[k].index == index)
                return k;
        return std::nullopt;
    };
    auto mineSlotOf = [&](std::size_t j) -> std::optional<Slot> { // a stored element the window merged
        auto it = d.find(idOf(theirs[j]));
        if (s.at(idOf(theirs[j])) != j || it == d.end() || !fromMine[it->second])
            return std::nullopt;
        return Slot{0, it->second};
    };
    if (windowOrder) {
        for (std::size_t i = 0; i < mine.size(); ++i)
            if (fromMine[i])
                order.push_back({0, i});
        for (std::size_t j = 0; j < theirs.size(); ++j) {
            if (!keepTheirs[j])
                continue;
            std::size_t at = 0;
            for (std::size_t p = j; p-- > 0;) {
                std::optional<std::size_t> k = keepTheirs[p] ? position(1, p) : std::nullopt;
                if (!k)
                    if (auto slot = mineSlotOf(p))
                        k = position(0, slot->index);
                if (k) {
                    at = *k + 1;
                    break;
                }
            }
            order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), Slot{1, j});
        }
    } else {
        for (std::size_t j = 0; j < theirs.size(); ++j) {
            if (keepTheirs[j])
                order.push_back({1, j});
            else if (auto slot = mineSlotOf(j))
                order.push_back(*slot);
        }
        for (std::size_t i = 0; i < mine.size(); ++i) {
            if (!fromMine[i] || position(0, i))
                continue;
            std::size_t at = 0;
            for (std::size_t p = i; p-- > 0;)
                if (auto k = position(0, p)) {
                    at = *k + 1;
                    break;
                }
            order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), Slot{0, i});
        }
    }

    std::vector<T> out;
    out.reserve(order.size());
    for (const auto& slot : order)
        out.push_back(slot.side == 0 ? std::move(*fromMine[slot.index]) : theirs[slot.index]);
    return out;
}

std::string controlName(const Control& c)
{
    return bracketed(c.title.empty() ? std::string("ボタン") : c.title);
}

Control mergeControl(const Control* base, Control mine, const Control& theirs, Notes& notes)
{
    if (auto whole = wholeSide(base, mine, theirs))
        return std::move(*whole);
    const std::string name = controlName(mine);
    auto field = [&](const char* what) { return [&name, what] { return name + "の" + what; }; };
    pick(&base->kind, mine.kind, theirs.kind, notes, field("種類"));
    pick(&base->title, mine.title, theirs.title, notes, [&] { return name + "のタイトル" + bracketed(theirs.title); });
    pick(&base->icon, mine.icon, theirs.icon, notes, field("アイコン"));
    pick(&base->color, mine.color, theirs.color, notes, field("色"));
    pick(&base->action, mine.action, theirs.action, notes, field("動作"));
    pick(&base->offAction, mine.offAction, theirs.offAction, notes, field("オフの動作"));
    pick(&base->decrease, mine.decrease, theirs.decrease, notes, field("減らす動作"));
    pick(&base->increase, mine.increase, theirs.increase, notes, field("増やす動作"));
    pick(&base->target, mine.target, theirs.target, notes, field("操作先"));
    pick(&base->statusKey, mine.statusKey, theirs.statusKey, notes, field("状態キー"));
    pick(&base->style, mine.style, theirs.style, notes, field("スタイル"));
    pick(&base->libraryRef, mine.libraryRef, theirs.libraryRef, notes, field("カタログ参照"));
    if (mine.children || theirs.children || base->children) {
        static const std::vector<Control> none;
        auto children = mergeList(
            base->children ? *base->children : none, mine.children ? std::move(*mine.children) : std::vector<Control>{},
            theirs.children ? *theirs.children : none,
            [&](const Control* b, Control m, const Control& t) { return mergeControl(b, std::move(m), t, notes); },
            [&](const Control& t) { notes.push_back(controlName(t)); });
        if (children.empty() && !mine.children && !theirs.children)
            mine.children.reset();
        else
            mine.children = std::move(children);
    }
    return mine;
}

bool fits(const Layout& layout)
{
    const auto& ps = layout.placements;
    for (std::size_t i = 0; i < ps.size(); ++i) {
        if (ps[i].x < 0 || ps[i].y < 0 || ps[i].x + ps[i].spanW() > layout.columns
            || ps[i].y + ps[i].spanH() > layout.rows)
            return false;
        for (std::size_t j = i + 1; j < ps.size(); ++j)
            if (grid::overlaps(ps[i], ps[j]))
                return false;
    }
    return true;
}

Layout mergeLayout(const Layout* base, Layout mine, const Layout& theirs, const std::string& pageName, Notes& notes)
{
    if (!base || mine == *base)
        return base ? theirs : mine;
    if (theirs == *base || mine == theirs)
        return mine;
    const Layout own = mine;
    const std::string what = pageName + "の配置（" + rawValue(mine.device) + "）";
    bool conflict = false;
    Notes ignored;
    pick(&base->columns, mine.columns, theirs.columns, ignored, [] { return std::string(); });
    pick(&base->rows, mine.rows, theirs.rows, ignored, [] { return std::string(); });
    mine.placements = mergeList(
        base->placements, std::move(mine.placements), theirs.placements,
        [&](const Placement* b, Placement m, const Placement& t) {
            if (b && !(m == *b) && !(t == *b) && !(m == t))
                conflict = true;
            return b && m == *b ? t : m;
        },
        [&](const Placement&) { conflict = true; });
    if (!ignored.empty())
        conflict = true;
    if (fits(mine)) {
        if (conflict)
            notes.push_back(what);
        return mine;
    }
    // The two sides' moves collide: the window's layout holds, and what only the stored one
    // placed goes to the first free place.
    Layout out = own;
    for (const auto& p : mine.placements)
        if (!grid::placementOf(out, p.controlId))
            grid::placeAtFirstFree(out, p.controlId, p.spanW(), p.spanH());
    notes.push_back(what);
    return out;
}

Page mergePage(const Page* base, Page mine, const Page& theirs, Notes& notes)
{
    if (auto whole = wholeSide(base, mine, theirs))
        return std::move(*whole);
    const std::string name = "ページ" + bracketed(mine.name);
    pick(&base->name, mine.name, theirs.name, notes, [&] { return name + "の名前" + bracketed(theirs.name); });
    mine.controls = mergeList(
        base->controls, std::move(mine.controls), theirs.controls,
        [&](const Control* b, Control m, const Control& t) { return mergeControl(b, std::move(m), t, notes); },
        [&](const Control& t) { notes.push_back(controlName(t)); });
    mine.layouts = mergeList(
        base->layouts, std::move(mine.layouts), theirs.layouts,
        [&](const Layout* b, Layout m, const Layout& t) { return mergeLayout(b, std::move(m), t, name, notes); },
        [&](const Layout& t) { notes.push_back(name + "の配置（" + rawValue(t.device) + "）"); });
    // Placements of controls that are no longer on the page go with them.
    std::unordered_set<std::string> onPage;
    for (const auto& c : mine.controls)
        onPage.insert(c.id);
    for (auto& layout : mine.layouts)
        std::erase_if(layout.placements, [&](const Placement& p) { return !onPage.count(p.controlId); });
    return mine;
}

Profile mergeProfile(const Profile* base, Profile mine, const Profile& theirs, Notes& notes)
{
    if (auto whole = wholeSide(base, mine, theirs))
        return std::move(*whole);
    const std::string name = "シーン" + bracketed(mine.name);
    auto field = [&](const char* what) { return [&name, what] { return name + "の" + what; }; };
    pick(&base->name, mine.name, theirs.name, notes, [&] { return name + "の名前" + bracketed(theirs.name); });
    pick(&base->icon, mine.icon, theirs.icon, notes, field("アイコン"));
    pick(&base->color, mine.color, theirs.color, notes, field("色"));
    pick(&base->apps, mine.apps, theirs.apps, notes, field("切り替えるアプリ"));
    mine.pages = mergeList(
        base->pages, std::move(mine.pages), theirs.pages,
        [&](const Page* b, Page m, const Page& t) { return mergePage(b, std::move(m), t, notes); },
        [&](const Page& t) { notes.push_back("ページ" + bracketed(t.name)); });
    return mine;
}

} // namespace

PadConfig merge(const PadConfig& base, PadConfig mine, const PadConfig& theirs, Notes& replaced)
{
    pick(&base.autoSwitch, mine.autoSwitch, theirs.autoSwitch, replaced, [] { return std::string("自動切り替え"); });
    pick(&base.defaultProfileId, mine.defaultProfileId, theirs.defaultProfileId, replaced,
         [] { return std::string("最初のシーン"); });
    mine.profiles = mergeList(
        base.profiles, std::move(mine.profiles), theirs.profiles,
        [&](const Profile* b, Profile m, const Profile& t) { return mergeProfile(b, std::move(m), t, replaced); },
        [&](const Profile& t) { replaced.push_back("シーン" + bracketed(t.name)); });
    // A default scene that is gone on either side would leave pads switching to nothing.
    if (mine.defaultProfileId
        && std::none_of(mine.profiles.begin(), mine.profiles.end(),
                        [&](const Profile& p) { return p.id == *mine.defaultProfileId; }))
        mine.defaultProfileId.reset();
    mine.schemaVersion = theirs.schemaVersion;
    mine.revision = theirs.revision;
    return mine;
}

std::string replacedLine(const Notes& replaced)
{
    if (replaced.empty())
        return {};
    constexpr std::size_t kNamed = 5;
    std::string line = "設定画面の保存で、ほかで同時に変わった次の値を設定画面の値で置き換えました: ";
    for (std::size_t i = 0; i < replaced.size() && i < kNamed; ++i)
        line += (i ? "、" : "") + replaced[i];
    if (replaced.size() > kNamed)
        line += " ほか " + std::to_string(replaced.size() - kNamed) + " 件";
    return line;
}

} // namespace corvane::draftMerge
