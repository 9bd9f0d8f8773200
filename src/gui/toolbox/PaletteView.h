#pragma once
// The settings window's toolbox column: a search field and, in groups that open and close, the
// user's own tools, the six catalogue sections with the user's changes, the installed
// applications and one group per shortcut catalogue. Rows are dragged onto the grid or into a
// folder; a click opens the tool editor, in which the user makes the row's tool their own.
//
// The rows are a model filtered at each keystroke and painted only where visible: nothing is
// rebuilt, read from disk or looked up per keystroke.

#include "gui/selection/ActionEditor.h"
#include "gui/toolbox/ToolEditorSheet.h"
#include "toolbox/PaletteRules.h"

#include <QModelIndex>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QTreeView;

namespace corvane {

class Applications;
class PaletteModel;
class PaletteTree;
class SettingsModel;
class ShortcutCatalog;
class ToolboxCustom;

class PaletteView : public QWidget {
    Q_OBJECT
public:
    static inline const QString kPlaceholder = QStringLiteral("検索");
    static inline const QString kHint = QStringLiteral("道具をドラッグしてマスに置きます。クリックで自分用に直せます");
    static inline const QString kRowBadgeTip = QStringLiteral("自分で直した道具");
    static inline const QString kHeaderBadgeTip =
        QStringLiteral("自分で直した道具があります（右クリックで初期状態に戻せます）");
    static constexpr std::size_t kSceneShortcutCount = 15;

    // What a row of the list is.
    enum class RowKind { header, tool, app, makeScene };

    // `custom`, `applications`, `catalog` and `model` outlive the view.
    PaletteView(SettingsModel& model, ToolboxCustom& custom, const Applications& applications,
        const ShortcutCatalog& catalog, ActionEditorServices services, QWidget* parent = nullptr);
    ~PaletteView() override;

    // OBS's scene names, in its order.
    void setScenes(std::vector<std::string> scenes);

    QLineEdit* searchField() const { return search_; }
    QTreeView* list() const;
    const std::set<std::string>& open() const { return open_; }
    const std::vector<Palette::AppEntry>& apps() const { return apps_; }
    const ToolboxCustom& customStore() const { return custom_; }
    const std::optional<ToolEditTarget>& editing() const { return editing_; }
    ToolEditorSheet* sheet() const { return sheet_; }
    bool isSearching() const;

    // The groups as they are now, before the search.
    const std::vector<PaletteGroup>& groups() const { return groups_; }
    // The titles of the groups shown, in order.
    std::vector<std::string> shownGroups() const;
    // The header of a shown group, the row of a shown entry (by its id) or application (by its
    // file), the "make a scene" row of a shown catalogue; invalid when not shown.
    QModelIndex groupIndex(const std::string& title) const;
    QModelIndex entryIndex(const std::string& id) const;
    QModelIndex appIndex(const QUrl& url) const;
    QModelIndex makeSceneIndex(const std::string& title) const;
    bool isExpanded(const std::string& title) const;

    RowKind kindOf(const QModelIndex& index) const;
    const ToolEntry* entryAt(const QModelIndex& index) const;
    const PaletteGroup* groupAt(const QModelIndex& index) const;

    // What a click on a row does (a header opens or closes, a tool row opens the editor, the
    // catalogue row makes a scene; an application row does nothing).
    void activate(const QModelIndex& index);
    // The row's context menu; null for a row without one. The caller owns it.
    QMenu* contextMenu(const QModelIndex& index);
    // Opens the tool editor on an entry of a group.
    void openEditor(const ToolEntry& entry, const std::string& section);

    // Dragging a row: its drag data (null for a row that cannot be dragged; the caller owns it),
    // the start (the editor model learns what is dragged) and the end, dropped or not.
    QMimeData* dragData(const QModelIndex& index) const;
    void dragStarted(const QModelIndex& index);
    void dragEnded();

    // An application's icon, resolved the first time it is asked for and kept; null when it has
    // none (the row shows the "app" symbol).
    QPixmap appIcon(const std::string& icon);
    // A catalogue header's icon: its first application's, else null (the group's symbol).
    QPixmap headerIcon(const PaletteGroup& group);

signals:
    void editingChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scanApps();
    void rebuild();
    void refilter();
    void applyExpansion();
    void expansionChanged(const QModelIndex& index, bool expanded);
    // A change of the user's tools that did not reach the disk: a notice and an activity line.
    void reportNotStored(bool stored);

    SettingsModel& model_;
    ToolboxCustom& custom_;
    const Applications& applications_;
    const ShortcutCatalog& catalog_;
    ActionEditorServices services_;
    std::vector<std::string> scenes_;

    QLineEdit* search_ = nullptr;
    QLabel* hint_ = nullptr;
    PaletteTree* tree_ = nullptr;
    PaletteModel* rows_ = nullptr;

    std::set<std::string> open_;
    std::vector<Palette::AppEntry> apps_;
    std::map<std::string, std::string> iconById_;
    std::map<std::string, QPixmap> icons_;
    std::vector<PaletteGroup> groups_;
    std::optional<ToolEditTarget> editing_;
    QPointer<ToolEditorSheet> sheet_;
    bool applyingExpansion_ = false;
};

} // namespace corvane
