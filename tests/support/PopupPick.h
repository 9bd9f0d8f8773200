#pragma once
// A person's choice in a picker: a click opens its list, a click on a row's rectangle in the open
// list chooses it (the row already shown too). Setting the index proves nothing about a choice.

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QTest>
#include <QWheelEvent>

namespace corvane::test {

// Opens the box with a click and clicks its row `label`; false when the box has no such row or
// its list did not open and close.
inline bool pickRow(QComboBox* box, const QString& label)
{
    const int row = box->findText(label, Qt::MatchExactly);
    if (row < 0)
        return false;
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    QAbstractItemView* view = box->view();
    if (!QTest::qWaitFor([view] { return view->isVisible(); }, 2000))
        return false;
    const QModelIndex index = box->model()->index(row, box->modelColumn(), box->rootModelIndex());
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    QTest::mouseMove(view->viewport(), at);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    return QTest::qWaitFor([view] { return !view->isVisible(); }, 2000);
}

// One notch of the mouse wheel over a widget, as the window system delivers it.
inline void wheelNotch(QWidget* widget, int notches = -1)
{
    const QPointF local = QRectF(widget->rect()).center();
    QWheelEvent wheel(local, widget->mapToGlobal(local), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &wheel);
}

} // namespace corvane::test
