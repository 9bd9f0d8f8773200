/*
 * Keeps an editable draft of the receiver's pad configuration beside the stored document it
 * started from, with a selection held as ids that are looked up afresh on use. An edit settles the
 * saver's loan of the draft, changes it in place, then calls edited(), which signals the change,
 * counts it and may schedule a save. Adopting a stored document replaces draft and base together
 * and then repairs the selection. Layout changes are worked out on copies through the grid
 * functions and stored once they succeed. Removals leave records on a stack, and undo takes the
 * newest.
 */
#include "editor/SettingsModel.h"

#include "core/Receiver.h"
#include "editor/ToolboxItems.h"
#include "model/ShortcutCatalog.h"
#include "model/Uuid.h"

#include <algorithm>

namespace corvane {

using Layout = PadConfig::Layout;
using Placement = PadConfig::Placement;

// Starts with the first scene and its first page selected, or with nothing selected where there is
// none. The receiver must already have a document, since it is dereferenced here.
SettingsModel::SettingsModel(Receiver& receiver, Scheduler& scheduler, const ToolboxItems& toolbox, QObject* parent)
    : QObject(parent), receiver_(receiver), scheduler_(scheduler), toolbox_(toolbox)
{
    base_ = receiver_.document();
    draft_ = *base_;
    baseRevision_ = base_->revision;
    if (!draft_.profiles.empty()) {
        profileId_ = draft_.profiles.front().id;
        if (!draft_.profiles.front().pages.empty())
            pageId_ = draft_.profiles.front().pages.front().id;
    }
}

// The notice timers capture this, so those still pending are cancelled before the members they
// would touch are gone.
SettingsModel::~SettingsModel()
{
    saver_.stop();
    for (auto token : noticeTimers_)
        scheduler_.cancel(token);
}

// --- Selection --------------------------------------------------------------------------------

void SettingsModel::setProfileId(std::optional<std::string> id)
{
    // An equal id returns before the signal, so a listener that writes the same id back does not
    // start a loop. The page id is left alone here; callers that change the scene set the page as
    // well.
    if (profileId_ == id)
        return;
    profileId_ = std::move(id);
    emit profileIdChanged();
}

void SettingsModel::setPageId(std::optional<std::string> id)
{
    // The old id is copied because the member is overwritten before pageChanged compares the two.
    std::optional<std::string> previous = pageId_;
    if (previous != id) {
        pageId_ = std::move(id);
        emit pageIdChanged();
    }
    pageChanged(previous);
}

// An open folder belongs to one page, so a change of page closes it. Selecting the same page again
// keeps it open.
void SettingsModel::pageChanged(const std::optional<std::string>& previous)
{
    if (pageId_ != previous)
        setFolderPath({});
}

void SettingsModel::setControlId(std::optional<std::string> id)
{
    if (controlId_ == id)
        return;
    controlId_ = std::move(id);
    emit controlIdChanged();
}

void SettingsModel::setFolderPath(std::vector<std::string> path)
{
    if (folderPath_ == path)
        return;
    folderPath_ = std::move(path);
    emit folderPathChanged();
}

void SettingsModel::setDevice(DeviceClass device)
{
    if (device_ == device)
        return;
    device_ = device;
    emit deviceChanged();
}

// The edit count rises on each call with true, also when the draft is already dirty, while
// dirtyChanged is emitted only when the flag flips. Three edits in a row give three counts, one
// signal and, with automatic saving on, three calls to scheduleSave.
void SettingsModel::setDirty(bool dirty)
{
    if (dirty)
        ++edits_;
    bool changed = dirty_ != dirty;
    dirty_ = dirty;
    if (changed)
        emit dirtyChanged();
    if (dirty_ && autoSave_)
        scheduleSave();
}

void SettingsModel::setAutoSwitch(bool on)
{
    mutableDraft().autoSwitch = on;
    edited();
}

// The last step of an edit: the draft must already hold its new content, because listeners may
// read it during draftChanged and a save may be scheduled right after.
void SettingsModel::edited()
{
    emit draftChanged();
    setDirty(true);
}

// --- Lookups ----------------------------------------------------------------------------------

std::optional<std::size_t> SettingsModel::profileIndex() const
{
    if (!profileId_)
        return std::nullopt;
    for (std::size_t i = 0; i < draft_.profiles.size(); ++i)
        if (draft_.profiles[i].id == *profileId_)
            return i;
    return std::nullopt;
}

// A page is searched only within the selected scene, so a page id left over from another scene
// gives nothing rather than that scene's page.
std::optional<std::size_t> SettingsModel::pageIndex() const
{
    auto profile = profileIndex();
    if (!profile || !pageId_)
        return std::nullopt;
    const auto& pages = draft_.profiles[*profile].pages;
    for (std::size_t i = 0; i < pages.size(); ++i)
        if (pages[i].id == *pageId_)
            return i;
    return std::nullopt;
}

const PadConfig::Page* SettingsModel::currentPage() const
{
    auto profile = profileIndex();
    auto page = pageIndex();
    if (!profile || !page)
        return nullptr;
    return &draft_.profiles[*profile].pages[*page];
}

// The mutable way to the selected scene. It settles the loan first, since the worker may still be
// reading the draft; code that only reads uses the const lookups and does not wait.
PadConfig::Profile* SettingsModel::selectedProfile()
{
    saver_.settleLend();
    auto profile = profileIndex();
    return profile ? &draft_.profiles[*profile] : nullptr;
}

PadConfig::Page* SettingsModel::selectedPage()
{
    saver_.settleLend();
    // The cast only drops the const that currentPage adds: the page lies in this object's own
    // draft, which is not const.
    return const_cast<PadConfig::Page*>(currentPage());
}

// Depth first, a control before its children, so with repeated ids the first in that order wins.
// The pointer leads into the list itself and does not survive an insertion or removal there.
const SettingsModel::Control* SettingsModel::findControl(const std::string& id, const Controls& controls)
{
    for (const auto& control : controls) {
        if (control.id == id)
            return &control;
        if (control.children)
            if (const Control* found = findControl(id, *control.children))
                return found;
    }
    return nullptr;
}

const SettingsModel::Control* SettingsModel::selectedControl() const
{
    const auto* page = currentPage();
    if (!controlId_ || !page)
        return nullptr;
    return findControl(*controlId_, page->controls);
}

// Only the last id of the path is looked up, through the whole page; the ids before it are not
// walked. A path holding just the innermost folder therefore opens it too.
const SettingsModel::Control* SettingsModel::openFolderControl() const
{
    const auto* page = currentPage();
    if (folderPath_.empty() || !page)
        return nullptr;
    return findControl(folderPath_.back(), page->controls);
}

namespace {

// Finds a page by its ids alone, whatever is selected, so that a control reference still leads to
// its own page after the selection has moved on.
const PadConfig::Page* pageAt(const PadConfig& draft, const std::string& profileId, const std::string& pageId)
{
    auto profile = std::find_if(draft.profiles.begin(), draft.profiles.end(),
                                [&](const PadConfig::Profile& p) { return p.id == profileId; });
    if (profile == draft.profiles.end())
        return nullptr;
    auto page = std::find_if(profile->pages.begin(), profile->pages.end(),
                             [&](const PadConfig::Page& p) { return p.id == pageId; });
    return page == profile->pages.end() ? nullptr : &*page;
}

} // namespace

// A selected control is found only when scene, page and control ids are all set, which makes the
// three dereferences below valid.
std::optional<SettingsModel::ControlRef> SettingsModel::selectedControlRef() const
{
    if (!selectedControl())
        return std::nullopt;
    return ControlRef{*profileId_, *pageId_, *controlId_};
}

// Checks the page but not the id: the reference may name a control that is not there, and
// controlAt then returns null.
std::optional<SettingsModel::ControlRef> SettingsModel::refOnCurrentPage(const std::string& id) const
{
    if (!currentPage())
        return std::nullopt;
    return ControlRef{*profileId_, *pageId_, id};
}

const SettingsModel::Control* SettingsModel::controlAt(const ControlRef& ref) const
{
    const PadConfig::Page* page = pageAt(draft_, ref.profileId, ref.pageId);
    return page ? findControl(ref.controlId, page->controls) : nullptr;
}

// Goes one level deeper and clears the control selection, so the folder just opened is no longer
// the selected control.
void SettingsModel::openFolder(const std::string& folderId)
{
    auto path = folderPath_;
    path.push_back(folderId);
    setFolderPath(std::move(path));
    setControlId(std::nullopt);
}

// --- Edits of controls ------------------------------------------------------------------------

bool SettingsModel::updateControl(const std::string& id, Controls& controls, const std::function<void(Control&)>& change)
{
    // Stops at the first match in the same depth-first order as findControl, so the control
    // changed is the one a lookup shows. The result tells callers whether there was anything to
    // change.
    for (auto& control : controls) {
        if (control.id == id) {
            change(control);
            return true;
        }
        if (control.children && updateControl(id, *control.children, change))
            return true;
    }
    return false;
}

// Like updateControl, but hands over the folder's child list. A folder without a list gets an
// empty one first, so the change can insert straight away.
bool SettingsModel::updateChildren(const std::string& folderId, Controls& controls,
                                   const std::function<void(Controls&)>& change)
{
    for (auto& control : controls) {
        if (control.id == folderId) {
            if (!control.children)
                control.children.emplace();
            change(*control.children);
            return true;
        }
        if (control.children && updateChildren(folderId, *control.children, change))
            return true;
    }
    return false;
}

// An index inside the list replaces, anything else appends: with three controls, 1 replaces the
// second, while -1 and 3 both add a fourth.
void SettingsModel::insertOrReplaceControl(Controls& controls, std::ptrdiff_t index, Control control)
{
    if (index < 0 || static_cast<std::size_t>(index) >= controls.size())
        controls.push_back(std::move(control));
    else
        controls[static_cast<std::size_t>(index)] = std::move(control);
}

// The index counts positions after the control has been taken out. In A, B, C, moving A to 1 gives
// B, A, C, and moving it to 2 or beyond gives B, C, A. An unknown id changes nothing.
void SettingsModel::moveControlInList(Controls& controls, const std::string& id, std::size_t index)
{
    auto it = std::find_if(controls.begin(), controls.end(), [&](const Control& c) { return c.id == id; });
    if (it == controls.end())
        return;
    Control moving = std::move(*it);
    controls.erase(it);
    controls.insert(controls.begin() + static_cast<std::ptrdiff_t>(std::min(index, controls.size())), std::move(moving));
}

void SettingsModel::updateSelectedControl(const std::function<void(Control&)>& change)
{
    auto* page = selectedPage();
    if (!controlId_ || !page)
        return;
    updateControl(*controlId_, page->controls, change);
    edited();
}

// Edits a control by reference instead of by selection. When the scene, page or control is gone it
// returns false and the draft is not marked as edited.
bool SettingsModel::updateControlAt(const ControlRef& ref, const std::function<void(Control&)>& change)
{
    saver_.settleLend(); // the worker may still be copying the draft for a save
    auto* page = const_cast<PadConfig::Page*>(pageAt(draft_, ref.profileId, ref.pageId));
    if (!page || !updateControl(ref.controlId, page->controls, change))
        return false;
    edited();
    return true;
}

void SettingsModel::updateFolderChildren(const std::function<void(Controls&)>& change)
{
    auto* page = selectedPage();
    if (folderPath_.empty() || !page)
        return;
    updateChildren(folderPath_.back(), page->controls, change);
    edited();
}

// --- Scenes and pages -------------------------------------------------------------------------

void SettingsModel::addProfile(PadConfig::Profile profile)
{
    // Both ids are copied before the scene is moved into the draft, which leaves the parameter
    // without its content. The scene is added before it is selected, so listeners to the selection
    // signals can already find it.
    std::optional<std::string> firstPage;
    if (!profile.pages.empty())
        firstPage = profile.pages.front().id;
    std::string id = profile.id;
    mutableDraft().profiles.push_back(std::move(profile));
    setProfileId(id);
    setPageId(firstPage);
    setControlId(std::nullopt);
    edited();
}

void SettingsModel::newProfile()
{
    PadConfig::Profile profile(newUuid());
    profile.name = kNewProfileName;
    PadConfig::Page page(newUuid());
    page.name = "1";
    profile.pages.push_back(std::move(page));
    addProfile(std::move(profile));
}

// The id is taken by value: it stays valid even when the caller's string belongs to the scene
// erased on the next line.
void SettingsModel::deleteProfile(std::string id)
{
    std::erase_if(mutableDraft().profiles, [&](const PadConfig::Profile& p) { return p.id == id; });
    // A default scene that no longer exists would leave pads switching to nothing.
    if (draft_.defaultProfileId == id)
        draft_.defaultProfileId.reset();
    // Only the loss of the selected scene moves the selection, to the first remaining scene and
    // its first page. Once the last scene is gone both ids become empty.
    if (profileId_ == id) {
        std::optional<std::string> profile, page;
        if (!draft_.profiles.empty()) {
            profile = draft_.profiles.front().id;
            if (!draft_.profiles.front().pages.empty())
                page = draft_.profiles.front().pages.front().id;
        }
        setProfileId(profile);
        setPageId(page);
    }
    edited();
}

void SettingsModel::renameProfile(const std::string& id, const std::string& name)
{
    for (auto& profile : draft_.profiles)
        if (profile.id == id) {
            // The loan is settled only when a scene matches, just before the write; an unknown id
            // neither waits nor counts as an edit.
            saver_.settleLend();
            profile.name = name;
            edited();
            return;
        }
}

// An application already listed is not added again, and then nothing is marked as edited.
void SettingsModel::addProfileApp(const std::string& bundleId)
{
    auto* profile = selectedProfile();
    if (!profile || std::find(profile->apps.begin(), profile->apps.end(), bundleId) != profile->apps.end())
        return;
    profile->apps.push_back(bundleId);
    edited();
}

void SettingsModel::removeProfileApp(const std::string& bundleId)
{
    auto* profile = selectedProfile();
    if (!profile)
        return;
    std::erase(profile->apps, bundleId);
    edited();
}

void SettingsModel::setDefaultProfile(std::optional<std::string> id)
{
    mutableDraft().defaultProfileId = std::move(id);
    edited();
}

void SettingsModel::addPage()
{
    auto* profile = selectedProfile();
    if (!profile)
        return;
    PadConfig::Page page(newUuid());
    // Pages are named by count: the third page of a scene is called "3", in line with the "1" that
    // newProfile gives its first page.
    page.name = std::to_string(profile->pages.size() + 1);
    std::string id = page.id;
    profile->pages.push_back(std::move(page));
    setPageId(id);
    setControlId(std::nullopt);
    edited();
}

// --- Saving -----------------------------------------------------------------------------------

void SettingsModel::scheduleSave()
{
    saver_.scheduleSave();
}

// Derives the status key of controls that act on or follow MCU values: controller 16 gives
// "mcu.note.16", a fader target on channel 3 gives "mcu.fader.3", and one without MIDI data counts
// as channel 1. When both apply the fader key wins, as it is set last. Other controls keep their
// key. The result is true only if a key really changed, so a second run over the same list returns
// false.
bool SettingsModel::normalizeControls(Controls& controls)
{
    bool changed = false;
    for (auto& control : controls) {
        std::optional<std::string> key;
        if (control.action && control.action->kind == PadConfig::ActionKind::midiCC && control.action->midi &&
            control.action->midi->mcu == true)
            key = "mcu.note." + std::to_string(control.action->midi->controller);
        if (control.target && control.target->kind == PadConfig::ValueTarget::Kind::mcuFader)
            key = "mcu.fader." + std::to_string(control.target->midi ? control.target->midi->channel : 1);
        if (key && control.statusKey != key) {
            control.statusKey = std::move(key);
            changed = true;
        }
        if (control.children && normalizeControls(*control.children))
            changed = true;
    }
    return changed;
}

// The call stands inside the condition, not behind the flag, so the remaining pages are still
// normalized after the first change has been found.
bool SettingsModel::normalizeDraft(PadConfig& draft)
{
    bool changed = false;
    for (auto& profile : draft.profiles)
        for (auto& page : profile.pages)
            if (normalizeControls(page.controls))
                changed = true;
    return changed;
}

// Edits to the document's own fields and scene list come through here, so the loan is settled
// before they write. Callers follow the change with edited().
PadConfig& SettingsModel::mutableDraft()
{
    saver_.settleLend();
    return draft_;
}

void SettingsModel::saveNow()
{
    saver_.saveNow();
}

bool SettingsModel::flushPendingSave()
{
    return saver_.flushPendingSave();
}

// Builds a readable list of what differs from the base, matching scenes and pages by id. A changed
// page 1 in scene A and a deleted scene B give "シーン「A」のページ「1」、シーン「B」（削除）". The text is empty while
// nothing is dirty.
std::string SettingsModel::unsavedEdits() const
{
    if (!dirty_ || !base_)
        return {};
    std::vector<std::string> parts;
    auto scene = [](const PadConfig::Profile& p) { return "シーン「" + p.name + "」"; };
    for (const auto& profile : draft_.profiles) {
        auto before = std::find_if(base_->profiles.begin(), base_->profiles.end(),
                                   [&](const PadConfig::Profile& p) { return p.id == profile.id; });
        if (before == base_->profiles.end()) {
            parts.push_back(scene(profile) + "（新規）");
            continue;
        }
        if (profile == *before)
            continue;
        // The count so far shows afterwards whether the loop named a page. If it did not, the
        // difference lies in the scene itself, or a page was deleted, and the scene is named as a
        // whole.
        const std::size_t named = parts.size();
        for (const auto& page : profile.pages) {
            auto was = std::find_if(before->pages.begin(), before->pages.end(),
                                    [&](const PadConfig::Page& p) { return p.id == page.id; });
            if (was == before->pages.end() || !(page == *was))
                parts.push_back(scene(profile) + "のページ「" + page.name + "」");
        }
        if (parts.size() == named) // its name, applications or the pages' order
            parts.push_back(scene(profile));
    }
    for (const auto& profile : base_->profiles)
        if (std::none_of(draft_.profiles.begin(), draft_.profiles.end(),
                         [&](const PadConfig::Profile& p) { return p.id == profile.id; }))
            parts.push_back(scene(profile) + "（削除）");
    if (draft_.autoSwitch != base_->autoSwitch || draft_.defaultProfileId != base_->defaultProfileId)
        parts.emplace_back("シーンの切り替え");
    std::string text;
    for (const auto& part : parts)
        text += (text.empty() ? "" : "、") + part;
    return text;
}

// Draft and base both take the receiver's current document, the draft as its own copy, so unsaved
// edits are dropped.
void SettingsModel::reloadFromServer()
{
    auto stored = receiver_.document();
    adopt(PadConfig(*stored), stored);
}

void SettingsModel::storeDidChange()
{
    saver_.storeDidChange();
}

// Makes the document the new draft and the stored one its base. The loan must be settled first,
// because the swap replaces the very content the worker may be reading.
void SettingsModel::adopt(PadConfig&& document, std::shared_ptr<const PadConfig> stored)
{
    saver_.settleLend();
    std::swap(draft_, document); // the old draft leaves with what was moved out
    // After the swap the parameter holds the old draft, so this passes on the previous content and
    // not the new one.
    saver_.letGo(std::make_shared<const PadConfig>(std::move(document)));
    saver_.letGo(std::exchange(base_, std::move(stored)));
    baseRevision_ = base_->revision;
    // A merged draft was numbered before the store took it.
    draft_.revision = base_->revision;
    draft_.schemaVersion = base_->schemaVersion;
    // Listeners run before the selection is repaired, so ids may briefly name nothing; the lookups
    // return null in that case.
    emit draftChanged();
    setDirty(false);
    repairSelection();
}

// Goes from the outside in, because each lookup depends on the one before: the page is searched in
// the repaired scene, the control and the folder on the repaired page. Ids that still exist are
// kept, so a reload does not move the user elsewhere.
void SettingsModel::repairSelection()
{
    if (!profileIndex())
        setProfileId(draft_.profiles.empty() ? std::nullopt : std::optional(draft_.profiles.front().id));
    if (auto profile = profileIndex(); profile && !pageIndex()) {
        const auto& pages = draft_.profiles[*profile].pages;
        setPageId(pages.empty() ? std::nullopt : std::optional(pages.front().id));
    }
    if (controlId_) {
        const auto* page = currentPage();
        if (!page || !findControl(*controlId_, page->controls))
            setControlId(std::nullopt);
    }
    if (!openFolderControl())
        setFolderPath({});
}

// --- Layouts ----------------------------------------------------------------------------------

PadConfig::Layout SettingsModel::effectiveLayout(DeviceClass device) const
{
    // Without a page the result is the default grid of the class with no controls on it.
    const auto* page = currentPage();
    if (!page)
        return grid::effectiveLayout(device, {}, {});
    return grid::effectiveLayout(device, page->controls, page->layouts);
}

// The change gets the effective layout, and the result is stored. A class that had only its
// generated default therefore has a layout of its own after the first edit.
void SettingsModel::updateLayout(DeviceClass device, const std::function<void(Layout&)>& change)
{
    auto* page = selectedPage();
    if (!page)
        return;
    grid::updatePageLayout(*page, device, change);
    edited();
}

// A snapshot by value of the four edited classes. Callers take it before they change the control
// list: a class without a stored layout is generated from that list, so a later reading would
// already have shifted or added controls.
std::vector<std::pair<PadConfig::DeviceClass, Layout>> SettingsModel::currentLayouts(const PadConfig::Page& page) const
{
    std::vector<std::pair<DeviceClass, Layout>> layouts;
    for (auto device : grid::kEditedClasses)
        layouts.emplace_back(device, grid::effectiveLayout(device, page.controls, page.layouts));
    return layouts;
}

// Expects layouts taken before the control joined the page. Each class is reset to its snapshot,
// which drops any cell the generated default may have given the control, and then gets the control
// at the first free place.
void SettingsModel::placeOnClasses(const std::vector<std::pair<DeviceClass, Layout>>& layouts, const Control& control)
{
    auto* page = selectedPage();
    if (!page)
        return;
    auto span = grid::defaultSpan(control.kind);
    for (const auto& [device, taken] : layouts)
        grid::updatePageLayout(*page, device, [&](Layout& layout) {
            layout = taken;
            grid::placeAtFirstFree(layout, control.id, span.w, span.h);
        });
    edited();
}

// --- Removal with undo ------------------------------------------------------------------------

namespace {

// The control with the id that findControl finds (depth first): its list, its index there and
// the folder holding the list (none at the top level). Only that one is removed, also where a
// pad's edit repeated the id.
struct Hit {
    // The pointers lead into the page's own lists, so a hit must be used before those lists
    // change.
    std::vector<PadConfig::Control>* list;
    std::size_t index;
    const PadConfig::Control* folder;
};

// The parent is passed down one level at a time, so a hit names the folder directly around the
// control even when folders are nested.
std::optional<Hit> locate(const std::string& id, std::vector<PadConfig::Control>& controls,
                          const PadConfig::Control* folder = nullptr)
{
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (controls[i].id == id)
            return Hit{&controls, i, folder};
        if (controls[i].children)
            if (auto hit = locate(id, *controls[i].children, &controls[i]))
                return hit;
    }
    return std::nullopt;
}

// Puts a copy of the child at its old index, limited to the present length: index 4 in a folder
// that now has two children becomes the end. False means that the folder was not found.
bool insertIntoFolder(const std::string& folderId, std::vector<PadConfig::Control>& controls,
                      const PadConfig::Control& child, std::size_t index)
{
    for (auto& control : controls) {
        if (control.id == folderId) {
            if (!control.children)
                control.children.emplace();
            auto& children = *control.children;
            children.insert(children.begin() + static_cast<std::ptrdiff_t>(std::min(index, children.size())), child);
            return true;
        }
        if (control.children && insertIntoFolder(folderId, *control.children, child, index))
            return true;
    }
    return false;
}

// An empty title counts as missing, so notices do not show empty brackets.
std::string titleOrUntitled(const std::optional<std::string>& title)
{
    return title && !title->empty() ? *title : SettingsModel::kUntitled;
}

} // namespace

// Undo takes from the back, so past the limit the record dropped is the one at the front, the
// oldest.
void SettingsModel::pushRemoved(Removed record)
{
    removedStack_.push_back(std::move(record));
    if (removedStack_.size() > kMaxRemoved)
        removedStack_.erase(removedStack_.begin());
    emit removedStackChanged();
}

// Leaves an undo record for the control it removes. The id is taken by value because the caller's
// string may lie inside the control being erased.
void SettingsModel::removeControl(std::string id)
{
    auto* page = selectedPage();
    if (!page || !pageId_)
        return;
    const std::string profile = *profileId_;
    auto hit = locate(id, page->controls);
    if (!hit || hit->folder) {
        if (hit) {
            // A child has no cell on the grid, so the record keeps its folder and index in place
            // of placements. It is filled before the erase, which moves later children onto that
            // index.
            Removed record{profile, *pageId_, (*hit->list)[hit->index], hit->index, hit->folder->id, {}};
            hit->list->erase(hit->list->begin() + static_cast<std::ptrdiff_t>(hit->index));
            pushRemoved(std::move(record));
        }
        edited();
    } else {
        auto top = page->controls.begin() + static_cast<std::ptrdiff_t>(hit->index);
        auto path = folderPath_;
        // The removed control may itself be an open folder, so its id leaves the path.
        std::erase(path, id);
        setFolderPath(std::move(path));

        // Taken while the control is still listed: this captures its placements for the undo and,
        // for classes with generated layouts, the cells the other controls hold now.
        auto layouts = currentLayouts(*page);
        Removed record{profile, *pageId_, *top, static_cast<std::size_t>(top - page->controls.begin()), std::nullopt, {}};
        for (const auto& [device, layout] : layouts)
            if (const auto* placement = grid::placementOf(layout, id))
                record.placements.emplace_back(device, *placement);
        pushRemoved(std::move(record));

        page->controls.erase(top);
        // Ids can repeat on a page. If another top-level control carries this one, the placement
        // stays for it.
        const bool another = std::any_of(page->controls.begin(), page->controls.end(),
                                         [&](const Control& c) { return c.id == id; });
        for (auto& [device, layout] : layouts)
            grid::updatePageLayout(*page, device, [&](Layout& stored) {
                // Storing the snapshot keeps the remaining controls where they are. Generated anew
                // from the shorter list, a default layout would move each later control up by one
                // cell.
                stored = std::move(layout);
                if (!another)
                    std::erase_if(stored.placements, [&](const Placement& p) { return p.controlId == id; });
            });
        edited();
    }
    if (controlId_ == id)
        setControlId(std::nullopt);
}

std::optional<std::string> SettingsModel::controlTitle(const std::string& id) const
{
    const auto* page = currentPage();
    if (!page)
        return std::nullopt;
    const auto* control = findControl(id, page->controls);
    return control ? std::optional(control->title) : std::nullopt;
}

void SettingsModel::removeControlWithNotice(std::string id)
{
    // The title has to be read before the removal, since it cannot be looked up afterwards.
    auto title = controlTitle(id);
    removeControl(id);
    showNotice("「" + titleOrUntitled(title) + "」を削除しました（Ctrl+Z で取り消し）");
}

// Brings back the newest removal with its page selected. Scene and page are checked before the
// selection is touched, so an undo whose page is gone leaves the user where they are.
bool SettingsModel::undoRemove()
{
    if (removedStack_.empty())
        return false;
    Removed record = std::move(removedStack_.back());
    removedStack_.pop_back();
    emit removedStackChanged();

    auto profile = std::find_if(draft_.profiles.begin(), draft_.profiles.end(),
                                [&](const PadConfig::Profile& p) { return p.id == record.profileId; });
    if (profile == draft_.profiles.end())
        return false;
    if (std::none_of(profile->pages.begin(), profile->pages.end(),
                     [&](const PadConfig::Page& p) { return p.id == record.pageId; }))
        return false;

    // The scene comes first, because the page is looked up inside it. Changing the page also
    // closes any open folder, which is why the parent folder is opened only further down.
    setProfileId(record.profileId);
    setPageId(record.pageId);
    auto* page = selectedPage();
    if (!page)
        return false;

    if (record.parentId) {
        if (insertIntoFolder(*record.parentId, page->controls, record.control, record.index)) {
            edited();
            setFolderPath({*record.parentId});
        } else {
            // Its folder is gone: the control comes back at the top level, on the first free
            // place of each class, with no folder open.
            auto layouts = currentLayouts(*page);
            page->controls.push_back(record.control);
            placeOnClasses(layouts, record.control);
        }
    } else {
        // Read before the control returns to the list, so that generated layouts do not already
        // contain it when its saved placement is restored.
        auto layouts = currentLayouts(*page);
        page->controls.insert(page->controls.begin() +
                                  static_cast<std::ptrdiff_t>(std::min(record.index, page->controls.size())),
                              record.control);
        edited();
        for (const auto& [device, taken] : layouts) {
            auto saved = std::find_if(record.placements.begin(), record.placements.end(),
                                      [device = device](const auto& entry) { return entry.first == device; });
            if (saved == record.placements.end())
                continue;
            updateLayout(device, [&](Layout& layout) {
                // The control is in the list again, so the layout handed in may have given it a
                // cell already. Going back to the snapshot removes that before the old place is
                // tried.
                layout = taken;
                grid::restorePlacement(layout, saved->second);
            });
        }
    }
    setControlId(record.control.id);
    showNotice("「" + titleOrUntitled(record.control.title) + "」を戻しました");
    return true;
}

// Shows the text and starts a timer to clear it. Repeating the same text emits no signal but does
// start another timer.
void SettingsModel::showNotice(const std::string& text)
{
    if (notice_ != text) {
        notice_ = text;
        emit noticeChanged();
    }
    // The callback needs its own token, which is known only once schedule has returned. The shared
    // value starts at 0 and is filled in by the assignment, and the callback reads it when it
    // runs.
    auto token = std::make_shared<Scheduler::Token>(0);
    *token = scheduler_.schedule(kNoticeDuration, [this, text, token] { clearNoticeIfUnchanged(text, *token); });
    noticeTimers_.push_back(*token);
}

// A timer clears only its own text: if B has replaced A by the time A's timer fires, B stays. The
// token is dropped in either case, so the destructor does not cancel a timer that has already run.
void SettingsModel::clearNoticeIfUnchanged(const std::string& text, Scheduler::Token token)
{
    std::erase(noticeTimers_, token);
    if (notice_ == text) {
        notice_.reset();
        emit noticeChanged();
    }
}

// --- Drops, moves and sizes -------------------------------------------------------------------

std::vector<std::string> SettingsModel::obsScenes() const { return receiver_.obsStatus().scenes; }

// The sources are asked in a fixed order, built-in items, then the shortcut catalogue, then custom
// controls, and the first that knows the id wins.
std::optional<SettingsModel::Control> SettingsModel::resolveItem(const std::string& itemId) const
{
    if (auto control = toolbox_.builtInControl(itemId, obsScenes()))
        return control;
    if (auto control = ShortcutCatalog::shared().controlForRef(itemId))
        return control;
    return toolbox_.customControl(itemId);
}

std::optional<SettingsModel::Control> SettingsModel::appControl(const QUrl& file) const
{
    return toolbox_.appControl(file);
}

bool SettingsModel::dropNewControl(Control control, std::int64_t x, std::int64_t y, DeviceClass device)
{
    const auto* page = currentPage();
    if (!page)
        return false;
    auto span = grid::defaultSpan(control.kind);
    Layout layout = grid::effectiveLayout(device, page->controls, page->layouts);

    // A one-cell control dropped on a one-cell tile replaces it, but only once the drop is sure
    // to succeed: a refused drop changes nothing.
    std::optional<std::string> replaced;
    if (span == GridSpan{1, 1})
        if (const auto* occupant = grid::placementAt(layout, x, y); occupant && grid::spanOf(*occupant) == span) {
            replaced = occupant->controlId;
            // Removed from the trial copy only, which frees the cell so that the new control can
            // take it without pushing anything. The page still holds the occupant.
            std::erase_if(layout.placements, [&](const Placement& p) { return p.controlId == *replaced; });
        }
    auto placed = grid::placeAndPush(layout, control.id, x, y, span.w, span.h);
    if (!placed)
        return false;
    // From here on the drop changes the page. The replaced control goes through the normal removal
    // and so can be brought back by undo.
    if (replaced)
        removeControl(*replaced);

    auto* target = selectedPage();
    if (!target)
        return false;
    // Read after the replaced control has gone, so its cells count as free, and before the new one
    // is added, so it is not already placed. The class dropped on is left out because its layout
    // has been worked out above.
    std::vector<std::pair<DeviceClass, Layout>> others;
    for (const auto& entry : currentLayouts(*target))
        if (entry.first != device)
            others.push_back(entry);
    target->controls.push_back(control);
    updateLayout(device, [&](Layout& l) { l = *placed; });
    placeOnClasses(others, control);
    setControlId(control.id);
    return true;
}

bool SettingsModel::canDropPaletteItem(const std::string& itemId, std::int64_t x, std::int64_t y,
                                       DeviceClass device) const
{
    const auto* page = currentPage();
    if (!page)
        return true;
    auto control = resolveItem(itemId);
    if (!control)
        return true;
    auto span = grid::defaultSpan(control->kind);
    Layout layout = grid::effectiveLayout(device, page->controls, page->layouts);
    // One cell on one cell is a replacement, as in dropNewControl, so no push has to be tried.
    if (span == GridSpan{1, 1})
        if (const auto* occupant = grid::placementAt(layout, x, y); occupant && grid::spanOf(*occupant) == span)
            return true;
    return grid::placeAndPush(layout, control->id, x, y, span.w, span.h).has_value();
}

// The steps of a move, shared by moveControl and canDropControl so that the preview agrees with
// the drop. It tries a plain placement, then a swap with a larger control, then the wider search
// with a push. The layout passed in is not changed.
std::optional<Layout> SettingsModel::moveAttempts(const Layout& layout, const std::string& id, std::int64_t x,
                                                  std::int64_t y, GridSpan span, const Placement* old)
{
    if (auto gentle = grid::placeAndPush(layout, id, x, y, span.w, span.h, {}, true))
        return gentle;
    if (old) {
        // The control under the target cell, not counting the moved one, which may cover that cell
        // itself when it is shifted by less than its own size.
        const Placement* occupant = nullptr;
        for (const auto& p : layout.placements)
            if (p.controlId != id && grid::covers(p, x, y)) {
                occupant = &p;
                break;
            }
        if (occupant) {
            auto other = grid::spanOf(*occupant);
            // Spans are at most the grid's (10) in any layout a control could move on; the
            // occupant's stored span may be anything, so the areas are compared without overflow.
            __extension__ typedef __int128 Wide;
            // The swap is for a smaller control dropped on a larger one, such as 1 × 1 on 2 × 2
            // with areas 1 and 4. Equal or smaller occupants are left to the last attempt.
            if (Wide(span.w) * span.h < Wide(other.w) * other.h) {
                // The occupant moves by the opposite of the control's own step. A control going
                // from (4, 0) to (1, 0), onto a 2 × 2 one at (0, 0), sends that one to 0 + (4 - 1)
                // = 3, so it covers columns 3 and 4 including the old cell. The moved control is
                // then what gets pushed aside.
                __extension__ Wide ox = Wide(occupant->x) + (Wide(old->x) - x);
                __extension__ Wide oy = Wide(occupant->y) + (Wide(old->y) - y);
                auto clampCoord = [](Wide v) {
                    return static_cast<std::int64_t>(std::clamp<Wide>(v, INT64_MIN, INT64_MAX));
                };
                if (auto swapped = grid::placeAndPush(layout, occupant->controlId, clampCoord(ox), clampCoord(oy),
                                                      other.w, other.h, {}, true))
                    return swapped;
            }
        }
    }
    // The last attempt is not nested, so it may also look for the nearest position where pushing
    // one level makes room.
    return grid::placeAndPush(layout, id, x, y, span.w, span.h);
}

bool SettingsModel::moveControl(const std::string& id, std::int64_t x, std::int64_t y, DeviceClass device)
{
    const auto* page = currentPage();
    if (!page)
        return false;
    Layout layout = grid::effectiveLayout(device, page->controls, page->layouts);
    const Placement* old = grid::placementOf(layout, id);
    GridSpan span;
    // A placed control keeps its span. One without a cell in this class, as when the grid was
    // full, gets the default span of its kind, but only if it is at the top level of the page.
    if (old) {
        span = grid::spanOf(*old);
    } else {
        auto top = std::find_if(page->controls.begin(), page->controls.end(), [&](const Control& c) { return c.id == id; });
        if (top == page->controls.end())
            return false;
        span = grid::defaultSpan(top->kind);
    }
    auto moved = moveAttempts(layout, id, x, y, span, old);
    if (!moved)
        return false;
    updateLayout(device, [&](Layout& l) { l = std::move(*moved); });
    setControlId(id);
    return true;
}

bool SettingsModel::canDropControl(const std::string& id, std::int64_t x, std::int64_t y, DeviceClass device) const
{
    const auto* page = currentPage();
    if (!page)
        return false;
    Layout layout = grid::effectiveLayout(device, page->controls, page->layouts);
    const Placement* old = grid::placementOf(layout, id);
    if (!old)
        return true;
    return moveAttempts(layout, id, x, y, grid::spanOf(*old), old).has_value();
}

// For the open folder with three children, a new item at index 1 replaces the second child, index
// 3 or 7 appends, and a negative index inserts at the front. A control already in the folder is
// moved within the list instead.
bool SettingsModel::dropIntoFolder(const DragPayload& payload, std::int64_t index)
{
    // Without a folder to take it, a drop is refused rather than lost.
    const Control* folder = openFolderControl();
    if (!folder)
        return false;
    const std::size_t at = index < 0 ? 0 : static_cast<std::size_t>(index);
    if (payload.kind == DragPayload::Kind::control) {
        updateFolderChildren([&](Controls& children) { moveControlInList(children, payload.id, at); });
        setControlId(payload.id);
        return true;
    }
    std::optional<Control> control = payload.kind == DragPayload::Kind::app ? appControl(payload.file)
                                                                            : resolveItem(payload.id);
    if (!control)
        return false;
    // A child on that cell is replaced in its place, with an undo record. It is taken by its
    // position: a control elsewhere on the page with the same id (ids read from a file need not
    // be unique) stays where it is.
    const bool replacing = folder->children && index >= 0 && at < folder->children->size();
    if (replacing)
        pushRemoved({*profileId_, *pageId_, (*folder->children)[at], at, folder->id, {}});
    updateFolderChildren([&](Controls& children) {
        // The size is tested again because pushRemoved has emitted a signal since the first test.
        if (replacing && at < children.size())
            children[at] = *control;
        else
            children.insert(children.begin() + static_cast<std::ptrdiff_t>(std::min(at, children.size())), *control);
    });
    setControlId(control->id);
    return true;
}

// None when the control has no placement in this class, as for a child of a folder.
std::optional<GridSpan> SettingsModel::controlSize(const std::string& id, DeviceClass device) const
{
    const auto* page = currentPage();
    if (!page)
        return std::nullopt;
    Layout layout = grid::effectiveLayout(device, page->controls, page->layouts);
    const auto* placement = grid::placementOf(layout, id);
    return placement ? std::optional(grid::spanOf(*placement)) : std::nullopt;
}

// Applies one span to the classes where the control is placed and skips the others. It returns
// false, with nothing stored, as soon as one of them cannot take the span.
bool SettingsModel::setControlSize(const std::string& id, std::int64_t w, std::int64_t h)
{
    const auto* page = currentPage();
    if (!page)
        return false;
    // Every class is worked out before any is stored: a size one class cannot take is refused on
    // all of them, so the classes never disagree about a control the user saw refused.
    std::vector<std::pair<DeviceClass, Layout>> resizedLayouts;
    for (const auto& [device, layout] : currentLayouts(*page)) {
        const auto* placement = grid::placementOf(layout, id);
        if (!placement)
            continue;
        // The corner stays if it can. The rectangle is clamped into the grid, so a width of 3
        // asked for at column 2 of a four-column grid starts at column 1.
        auto resized = grid::placeAndPush(layout, id, placement->x, placement->y, w, h);
        if (!resized) {
            // The control's own placement is left out of the search, so the cells it occupies now
            // count as free for its new size.
            std::vector<Placement> others;
            for (const auto& p : layout.placements)
                if (p.controlId != id)
                    others.push_back(p);
            if (auto free = grid::firstFreeRegion(layout.columns, layout.rows, others, w, h))
                resized = grid::placeAndPush(layout, id, free->x, free->y, w, h);
        }
        if (!resized)
            return false;
        resizedLayouts.emplace_back(device, std::move(*resized));
    }
    // Not placed on any grid (a folder's child): there is no cell to give a span to.
    if (resizedLayouts.empty())
        return false;
    // Reached only when each class that holds the control has a result, so storing them cannot
    // stop halfway on a refusal.
    for (auto& [device, resized] : resizedLayouts)
        updateLayout(device, [&](Layout& l) { l = std::move(resized); });
    return true;
}

} // namespace corvane
