#pragma once
// The settings window's one model: a draft of the stored configuration, the selection, the undo
// records of removed controls and a passing notice. Every change the window makes goes through
// it; each edit marks the draft dirty, and the whole draft is saved 0.4 s after the last edit as
// the next revision, by the road a pad's accepted edit takes, and reaches every pad.

#include "editor/DragPayload.h"
#include "editor/DraftSaver.h"
#include "editor/GridLayout.h"
#include "model/PadConfig.h"
#include "platform/Clock.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

class Receiver;
class ToolboxItems;

class SettingsModel : public QObject {
    Q_OBJECT
public:
    using Control = PadConfig::Control;
    using Controls = std::vector<PadConfig::Control>;
    using DeviceClass = PadConfig::DeviceClass;

    static constexpr std::chrono::milliseconds kSaveDelay{400};
    // A save that could not be stored is tried again after 1 s, then 2, 4 … and at most 30 s.
    static constexpr std::chrono::milliseconds kFirstRetry{1000};
    static constexpr std::chrono::milliseconds kLongestRetry{30000};
    // Stored documents from this size on are copied, merged, encoded and written away from the
    // event loop when saved or reloaded.
    static constexpr std::size_t kOffThreadBytes = 256 * 1024;
    static constexpr std::chrono::milliseconds kNoticeDuration{3000};
    static constexpr std::size_t kMaxRemoved = 30;
    static inline const std::string kNewProfileName = "新しいシーン";
    // Stands for a control whose title is empty in the notices.
    static inline const std::string kUntitled = "ボタン";

    // One undo record: a removed control and where it was.
    struct Removed {
        std::string profileId;
        std::string pageId;
        Control control;
        std::size_t index = 0;               // among the page's controls or the folder's children
        std::optional<std::string> parentId; // the folder that held it
        // Top-level controls only: the placement on each edited class where it was placed.
        std::vector<std::pair<DeviceClass, PadConfig::Placement>> placements;
    };

    // The draft and its base revision come from the receiver's stored configuration; the first
    // scene and its first page are selected. Saves and notices are timed through `scheduler`;
    // toolbox items are made through `toolbox`.
    SettingsModel(Receiver& receiver, Scheduler& scheduler, const ToolboxItems& toolbox, QObject* parent = nullptr);
    // Cancels the pending save and notice timers (an unsaved draft is not saved: see
    // flushPendingSave).
    // Waits for a save or reload being made ready away from the event loop, and drops it.
    ~SettingsModel() override;

    // Published state.
    const PadConfig& draft() const { return draft_; }
    const std::optional<std::string>& profileId() const { return profileId_; }
    const std::optional<std::string>& pageId() const { return pageId_; }
    const std::optional<std::string>& controlId() const { return controlId_; }
    const std::vector<std::string>& folderPath() const { return folderPath_; }
    DeviceClass device() const { return device_; }
    bool dirty() const { return dirty_; }
    const std::vector<Removed>& removedStack() const { return removedStack_; }
    const std::optional<std::string>& notice() const { return notice_; }
    // The last save could not be stored: the draft is kept and the save is being retried.
    bool saveFailing() const { return saver_.failing(); }
    // Plain state.
    const std::optional<std::string>& dragging() const { return dragging_; }
    bool autoSave() const { return autoSave_; }
    std::int64_t baseRevision() const { return baseRevision_; }
    // A save or reload is being made ready away from the event loop.
    bool busy() const { return saver_.busy(); }
    // Documents from this size on are saved and reloaded away from the event loop.
    std::size_t offThreadBytes = kOffThreadBytes;
    Receiver& receiver() const { return receiver_; }
    // The timers of the model and of the views that work with it.
    Scheduler& scheduler() const { return scheduler_; }
    const ToolboxItems& toolbox() const { return toolbox_; }

    // Where a control lies: its scene, page and id. An edit made for a control carries it, so
    // one that lands after the selection moved on still reaches that control and no other.
    struct ControlRef {
        std::string profileId;
        std::string pageId;
        std::string controlId;
        bool operator==(const ControlRef&) const = default;
    };

    // Selection, written by the views. A new page id empties the folder path.
    void setProfileId(std::optional<std::string> id);
    void setPageId(std::optional<std::string> id);
    void setControlId(std::optional<std::string> id);
    void setFolderPath(std::vector<std::string> path);
    void setDevice(DeviceClass device);
    // "palette:" + a toolbox item id, or a control id; cleared by the grid at a drop.
    void setDragging(std::optional<std::string> what) { dragging_ = std::move(what); }
    // True (with autoSave) schedules the save; false never saves.
    void setDirty(bool dirty);
    // The scene settings' automatic switching; an edit.
    void setAutoSwitch(bool on);

    // Lookups in the draft; pointers stay valid until the next edit or reload.
    std::optional<std::size_t> profileIndex() const;
    std::optional<std::size_t> pageIndex() const;
    const PadConfig::Page* currentPage() const;
    const Control* selectedControl() const;
    const Control* openFolderControl() const;
    // The selected control's place; none while no control of the current page is selected.
    std::optional<ControlRef> selectedControlRef() const;
    // The place of the control `id` on the current page; none without a current page.
    std::optional<ControlRef> refOnCurrentPage(const std::string& id) const;
    // The control at that place (the first match in document order), wherever the selection is.
    const Control* controlAt(const ControlRef& ref) const;
    // Depth first: a control's children are searched before its next sibling.
    static const Control* findControl(const std::string& id, const Controls& controls);

    void openFolder(const std::string& folderId);
    // Empties the folder path when the page id is no longer `previous`.
    void pageChanged(const std::optional<std::string>& previous);

    // Edits of controls. Both mark the draft dirty also when nothing matched.
    void updateSelectedControl(const std::function<void(Control&)>& change);
    void updateFolderChildren(const std::function<void(Controls&)>& change);
    // Edits the control at that place; an edit for a control that is gone changes nothing and
    // is no edit (false).
    bool updateControlAt(const ControlRef& ref, const std::function<void(Control&)>& change);
    static bool updateControl(const std::string& id, Controls& controls, const std::function<void(Control&)>& change);
    static bool updateChildren(const std::string& folderId, Controls& controls,
                               const std::function<void(Controls&)>& change);
    // Appended when the index is outside the list, else replacing that element.
    static void insertOrReplaceControl(Controls& controls, std::ptrdiff_t index, Control control);
    static void moveControlInList(Controls& controls, const std::string& id, std::size_t index);

    // Scenes and pages.
    void addProfile(PadConfig::Profile profile);
    void newProfile();
    // By value: callers may pass the id of the scene being removed.
    void deleteProfile(std::string id);
    void renameProfile(const std::string& id, const std::string& name);
    void addProfileApp(const std::string& bundleId);
    void removeProfileApp(const std::string& bundleId);
    void setDefaultProfile(std::optional<std::string> id);
    void addPage();

    // Saving.
    void scheduleSave();
    // Normalises status keys and stores the draft as the next revision (sent to every pad). When
    // another document was stored since the draft was taken, the draft's changes since then are
    // merged onto it (the draft's values hold where both changed one, and an activity line names
    // what they replaced) and the draft becomes the result. A save the receiver could not store
    // keeps the draft and `dirty`, and is retried. A large draft is copied, merged, encoded and
    // written away from the event loop; it is stored when that is done.
    void saveNow();
    // Stores unsaved edits before returning, a save under way included (at quit). False when
    // some could not be stored.
    bool flushPendingSave();
    // The scenes and pages whose edits are not stored yet, for a line such as
    // "シーン「Scene」のページ「1」、シーン「Old」（削除）"; empty when none are.
    std::string unsavedEdits() const;
    // Takes the stored configuration as the new draft, at once.
    void reloadFromServer();
    // Another document was stored (a pad's edit): taken as the draft when the draft holds no
    // unsaved edits (a large one away from the event loop); an unsaved draft is merged onto it
    // at its save.
    void storeDidChange();
    // Both say whether any status key changed.
    static bool normalizeControls(Controls& controls);
    static bool normalizeDraft(PadConfig& draft);

    // Layouts of the selected page.
    PadConfig::Layout effectiveLayout(DeviceClass device) const;
    void updateLayout(DeviceClass device, const std::function<void(PadConfig::Layout&)>& change);

    // Removal with undo.
    void removeControl(std::string id);
    void removeControlWithNotice(std::string id);
    bool undoRemove();
    void showNotice(const std::string& text);

    // Drops, moves and sizes on the grid of a device class.
    // A new control (with a fresh id) at a cell, and at the first free place of the other classes.
    bool dropNewControl(Control control, std::int64_t x, std::int64_t y, DeviceClass device);
    bool canDropPaletteItem(const std::string& itemId, std::int64_t x, std::int64_t y, DeviceClass device) const;
    bool moveControl(const std::string& id, std::int64_t x, std::int64_t y, DeviceClass device);
    bool canDropControl(const std::string& id, std::int64_t x, std::int64_t y, DeviceClass device) const;
    // A control moved among the open folder's children, or a new one put at the cell's index.
    bool dropIntoFolder(const DragPayload& payload, std::int64_t index);
    std::optional<GridSpan> controlSize(const std::string& id, DeviceClass device) const;
    // The span on every class where the control is placed; false, with nothing changed, when one
    // of them has no room for it or it is placed nowhere.
    bool setControlSize(const std::string& id, std::int64_t w, std::int64_t h);
    // A fresh control for a toolbox item id: built-in item, then "lib:" reference, then
    // "custom:" tool.
    std::optional<Control> resolveItem(const std::string& itemId) const;
    // A fresh application button for a dropped file; none when it is no application.
    std::optional<Control> appControl(const QUrl& file) const;

signals:
    void draftChanged();
    void profileIdChanged();
    void pageIdChanged();
    void controlIdChanged();
    void folderPathChanged();
    void deviceChanged();
    void dirtyChanged();
    void removedStackChanged();
    void noticeChanged();
    void saveFailingChanged();

private:
    // Saves the draft and takes newly stored documents as the draft.
    friend class DraftSaver;
    // Takes `document` as the draft, based on `stored`, and repairs the selection.
    void adopt(PadConfig&& document, std::shared_ptr<const PadConfig> stored);
    void repairSelection();
    PadConfig& mutableDraft();

    PadConfig::Profile* selectedProfile();
    PadConfig::Page* selectedPage();
    // Ends every edit: the draft was changed in place.
    void edited();
    void pushRemoved(Removed record);
    std::optional<std::string> controlTitle(const std::string& id) const;
    // The gentle, swap and full attempts of a move, on a layout that places the control.
    static std::optional<PadConfig::Layout> moveAttempts(const PadConfig::Layout& layout, const std::string& id,
                                                         std::int64_t x, std::int64_t y, GridSpan span,
                                                         const PadConfig::Placement* old);
    // The layouts of the edited classes as they are now, the page's default ones included.
    std::vector<std::pair<DeviceClass, PadConfig::Layout>> currentLayouts(const PadConfig::Page& page) const;
    // Puts a control on each taken layout's first free place and stores the layouts.
    void placeOnClasses(const std::vector<std::pair<DeviceClass, PadConfig::Layout>>& layouts,
                        const Control& control);
    void clearNoticeIfUnchanged(const std::string& text, Scheduler::Token token);
    std::vector<std::string> obsScenes() const;

    Receiver& receiver_;
    Scheduler& scheduler_;
    const ToolboxItems& toolbox_;

    PadConfig draft_;
    std::optional<std::string> profileId_;
    std::optional<std::string> pageId_;
    std::optional<std::string> controlId_;
    std::vector<std::string> folderPath_;
    DeviceClass device_ = DeviceClass::phonePortrait;
    std::optional<std::string> dragging_;
    bool dirty_ = false;
    bool autoSave_ = true;
    std::int64_t baseRevision_ = 0;
    // The document the draft was taken from (for a merge), shared with the store while it is the
    // stored one: a merge is needed exactly when it no longer is.
    std::shared_ptr<const PadConfig> base_;
    std::uint64_t edits_ = 0; // counts edits, to tell whether any came during a save
    std::vector<Removed> removedStack_;
    std::optional<std::string> notice_;
    std::vector<Scheduler::Token> noticeTimers_;
    // Last: it reads the draft until it stops.
    DraftSaver saver_{*this};
};

} // namespace corvane
