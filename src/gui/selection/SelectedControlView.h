#pragma once
// The editor of the selected control, under the canvas: its face (a menu that changes the icon)
// and colour beside a form with its title and the rows of its kind. It keeps no copy of the
// control: every refresh reads it from the model and every change goes through the model, which
// saves it automatically.
//
// The form is built when the selected control, its kind or the presence of its value target
// (for buttons, of its action) changes; any other change refreshes the shown values in place, so
// a field being typed in keeps its focus, cursor and composition across saves and reloads.

#include "editor/SettingsModel.h"
#include "gui/selection/ActionEditor.h"
#include "gui/selection/ImageCropView.h"
#include "gui/selection/Popover.h"
#include "model/PadConfig.h"

#include <QColorDialog>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QAction;
class QButtonGroup;
class QFormLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;

namespace corvane {

class KnobFunctionPicker;
class StylePicker;
class TargetEditor;

class InspectorView : public QWidget {
    Q_OBJECT
public:
    static inline const QString kHint = QStringLiteral("右の道具箱からドラッグして、上の空のマスに置きます");
    static inline const QString kUnknownKind = QStringLiteral("この種類はまだ PC で直せません");
    static constexpr int kTileSide = 84;
    static constexpr int kFormMaxWidth = 520;

    InspectorView(SettingsModel& model, ActionEditorServices services, std::vector<std::string> scenes,
                  std::vector<std::string> inputs, QWidget* parent = nullptr);
    ~InspectorView() override;

    // OBS's scene names (for the action editors) and input names (for the value target).
    void setScenes(std::vector<std::string> scenes);
    void setInputs(std::vector<std::string> inputs);

    // Reads the selected control again (the model's signals call it).
    void refresh();

    // The user's commands, as the menu, the colour well and the size picker give them.
    void showSymbols();
    void chooseIconImage();
    void removeIcon();
    void openColorWell();
    void chooseColor(const QColor& color);

    // Parts, for tests and pictures.
    QLabel* hint() const { return hint_; }
    QScrollArea* scrollArea() const { return scroll_; }
    QAbstractButton* iconButton() const { return iconButton_; }
    QMenu* iconMenu() const { return iconMenu_; }
    QAction* symbolsAction() const { return symbolsAction_; }
    QAction* pictureAction() const { return pictureAction_; }
    QAction* noIconAction() const { return noIconAction_; }
    QAbstractButton* colorWell() const { return colorWell_; }
    QColorDialog* colorDialog() const { return colorDialog_; }
    QLineEdit* titleField() const { return title_; }
    Popover* symbolPopover() const { return symbols_; }
    ImageCropView* cropSheet() const { return cropping_; }
    // The kind's rows (null when the kind shows none).
    ActionEditor* actionEditor(ActionBinding::Slot slot) const;
    KnobFunctionPicker* functionPicker() const { return function_; }
    StylePicker* stylePicker() const { return style_; }
    TargetEditor* targetEditor() const { return target_; }
    QPushButton* folderButton() const { return folder_; }
    QLabel* unknownNote() const { return unknown_; }
    // The size segments in order; the checked one is the current size.
    std::vector<QAbstractButton*> sizeSegments() const;
    // The section titles in order ("ON にする時", "上へ 1 目盛り", …).
    QStringList sectionTitles() const;
    // The label of the form row holding `field` (empty when it has none).
    QString labelOf(QWidget* field) const;
    // How many times the kind's rows were built (tests of the form's lifetime).
    int formBuilds() const { return formBuilds_; }

private:
    struct FormKey {
        // Where the control lies: the rows write there, also after the selection moved on.
        SettingsModel::ControlRef ref;
        PadConfig::ControlKind kind;
        bool hasTarget;
        bool buttonHasAction;
        bool operator==(const FormKey&) const = default;
    };
    std::optional<FormKey> keyOf(const PadConfig::Control& control) const;

    void refreshOnce();
    // Ends the typing in a field of the rows, so that what was typed lands on the control shown.
    void finishEditing();
    void buildForm(const PadConfig::Control& control);
    void clearForm();
    void refreshValues(const PadConfig::Control& control);
    void addActionEditor(ActionBinding::Slot slot, bool allowNone, bool showPicker);
    void addSection(const QString& title, ActionBinding::Slot slot, bool allowNone);
    void addSizePicker(const PadConfig::Control& control);
    void refreshSize(const PadConfig::Control& control);
    void alignLabels();
    void openCropSheet(const QImage& image);
    void closeCropSheet();
    // A form row's label, naming its field for screen readers.
    QLabel* rowLabel(const QString& text, QWidget* field);

    SettingsModel& model_;
    ActionEditorServices services_;
    std::vector<std::string> scenes_;
    std::vector<std::string> inputs_;

    QLabel* hint_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QAbstractButton* iconButton_ = nullptr;
    QMenu* iconMenu_ = nullptr;
    QAction* symbolsAction_ = nullptr;
    QAction* pictureAction_ = nullptr;
    QAction* noIconAction_ = nullptr;
    QAbstractButton* colorWell_ = nullptr;
    QPointer<QColorDialog> colorDialog_;
    QFormLayout* form_ = nullptr;
    QLineEdit* title_ = nullptr;
    QPointer<Popover> symbols_;
    QPointer<ImageCropView> cropping_;
    std::string croppingFor_; // the id of the control the crop sheet is for

    std::optional<FormKey> shownKey_;
    bool refreshing_ = false;
    bool refreshAgain_ = false;
    int formBuilds_ = 0;
    std::vector<std::pair<ActionBinding::Slot, ActionEditor*>> actionEditors_;
    KnobFunctionPicker* function_ = nullptr;
    StylePicker* style_ = nullptr;
    TargetEditor* target_ = nullptr;
    QPushButton* folder_ = nullptr;
    QLabel* unknown_ = nullptr;
    QButtonGroup* sizes_ = nullptr;
    QStringList sections_;
};

} // namespace corvane
