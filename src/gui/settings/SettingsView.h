#pragma once
// The settings window's root view: the pairing banner across the top, then three panes side by
// side (the scene sidebar; the canvas above the selected control's panel; the toolbox), and the
// advertisement banner along the bottom. It keeps the editor model in step with configurations
// stored from elsewhere (a pad's edit) while the user has no unsaved edits, and hands the OBS
// scene and input names to the panes that offer them.

#include <QString>
#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QSplitter;

namespace corvane {

class PaneSlot;
class Receiver;
class SettingsModel;
class SidebarView;

class SettingsView : public QWidget {
    Q_OBJECT
public:
    // Widths and heights of the panes: minimum, ideal, maximum (0: none).
    struct Extent {
        int minimum;
        int ideal;
        int maximum;
    };
    static constexpr Extent kSidebarWidth{190, 210, 300};
    static constexpr Extent kEditorWidth{520, 720, 0};
    static constexpr Extent kCanvasHeight{320, 520, 0};
    static constexpr Extent kSelectedPanelHeight{170, 230, 420};
    static constexpr Extent kPaletteWidth{240, 280, 420};
    static constexpr int kMinimumWidth = 1000;
    static constexpr int kMinimumHeight = 640;
    // Shown in the canvas's lower left corner while the last save could not be stored.
    static inline const QString kUnsavedText = QStringLiteral("未保存（自動で再試行中）");

    SettingsView(SettingsModel& model, Receiver& receiver, QWidget* parent = nullptr);
    ~SettingsView() override;

    SettingsModel& model() const { return model_; }
    SidebarView& sidebar() const { return *sidebar_; }

    // The places other views fill.
    PaneSlot& pairingBannerSlot() const { return *pairingBanner_; }
    PaneSlot& canvasSlot() const { return *canvas_; }
    PaneSlot& selectedPanelSlot() const { return *selectedPanel_; }
    PaneSlot& paletteSlot() const { return *palette_; }
    PaneSlot& adBannerSlot() const { return *adBanner_; }
    // The unsaved-state line; hidden while saves succeed.
    QLabel& unsavedLabel() const { return *unsaved_; }
    QSplitter& panes() const { return *panes_; }
    QSplitter& editorColumn() const { return *editorColumn_; }

    // OBS's scene names in its order, and its input names sorted; both empty while OBS is not
    // connected. Read afresh from the receiver at each call.
    std::vector<std::string> obsScenes() const;
    std::vector<std::string> obsInputs() const;

signals:
    // OBS's scene or input names changed (at most once per frame, while the window is shown).
    void obsListsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void storeDidChange();
    void obsDidChange();
    // Whether the panes show the scene and input names OBS has now.
    bool obsNamesShown() const;
    void showSaveState();
    void placeUnsavedLabel();

    SettingsModel& model_;
    Receiver& receiver_;
    SidebarView* sidebar_ = nullptr;
    PaneSlot* pairingBanner_ = nullptr;
    PaneSlot* canvas_ = nullptr;
    PaneSlot* selectedPanel_ = nullptr;
    PaneSlot* palette_ = nullptr;
    PaneSlot* adBanner_ = nullptr;
    QSplitter* panes_ = nullptr;
    QSplitter* editorColumn_ = nullptr;
    // The OBS names as the panes were last given them.
    std::vector<std::string> shownScenes_;
    std::vector<std::string> shownInputs_;
    QLabel* unsaved_ = nullptr;
};

} // namespace corvane
