/*
 * Builds label-and-field forms that add no margins of their own, and cuts a form back to its first
 * rows.
 */
#include "gui/selection/EditorForm.h"

#include <QFormLayout>
#include <QWidget>

namespace corvane::editorForm {

QFormLayout* make(QWidget* host, int verticalSpacing)
{
    auto* form = new QFormLayout(host);
    form->setContentsMargins(0, 0, 0, 0);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(verticalSpacing);
    return form;
}

void dropRowsFrom(QFormLayout& form, int first)
{
    // takeRow closes the gap, so the next row to go is again at `first`: with 5 rows and `first`
    // 2, three passes leave rows 0 and 1.
    while (form.rowCount() > first) {
        const QFormLayout::TakeRowResult taken = form.takeRow(first);
        for (QLayoutItem* item : {taken.labelItem, taken.fieldItem}) {
            if (!item)
                continue;
            if (QWidget* w = item->widget()) {
                w->hide();
                w->deleteLater();
            }
            // Deleting the item leaves its widget alone.
            delete item;
        }
    }
}

} // namespace corvane::editorForm
