#include "gui/common/FrameRefresh.h"

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

constexpr int kSomeFrames = 4 * FrameRefresh::kFrameMs;

TEST(FrameRefreshTest, ABurstOfRequestsIsOneRefreshAtTheEndOfTheFrame)
{
    QWidget window;
    auto* view = new QWidget(&window);
    int refreshes = 0;
    auto* refresh = new FrameRefresh(*view, [&] { ++refreshes; });
    window.show();
    for (int i = 0; i < 500; ++i)
        refresh->request();
    EXPECT_EQ(refreshes, 0); // not in the caller's turn
    EXPECT_TRUE(refresh->pending());
    QTRY_COMPARE(refreshes, 1);
    QTest::qWait(kSomeFrames);
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(refresh->pending());

    // Nothing requested, nothing run.
    refresh->flush();
    EXPECT_EQ(refreshes, 1);
}

TEST(FrameRefreshTest, AHiddenWindowRefreshesOnlyWhenShownAgainBeforeItIsDrawn)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = new QWidget;
    int refreshes = 0;
    auto* refresh = new FrameRefresh(*view, [&] { ++refreshes; });
    // Put into its window after it was made, as the settings window's views are.
    layout->addWidget(view);
    window.show();
    window.hide();

    for (int i = 0; i < 10; ++i)
        refresh->request();
    QTest::qWait(kSomeFrames);
    EXPECT_EQ(refreshes, 0);
    window.show(); // the showing itself brings it up to date, before any event is handled
    EXPECT_EQ(refreshes, 1);
    QTest::qWait(kSomeFrames);
    EXPECT_EQ(refreshes, 1);

    // Hidden while a refresh waited for its frame: done at the next showing, once.
    refresh->request();
    window.hide();
    QTest::qWait(kSomeFrames);
    EXPECT_EQ(refreshes, 1);
    window.show();
    EXPECT_EQ(refreshes, 2);

    // Minimised is out of sight too.
    window.showMinimized();
    refresh->request();
    QTest::qWait(kSomeFrames);
    EXPECT_EQ(refreshes, 2);
    window.showNormal();
    EXPECT_EQ(refreshes, 3);

    // A view that hides itself (a banner with nothing to say) still follows while its window shows.
    view->hide();
    refresh->request();
    QTRY_COMPARE(refreshes, 4);
}

TEST(FrameRefreshTest, AViewMovedIntoAnotherWindowFollowsThatWindow)
{
    QWidget first;
    QWidget second;
    auto* view = new QWidget(&first);
    int refreshes = 0;
    auto* refresh = new FrameRefresh(*view, [&] { ++refreshes; });
    first.show();
    view->setParent(&second); // hidden
    refresh->request();
    QTest::qWait(kSomeFrames);
    EXPECT_EQ(refreshes, 0);
    second.show();
    EXPECT_EQ(refreshes, 1);
}

} // namespace
