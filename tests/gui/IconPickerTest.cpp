/*
 * Shows an IconPicker in a real window to check its layout and its click callback, then places one
 * in a Popover to check how that closes. Buttons are looked up by symbol name, and a click hands
 * the same name to the callback given at construction. The Popover test counts dismissed signals
 * over two showings of one object.
 */
#include "gui/selection/IconPicker.h"
#include "gui/selection/Popover.h"

#include <QAbstractButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

TEST(IconPicker, OffersNinetyButtonsInRowsOfEightAndScrolls)
{
    std::vector<std::string> chosen;
    IconPicker picker([&](const std::string& name) { chosen.push_back(name); });
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    EXPECT_EQ(picker.size(), QSize(330, 380));
    EXPECT_EQ(picker.buttonCount(), 90);
    // Ninety buttons at eight a row need at least 12 rows, and 12 * 34 + 11 * 6 = 474 is already
    // more than the 380 visible.
    EXPECT_GT(picker.widget()->height(), 380);
    EXPECT_GT(picker.verticalScrollBar()->maximum(), 0);

    // Eight to a row: the ninth symbol of a group starts its second row under the first.
    auto* first = picker.button("doc.on.doc");
    auto* eighth = picker.button("trash");
    auto* ninth = picker.button("magnifyingglass");
    // button() gives nullptr for an unknown name, so the pointers are checked before they are
    // used.
    ASSERT_TRUE(first && eighth && ninth);
    EXPECT_EQ(first->y(), eighth->y());
    EXPECT_EQ(ninth->x(), first->x());
    EXPECT_EQ(ninth->y(), first->y() + 34 + 6);
    EXPECT_EQ(first->size(), QSize(34, 34));
    // Every column is inside the viewport, the scroll bar beside them.
    auto* last = picker.button("square.and.arrow.up");
    // The right edge is mapped into the picker's coordinates; the viewport's width leaves out the
    // scroll bar.
    EXPECT_LE(last->mapTo(&picker, QPoint(last->width(), 0)).x(), picker.viewport()->width());
    EXPECT_EQ(picker.button("return")->toolTip(), QStringLiteral("return"));
    EXPECT_EQ(picker.button("no.such.symbol"), nullptr);
}

TEST(IconPicker, EachClickChoosesOnce)
{
    std::vector<std::string> chosen;
    IconPicker picker([&](const std::string& name) { chosen.push_back(name); });
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    QTest::mouseClick(picker.button("return"), Qt::LeftButton);
    // The same symbol again is reported again, not dropped as a repeat or taken as a deselection.
    QTest::mouseClick(picker.button("return"), Qt::LeftButton);
    QTest::mouseClick(picker.button("5.circle.fill"), Qt::LeftButton);
    EXPECT_EQ(chosen, (std::vector<std::string>{"return", "return", "5.circle.fill"}));
    EXPECT_TRUE(picker.isVisible()); // the owner closes it
}

TEST(Popover, ReportsEveryWayItCloses)
{
    QWidget window;
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Parented to the window on the stack, which deletes it at the end of the test.
    auto* popover = new Popover(new IconPicker({}), &window);
    QSignalSpy dismissed(popover, &Popover::dismissed);
    popover->showAt(&window, Qt::BottomEdge);
    ASSERT_TRUE(popover->isVisible());
    EXPECT_GE(popover->width(), 330);
    popover->close();
    EXPECT_EQ(dismissed.count(), 1);
    // The popover outlives close() and can be shown again; each closing adds exactly one signal.
    popover->showAt(&window, Qt::RightEdge);
    QTest::keyClick(popover, Qt::Key_Escape);
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(dismissed.count(), 2);
}

} // namespace
} // namespace corvane
