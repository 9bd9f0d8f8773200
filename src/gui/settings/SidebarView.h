#pragma once
// The left pane of the settings window: the draft's scenes with the selected one marked and the
// default one starred, the buttons that add, remove and edit a scene, and below them the device
// picker. A click selects a scene, a double click selects it and opens its settings.

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QMessageBox;
class QToolButton;
class QVBoxLayout;

namespace corvane {

class PaneSlot;
class SettingsModel;

class SidebarView : public QWidget {
    Q_OBJECT
public:
    static inline const QString kUnnamed = QStringLiteral("（名前なし）");
    static inline const QString kDefaultHelp = QStringLiteral("合うアプリが無い時はこのシーン");
    static inline const QString kRemoveHelp = QStringLiteral("選んだシーンを消す");
    static inline const QString kEditHelp = QStringLiteral("シーンを直す（名前・切り替えるアプリ）");
    static inline const QString kConfirmTitle = QStringLiteral("このシーンを消しますか？");
    static inline const QString kConfirmRemove = QStringLiteral("消す");
    static inline const QString kConfirmCancel = QStringLiteral("キャンセル");

    // Makes the scene settings sheet for a scene; `close` ends the editing. Set by the view that
    // owns the sheet; without it, editing only records which scene is being edited.
    using SheetFactory = std::function<QWidget*(const std::string& profileId, std::function<void()> close)>;

    explicit SidebarView(SettingsModel& model, QWidget* parent = nullptr);
    ~SidebarView() override;

    void select(const std::string& profileId);
    void selectAndEdit(const std::string& profileId);
    void editSelected();
    // Opens the removal confirmation.
    void askToRemoveSelected();
    // The confirmation's destructive action: removes the selected scene, if any.
    void removeSelected();

    const std::optional<std::string>& editing() const { return editing_; }
    void setEditing(std::optional<std::string> profileId);
    bool confirmRemove() const { return confirmRemove_; }
    // The confirmation while it shows.
    QMessageBox* confirmation() const { return confirmation_; }
    QWidget* sheet() const { return sheet_; }
    void setSheetFactory(SheetFactory factory) { sheetFactory_ = std::move(factory); }

    // Where the scene menu (the add button) and the device picker go.
    PaneSlot& addMenuSlot() const { return *addMenuSlot_; }
    PaneSlot& devicePickerSlot() const { return *devicePickerSlot_; }
    QToolButton* removeButton() const { return removeButton_; }
    QToolButton* editButton() const { return editButton_; }

    // The rows as shown, for the window's readers and tests.
    struct RowState {
        std::string id;
        QString name;
        bool selected = false;
        bool isDefault = false;
    };
    std::vector<RowState> rows() const;
    // The row widget of a scene (none for an unknown id).
    QWidget* rowWidget(const std::string& profileId) const;

signals:
    void editingChanged();

private:
    void rebuildRows();
    void updateSelection();

    SettingsModel& model_;
    std::optional<std::string> editing_;
    bool confirmRemove_ = false;
    QVBoxLayout* rowsLayout_ = nullptr;
    std::vector<QWidget*> rowWidgets_;
    QToolButton* removeButton_ = nullptr;
    QToolButton* editButton_ = nullptr;
    PaneSlot* addMenuSlot_ = nullptr;
    PaneSlot* devicePickerSlot_ = nullptr;
    QMessageBox* confirmation_ = nullptr;
    QWidget* sheet_ = nullptr;
    SheetFactory sheetFactory_;
};

} // namespace corvane
