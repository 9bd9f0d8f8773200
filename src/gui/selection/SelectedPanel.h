#pragma once
// The lower part of the editor column: while a control is selected, a header naming its toolbox
// category with a red delete button, then (always) the inspector of the selected control.

#include "gui/selection/ActionEditor.h"
#include "model/PadConfig.h"

#include <QWidget>

#include <string>
#include <vector>

class QLabel;

namespace corvane {

class DeleteButton;
class InspectorView;
class SettingsModel;

class SelectedPanel : public QWidget {
    Q_OBJECT
public:
    static inline const QString kDeleteTip =
        QStringLiteral("選んだマスを消します（Delete キーでも消せます。Ctrl+Z で取り消し）");

    SelectedPanel(SettingsModel& model, ActionEditorServices services, std::vector<std::string> scenes,
                  std::vector<std::string> inputs, QWidget* parent = nullptr);

    // The category named in the header ("ホットキー", "フェーダー", …).
    static std::string categoryTitle(const PadConfig::Control& control);

    // OBS's scene and input names, handed to the inspector.
    void setObsLists(std::vector<std::string> scenes, std::vector<std::string> inputs);

    void refresh();

    // Parts, for tests and pictures.
    QWidget* header() const { return header_; }
    QWidget* divider() const { return divider_; }
    QLabel* categoryLabel() const { return category_; }
    DeleteButton* deleteButton() const { return delete_; }
    InspectorView* inspector() const { return inspector_; }

private:
    SettingsModel& model_;
    QWidget* header_ = nullptr;
    QWidget* divider_ = nullptr;
    QLabel* category_ = nullptr;
    DeleteButton* delete_ = nullptr;
    InspectorView* inspector_ = nullptr;
};

} // namespace corvane
