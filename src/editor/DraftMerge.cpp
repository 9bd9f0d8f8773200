#include "editor/DraftMerge.h"

#include "editor/GridLayout.h"
#include "model/Enum.h"

#include <algorithm>
#include <functional>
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

template <class T>
std::unordered_map<std::string, std::size_t> firstIndex(const std::vector<T>& list)
{
    std::unordered_map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < list.size(); ++i)
        index.try_emplace(idOf(list[i]), i);
    return index;
}

// A list matched by ids. `item` merges an element both sides still hold (base null: both added
// it); `removed` is told of a stored element that the window's removal drops although it changed,
// `restored` of one of the window's that the store dropped and that comes back as it changed.
template <class T, class Item, class Removed, class Restored>
std::vector<T> mergeList(const std::vector<T>& base, std::vector<T> mine, const std::vector<T>& theirs, Item item,
                         Removed removed, Restored restored)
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
        else if (!baseItem)
            fromMine[i] = std::move(mine[i]); // new in the window
        else if (!(mine[i] == *baseItem)) {
            restored(mine[i]); // changed there after the store dropped it
            fromMine[i] = std::move(mine[i]);
        }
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

std::string pageName(const Page& p) { return "ページ" + bracketed(p.name); }
std::string sceneName(const Profile& p) { return "シーン" + bracketed(p.name); }

// A control's own values (everything but its children), field by field.
void mergeOwnValues(const Control& base, Control& mine, const Control& theirs, Notes& notes)
{
    const std::string name = controlName(mine);
    auto field = [&](const char* what) { return [&name, what] { return name + "の" + what; }; };
    pick(&base.kind, mine.kind, theirs.kind, notes, field("種類"));
    pick(&base.title, mine.title, theirs.title, notes, [&] { return name + "のタイトル" + bracketed(theirs.title); });
    pick(&base.icon, mine.icon, theirs.icon, notes, field("アイコン"));
    pick(&base.color, mine.color, theirs.color, notes, field("色"));
    pick(&base.action, mine.action, theirs.action, notes, field("動作"));
    pick(&base.offAction, mine.offAction, theirs.offAction, notes, field("オフの動作"));
    pick(&base.decrease, mine.decrease, theirs.decrease, notes, field("減らす動作"));
    pick(&base.increase, mine.increase, theirs.increase, notes, field("増やす動作"));
    pick(&base.target, mine.target, theirs.target, notes, field("操作先"));
    pick(&base.statusKey, mine.statusKey, theirs.statusKey, notes, field("状態キー"));
    pick(&base.style, mine.style, theirs.style, notes, field("スタイル"));
    pick(&base.libraryRef, mine.libraryRef, theirs.libraryRef, notes, field("カタログ参照"));
}

// Three sides' views of one value, each absent where that side has no say (it does not hold the
// element): the window's change holds, else the stored side's. `conflict` is set when both
// changed it differently.
template <class V>
std::optional<V> choose(const std::optional<V>& base, const std::optional<V>& mine, const std::optional<V>& theirs,
                        bool& conflict)
{
    if (mine && theirs) {
        if (base && *mine == *base)
            return theirs;
        if (*mine != *theirs && (!base || *theirs != *base))
            conflict = true;
        return mine;
    }
    return mine ? mine : theirs ? theirs : base;
}

// Where a control sits: "p:" and a page id for a page's top level, "c:" and a folder's key for a
// folder's children.
using Where = std::string;
std::string pageSlot(const std::string& pageId) { return "p:" + pageId; }
std::string folderSlot(const std::string& key) { return "c:" + key; }

// One side of a scene, its controls indexed by key.
struct SceneSide {
    struct Entry {
        const Control* control = nullptr;
        std::string page; // the page it is on, at whatever depth
        Where where;
    };
    const Profile* scene = nullptr;
    std::unordered_map<std::string, const Page*> pages;
    std::unordered_map<std::string, Entry> at;
    std::unordered_map<Where, std::vector<std::string>> lists; // keys in each place, in order
    std::vector<std::string> order;                            // keys depth first, parents first

    SceneSide(const Profile* profile, const std::unordered_set<std::string>& repeated) : scene(profile)
    {
        if (!profile)
            return;
        for (const auto& page : profile->pages) {
            if (!pages.try_emplace(page.id, &page).second)
                continue; // a repeated page id: its first page is the page
            index(page.controls, page.id, pageSlot(page.id), repeated);
        }
    }

    void index(const std::vector<Control>& controls, const std::string& page, const Where& where,
               const std::unordered_set<std::string>& repeated)
    {
        std::unordered_map<std::string, int> seen;
        for (const auto& c : controls) {
            std::string key = c.id;
            if (repeated.count(c.id))
                key += '\x1f' + where + '\x1f' + std::to_string(seen[c.id]++);
            if (!at.try_emplace(key, Entry{&c, page, where}).second)
                continue;
            lists[where].push_back(key);
            order.push_back(key);
            if (c.children)
                index(*c.children, page, folderSlot(key), repeated);
        }
    }

    const Entry* find(const std::string& key) const
    {
        auto it = at.find(key);
        return it == at.end() ? nullptr : &it->second;
    }
    const Page* page(const std::string& id) const
    {
        auto it = pages.find(id);
        return it == pages.end() ? nullptr : it->second;
    }
    // Its cells on the edited classes, where it is at a page's top level.
    std::vector<std::optional<Placement>> cells(const Entry& e) const
    {
        std::vector<std::optional<Placement>> out;
        if (e.where != pageSlot(e.page))
            return out;
        const Page* p = page(e.page);
        for (auto device : grid::kEditedClasses) {
            const Layout layout = grid::effectiveLayout(device, p->controls, p->layouts);
            const Placement* placement = grid::placementOf(layout, e.control->id);
            out.push_back(placement ? std::optional(*placement) : std::nullopt);
        }
        return out;
    }
};

// Ids that occur more than once in the scene on any side.
std::unordered_set<std::string> repeatedIds(std::initializer_list<const Profile*> scenes)
{
    std::unordered_set<std::string> repeated;
    for (const Profile* scene : scenes) {
        if (!scene)
            continue;
        std::unordered_set<std::string> seen;
        std::function<void(const std::vector<Control>&)> walk = [&](const std::vector<Control>& controls) {
            for (const auto& c : controls) {
                if (!seen.insert(c.id).second)
                    repeated.insert(c.id);
                if (c.children)
                    walk(*c.children);
            }
        };
        for (const auto& page : scene->pages)
            walk(page.controls);
    }
    return repeated;
}

// The order of one place's elements: the window's where it reordered what all sides hold there,
// else the stored one; an element only one side holds there follows its predecessor on that side.
std::vector<std::string> orderOf(const std::vector<std::string>& base, const std::vector<std::string>& mine,
                                 const std::vector<std::string>& theirs, const std::unordered_set<std::string>& keep)
{
    const std::unordered_set<std::string> inBase(base.begin(), base.end()), inMine(mine.begin(), mine.end()),
        inTheirs(theirs.begin(), theirs.end());
    auto shared = [&](const std::vector<std::string>& list) {
        std::vector<std::string> out;
        for (const auto& k : list)
            if (keep.count(k) && inBase.count(k) && inMine.count(k) && inTheirs.count(k))
                out.push_back(k);
        return out;
    };
    const bool windowOrder = shared(mine) != shared(base);
    const auto& first = windowOrder ? mine : theirs;
    const auto& second = windowOrder ? theirs : mine;
    std::vector<std::string> out;
    std::unordered_set<std::string> placed;
    for (const auto& k : first)
        if (keep.count(k) && placed.insert(k).second)
            out.push_back(k);
    for (std::size_t i = 0; i < second.size(); ++i) {
        if (!keep.count(second[i]) || placed.count(second[i]))
            continue;
        auto at = out.begin();
        for (std::size_t p = i; p-- > 0;)
            if (auto it = std::find(out.begin(), out.end(), second[p]); it != out.end()) {
                at = it + 1;
                break;
            }
        out.insert(at, second[i]);
        placed.insert(second[i]);
    }
    return out;
}

// Merges one scene whose pages the window and the stored side may both have changed.
class SceneMerge {
public:
    SceneMerge(const Profile& base, const Profile& mine, const Profile& theirs, Report& report)
        : repeated_(repeatedIds({&base, &mine, &theirs})), b_(&base, repeated_), m_(&mine, repeated_),
          t_(&theirs, repeated_), report_(report)
    {
    }

    // `pages` are the merged scene's pages, their names merged; their controls and layouts are
    // made here. `restoredPages` came back from the window's side.
    void fill(std::vector<Page>& pages, const std::unordered_set<std::string>& restoredPages,
              const std::unordered_set<std::string>& droppedPages)
    {
        for (const auto& page : pages)
            resultPages_.insert(page.id);
        std::unordered_set<std::string> seen;
        for (const SceneSide* side : {&m_, &t_, &b_})
            for (const auto& k : side->order)
                if (seen.insert(k).second)
                    keys_.push_back(k);
        decideExistence(restoredPages, droppedPages);
        for (const auto& key : keys_)
            if (exists_.count(key))
                resolve(key);
        for (const auto& key : keys_)
            if (auto it = where_.find(key); it != where_.end())
                inPlace_[it->second].push_back(key);
        std::unordered_set<std::string> built;
        for (auto& page : pages) {
            if (!built.insert(page.id).second)
                continue; // a repeated page id: the later pages stay as the stored side has them
            page.controls = build(pageSlot(page.id));
            page.layouts = layoutsOf(page);
        }
    }

private:
    std::unordered_set<std::string> repeated_;
    SceneSide b_, m_, t_;
    Report& report_;
    std::vector<std::string> keys_; // every side's keys, the window's order first
    std::unordered_set<std::string> resultPages_;
    std::unordered_set<std::string> exists_, restored_, droppedNamed_;
    std::unordered_map<std::string, Where> where_;
    std::unordered_set<std::string> resolving_;
    std::unordered_map<Where, std::vector<std::string>> inPlace_;

    bool changed(const SceneSide& side, const std::string& key) const
    {
        const auto* e = side.find(key);
        const auto* was = b_.find(key);
        return !(*e->control == *was->control) || e->where != was->where || side.cells(*e) != b_.cells(*was);
    }

    static bool onPage(const Where& where) { return where.rfind("p:", 0) == 0; }
    // The page's id or the folder's key.
    static std::string holder(const Where& where) { return where.substr(2); }

    void decideExistence(const std::unordered_set<std::string>& restoredPages,
                         const std::unordered_set<std::string>& droppedPages)
    {
        for (const auto& key : keys_) {
            const bool inB = b_.find(key), inM = m_.find(key), inT = t_.find(key);
            if (inM && (inT || !inB))
                exists_.insert(key);
            else if (inT && !inB)
                exists_.insert(key);
        }
        // The store removed it, the window changed it (or what holds it came back): back.
        for (const auto& key : m_.order) {
            if (exists_.count(key) || !b_.find(key))
                continue;
            const Where& where = m_.find(key)->where;
            const bool holderBack = (onPage(where) ? restoredPages : restored_).count(holder(where)) > 0;
            if (!holderBack && !changed(m_, key))
                continue;
            exists_.insert(key);
            restored_.insert(key);
            if (!holderBack)
                report_.restored.push_back(controlName(*m_.find(key)->control));
        }
        // The window removed it, the store changed it: removed, and named unless what held it is.
        for (const auto& key : t_.order) {
            if (m_.find(key) || !b_.find(key))
                continue;
            const Where& where = t_.find(key)->where;
            if ((onPage(where) ? droppedPages : droppedNamed_).count(holder(where)))
                continue; // what holds it is named
            if (!changed(t_, key))
                continue;
            droppedNamed_.insert(key);
            report_.dropped.push_back(controlName(*t_.find(key)->control));
        }
    }

    bool placeExists(const Where& where)
    {
        if (onPage(where))
            return resultPages_.count(holder(where)) > 0;
        return exists_.count(holder(where)) && resolve(holder(where));
    }

    // Settles where the control goes: the window's place when it moved it, else the stored one;
    // the other when that place is gone. False when it has no place left.
    bool resolve(const std::string& key)
    {
        if (where_.count(key))
            return true;
        if (!exists_.count(key) || resolving_.count(key))
            return false; // gone, or a folder inside its own child
        resolving_.insert(key);
        const auto *eb = b_.find(key), *em = m_.find(key), *et = t_.find(key);
        std::vector<Where> candidates;
        if (em && et) {
            const bool windowMoved = !eb || em->where != eb->where;
            if (windowMoved && eb && et->where != eb->where && et->where != em->where)
                report_.replaced.push_back(controlName(*em->control) + "の場所");
            candidates = windowMoved ? std::vector{em->where, et->where} : std::vector{et->where, em->where};
        } else {
            candidates = {(em ? em : et)->where};
        }
        // A folder cycle leaves a control at the top level of its page.
        for (const auto* e : {em, et})
            if (e)
                candidates.push_back(pageSlot(e->page));
        for (const auto& where : candidates)
            if (placeExists(where)) {
                where_[key] = where;
                resolving_.erase(key);
                return true;
            }
        resolving_.erase(key);
        exists_.erase(key);
        return false;
    }

    Control controlOf(const std::string& key)
    {
        const auto *eb = b_.find(key), *em = m_.find(key), *et = t_.find(key);
        Control out = em ? *em->control : *et->control;
        const bool hadChildren = out.children.has_value();
        out.children.reset();
        if (em && et && eb)
            mergeOwnValues(*eb->control, out, *et->control, report_.replaced);
        auto children = build(folderSlot(key));
        if (!children.empty() || hadChildren)
            out.children = std::move(children);
        return out;
    }

    std::vector<Control> build(const Where& where)
    {
        static const std::vector<std::string> none;
        auto listOf = [&](const SceneSide& side) -> const std::vector<std::string>& {
            auto it = side.lists.find(where);
            return it == side.lists.end() ? none : it->second;
        };
        const auto& here = inPlace_[where];
        const std::unordered_set<std::string> keep(here.begin(), here.end());
        std::vector<std::string> order = orderOf(listOf(b_), listOf(m_), listOf(t_), keep);
        // What came here on neither side's list (out of a folder cycle) goes last.
        const std::unordered_set<std::string> ordered(order.begin(), order.end());
        for (const auto& key : here)
            if (!ordered.count(key))
                order.push_back(key);
        std::vector<Control> out;
        for (const auto& key : order)
            out.push_back(controlOf(key));
        return out;
    }

    // The layouts of a merged page, cell by cell.
    std::vector<Layout> layoutsOf(const Page& page)
    {
        const Page *pb = b_.page(page.id), *pm = m_.page(page.id), *pt = t_.page(page.id);
        std::vector<PadConfig::DeviceClass> devices;
        for (const Page* p : {pm, pt, pb})
            if (p)
                for (const auto& l : p->layouts)
                    if (std::find(devices.begin(), devices.end(), l.device) == devices.end())
                        devices.push_back(l.device);
        std::vector<Layout> out;
        for (auto device : devices) {
            auto stored = [&](const Page* p) { return p && p->layout(device); };
            bool keepIt;
            if (pm && pt) {
                if (stored(pm) == stored(pt))
                    keepIt = stored(pm);
                else if (!stored(pb))
                    keepIt = true; // stored by one side
                else // one side left it out: the window's side holds
                    keepIt = stored(pm) && !(*pm->layout(device) == *pb->layout(device));
            } else {
                keepIt = stored(pm ? pm : pt);
            }
            if (keepIt)
                out.push_back(layoutOf(page, device, pb, pm, pt));
        }
        grid::sortLayouts(out);
        return out;
    }

    Layout layoutOf(const Page& page, PadConfig::DeviceClass device, const Page* pb, const Page* pm, const Page* pt)
    {
        auto effective = [&](const Page* p) -> std::optional<Layout> {
            if (!p)
                return std::nullopt;
            if (const Layout* l = p->layout(device))
                return *l;
            return grid::effectiveLayout(device, p->controls, {});
        };
        const auto lb = effective(pb), lm = effective(pm), lt = effective(pt);
        bool conflict = false; // named only where the stored side stored the layout it changed
        auto size = [&](std::int64_t Layout::*member) {
            auto of = [&](const std::optional<Layout>& l) { return l ? std::optional((*l).*member) : std::nullopt; };
            return *choose(of(lb), of(lm), of(lt), conflict);
        };
        Layout out;
        out.device = device;
        out.columns = size(&Layout::columns);
        out.rows = size(&Layout::rows);

        auto topLevel = [](const Page* p, const std::string& id) {
            return p && std::any_of(p->controls.begin(), p->controls.end(), [&](const Control& c) { return c.id == id; });
        };
        // A side's cell for the control: none where it has the control elsewhere, or not at all.
        auto opinion = [&](const Page* p, const std::optional<Layout>& l,
                           const std::string& id) -> std::optional<std::optional<Placement>> {
            if (!topLevel(p, id))
                return std::nullopt;
            const Placement* placement = grid::placementOf(*l, id);
            return placement ? std::optional(*placement) : std::nullopt;
        };
        struct Chosen {
            std::string id;
            Placement placement;
            bool window;
        };
        std::vector<Chosen> chosen;
        std::vector<const Control*> unplaced;
        std::unordered_set<std::string> seen;
        for (const auto& c : page.controls) {
            if (!seen.insert(c.id).second)
                continue;
            const auto ob = opinion(pb, lb, c.id), om = opinion(pm, lm, c.id), ot = opinion(pt, lt, c.id);
            bool differ = false;
            const auto cell = choose(ob, om, ot, differ);
            conflict = conflict || differ;
            if (cell && *cell)
                chosen.push_back({c.id, **cell, om && *om == *cell});
            else if (!ob)
                unplaced.push_back(&c); // new on this page
        }
        // The window's cells first, as it left them; the stored side's where they are still free.
        for (const auto& c : chosen)
            if (c.window)
                out.placements.push_back(c.placement);
        // Free places are looked for on the grid as the editor shows it.
        Layout placed = out;
        placed.columns = grid::clampSize(out.columns);
        placed.rows = grid::clampSize(out.rows);
        auto free = [&](const Placement& p) {
            return std::none_of(placed.placements.begin(), placed.placements.end(),
                                [&](const Placement& q) { return grid::overlaps(p, q); });
        };
        for (const auto& c : chosen) {
            if (c.window)
                continue;
            if (free(c.placement)) {
                placed.placements.push_back(c.placement);
            } else {
                conflict = true;
                grid::placeAtFirstFree(placed, c.id, grid::spanOf(c.placement).w, grid::spanOf(c.placement).h);
            }
        }
        for (const Control* c : unplaced) {
            const auto span = grid::defaultSpan(c->kind);
            grid::placeAtFirstFree(placed, c->id, span.w, span.h);
        }
        out.placements = std::move(placed.placements);
        if (conflict && pt && pt->layout(device))
            report_.replaced.push_back(pageName(page) + "の配置（" + rawValue(device) + "）");
        return out;
    }
};

Profile mergeProfile(const Profile* base, Profile mine, const Profile& theirs, Report& report)
{
    if (auto whole = wholeSide(base, mine, theirs))
        return std::move(*whole);
    auto& notes = report.replaced;
    const std::string name = sceneName(mine);
    auto field = [&](const char* what) { return [&name, what] { return name + "の" + what; }; };
    pick(&base->name, mine.name, theirs.name, notes, [&] { return name + "の名前" + bracketed(theirs.name); });
    pick(&base->icon, mine.icon, theirs.icon, notes, field("アイコン"));
    pick(&base->color, mine.color, theirs.color, notes, field("色"));
    pick(&base->apps, mine.apps, theirs.apps, notes, field("切り替えるアプリ"));
    std::unordered_set<std::string> restoredPages, droppedPages;
    std::vector<Page> pages = mergeList(
        base->pages, mine.pages, theirs.pages,
        [&](const Page* b, Page m, const Page& t) {
            if (b)
                pick(&b->name, m.name, t.name, notes, [&] { return pageName(m) + "の名前" + bracketed(t.name); });
            return m;
        },
        [&](const Page& t) {
            droppedPages.insert(t.id);
            report.dropped.push_back(pageName(t));
        },
        [&](const Page& m) {
            restoredPages.insert(m.id);
            report.restored.push_back(pageName(m));
        });
    SceneMerge(*base, mine, theirs, report).fill(pages, restoredPages, droppedPages);
    mine.pages = std::move(pages);
    return mine;
}
} // namespace

PadConfig merge(const PadConfig& base, PadConfig mine, const PadConfig& theirs, Report& report)
{
    auto& replaced = report.replaced;
    pick(&base.autoSwitch, mine.autoSwitch, theirs.autoSwitch, replaced, [] { return std::string("自動切り替え"); });
    pick(&base.defaultProfileId, mine.defaultProfileId, theirs.defaultProfileId, replaced,
         [] { return std::string("最初のシーン"); });
    mine.profiles = mergeList(
        base.profiles, std::move(mine.profiles), theirs.profiles,
        [&](const Profile* b, Profile m, const Profile& t) { return mergeProfile(b, std::move(m), t, report); },
        [&](const Profile& t) { report.dropped.push_back(sceneName(t)); },
        [&](const Profile& m) { report.restored.push_back(sceneName(m)); });
    // A default scene that is gone on either side would leave pads switching to nothing.
    if (mine.defaultProfileId
        && std::none_of(mine.profiles.begin(), mine.profiles.end(),
                        [&](const Profile& p) { return p.id == *mine.defaultProfileId; }))
        mine.defaultProfileId.reset();
    mine.schemaVersion = theirs.schemaVersion;
    mine.revision = theirs.revision;
    return mine;
}

std::vector<std::string> activityLines(const Report& report)
{
    constexpr std::size_t kNamed = 5;
    std::vector<std::string> lines;
    auto line = [&](const std::string& lead, const Notes& names) {
        if (names.empty())
            return;
        std::string text = lead;
        for (std::size_t i = 0; i < names.size() && i < kNamed; ++i)
            text += (i ? "、" : "") + names[i];
        if (names.size() > kNamed)
            text += " ほか " + std::to_string(names.size() - kNamed) + " 件";
        lines.push_back(std::move(text));
    };
    line(kReplacedLead, report.replaced);
    line(kRestoredLead, report.restored);
    line(kDroppedLead, report.dropped);
    return lines;
}

} // namespace corvane::draftMerge
