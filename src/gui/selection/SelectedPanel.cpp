/*
 * Stacks a header, a divider and the inspector in one column and keeps the header in step with the
 * model's selection. The four model signals connected here lead to refresh(), which reads the
 * selected control afresh, so the panel stores no control. The inspector stays in the layout with
 * or without a selection, while the header and divider show only with one. Deleting goes through
 * the model, and the scene and input lists are passed straight on to the inspector.
 */
#include "gui/selection/SelectedPanel.h"

#include "editor/SettingsModel.h"
#include "gui/selection/DeleteButton.h"
#include "gui/selection/SelectedControlView.h"
#include "gui/common/DarkAppearance.h"
#include "toolbox/ControlCategory.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace corvane {

SelectedPanel::SelectedPanel(SettingsModel& model, ActionEditorServices services, std::vector<std::string> scenes,
                             std::vector<std::string> inputs, QWidget* parent)
    : QWidget(parent), model_(model)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    header_ = new QWidget(this);
    header_->setObjectName(QStringLiteral("selectedHeader"));
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(14, 8, 14, 8);
    category_ = new QLabel(header_);
    category_->setTextFormat(Qt::PlainText);
    QFont bold = category_->font();
    bold.setBold(true);
    category_->setFont(bold);
    row->addWidget(category_);
    row->addStretch(1);
    delete_ = new DeleteButton(QStringLiteral("削除"), header_);
    delete_->setToolTip(kDeleteTip);
    row->addWidget(delete_);
    connect(delete_, &QAbstractButton::clicked, this, [this] {
        // The selection is looked up at the click, so with nothing selected the click does
        // nothing. The id is copied so that the argument does not depend on the control being
        // removed.
        if (const PadConfig::Control* control = model_.selectedControl())
            model_.removeControlWithNotice(std::string(control->id));
    });
    stack->addWidget(header_);

    divider_ = makeDivider();
    stack->addWidget(divider_);

    inspector_ = new InspectorView(model_, std::move(services), std::move(scenes), std::move(inputs), this);
    stack->addWidget(inspector_, 1);

    for (auto signal : {&SettingsModel::draftChanged, &SettingsModel::controlIdChanged, &SettingsModel::pageIdChanged,
                        &SettingsModel::profileIdChanged})
        connect(&model_, signal, this, &SelectedPanel::refresh);
    // The signals report later changes only; this call sets the header for the selection that
    // already exists.
    refresh();
}

std::string SelectedPanel::categoryTitle(const PadConfig::Control& control)
{
    return corvane::categoryTitle(control);
}

void SelectedPanel::setObsLists(std::vector<std::string> scenes, std::vector<std::string> inputs)
{
    inspector_->setScenes(std::move(scenes));
    inspector_->setInputs(std::move(inputs));
}

void SelectedPanel::refresh()
{
    const PadConfig::Control* control = model_.selectedControl();
    header_->setVisible(control != nullptr);
    divider_->setVisible(control != nullptr);
    // Without a selection the label keeps its old text, which is out of sight while the header is
    // hidden.
    if (!control)
        return;
    const QString text = QStringLiteral("道具箱：") + QString::fromStdString(categoryTitle(*control));
    if (category_->text() != text)
        category_->setText(text);
}

} // namespace corvane
