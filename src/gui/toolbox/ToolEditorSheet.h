#pragma once
// The sheet in which the user makes a toolbox row their own: a working copy of the row's control
// (name, icon, colour, and the actions or value target of its kind), the section it is filed
// under, and "保存" or "削除" into the custom tools. Nothing is stored before either; "やめる",
// Escape and closing store nothing. The pads' configuration is never touched here.

#include "gui/selection/ActionEditor.h"
#include "gui/selection/Popover.h"
#include "model/PadConfig.h"
#include "toolbox/ToolEntry.h"

#include <QDialog>
#include <QPointer>

#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace corvane {

class ControlTile;
class TargetEditor;
class ToolboxCustom;

class ToolEditorSheet : public QDialog {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("道具をカスタマイズ");
    static constexpr int kWidth = 620;
    static constexpr int kTileSize = 84;
    static constexpr int kMinimumFormHeight = 260;

    ToolEditorSheet(ToolEditTarget target, std::vector<std::pair<std::string, std::string>> sections,
        std::vector<std::string> scenes, PadConfig::Control control, ToolboxCustom& custom,
        ActionEditorServices services, QWidget* parent = nullptr);
    ~ToolEditorSheet() override;

    const ToolEditTarget& target() const { return target_; }
    const PadConfig::Control& control() const { return control_; }
    const std::string& section() const { return section_; }

    // "保存" and "削除": store into the custom tools, then close.
    void save();
    void remove();

signals:
    // "保存" or "削除" changed the tools but the write did not reach the disk.
    void notStored();

public:

    // Parts, for tests and pictures.
    QLineEdit* nameField() const { return name_; }
    QComboBox* destinationPicker() const { return destination_; }
    QLabel* noteLabel() const { return note_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* deleteButton() const { return delete_; }
    QPushButton* iconButton() const { return iconButton_; }
    QPushButton* colorButton() const { return colorButton_; }
    ControlTile* preview() const { return preview_; }
    // The section headings of the kind's editors, in order, and the editors themselves.
    QStringList sectionTitles() const;
    std::vector<ActionEditor*> actionEditors() const;
    TargetEditor* targetEditor() const { return targetEditor_; }
    Popover* iconPopover() const { return iconPopover_; }

    // Sets a symbol icon from the picker.
    void chooseSymbol(const std::string& name);
    // Sets the colour from the picker.
    void chooseColor(const QColor& color);

private:
    void edited();
    void buildKindEditors();
    void buildStepSections();
    void addSection(QVBoxLayout* layout, const QString& title, Boxed<PadConfig::Action> PadConfig::Control::*slot,
        bool allowNone);
    void showIconPicker();
    void pickColor();
    void refreshNote();
    void refreshColorButton();

    ToolEditTarget target_;
    std::vector<std::pair<std::string, std::string>> sections_;
    std::vector<std::string> scenes_;
    PadConfig::Control control_;
    std::string section_;
    ToolboxCustom& custom_;
    ActionEditorServices services_;

    ControlTile* preview_ = nullptr;
    QPushButton* iconButton_ = nullptr;
    QPushButton* colorButton_ = nullptr;
    QLineEdit* name_ = nullptr;
    QWidget* kindBox_ = nullptr;
    QVBoxLayout* kindLayout_ = nullptr;
    QWidget* stepsBox_ = nullptr;
    TargetEditor* targetEditor_ = nullptr;
    QComboBox* destination_ = nullptr;
    QLabel* note_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
    QPointer<Popover> iconPopover_;
    std::vector<QPointer<ActionEditor>> editors_;
    bool stepsShown_ = false;
};

} // namespace corvane
