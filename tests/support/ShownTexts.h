#pragma once
// Every text a window shows or gives a screen reader: labels, buttons, fields' placeholders,
// pickers' rows, tooltips, accessible names and the rows of item views (their children too),
// of a widget and everything in it. Each text comes with the class of the widget that shows it.

#include <QAbstractButton>
#include <QAction>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <utility>
#include <vector>

namespace corvane::test {

inline void modelTexts(const QAbstractItemModel& model, const QModelIndex& parent, const QString& where,
    std::vector<std::pair<QString, QString>>& out)
{
    for (int row = 0; row < model.rowCount(parent); ++row)
        for (int column = 0; column < model.columnCount(parent); ++column) {
            const QModelIndex index = model.index(row, column, parent);
            for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole), int(Qt::AccessibleTextRole)})
                if (const QString text = index.data(role).toString(); !text.isEmpty())
                    out.emplace_back(text, where);
            if (column == 0)
                modelTexts(model, index, where, out);
        }
}

inline std::vector<std::pair<QString, QString>> shownTexts(QWidget& top)
{
    std::vector<std::pair<QString, QString>> out;
    QList<QWidget*> widgets = top.findChildren<QWidget*>();
    widgets.prepend(&top);
    for (QWidget* w : widgets) {
        const QString where = QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
        auto add = [&](const QString& text) {
            if (!text.isEmpty())
                out.emplace_back(text, where);
        };
        add(w->windowTitle());
        add(w->toolTip());
        add(w->accessibleName());
        add(w->accessibleDescription());
        for (QAction* action : w->actions()) {
            add(action->text());
            add(action->toolTip());
        }
        if (auto* label = qobject_cast<QLabel*>(w))
            add(label->text());
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            add(button->text());
        if (auto* field = qobject_cast<QLineEdit*>(w)) {
            add(field->text());
            add(field->placeholderText());
        }
        if (auto* combo = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < combo->count(); ++i) {
                add(combo->itemText(i));
                add(combo->itemData(i, Qt::ToolTipRole).toString());
            }
        if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model())
            modelTexts(*view->model(), view->rootIndex(), where, out);
    }
    return out;
}

} // namespace corvane::test
