// The main thread's scheduler on the real Qt event loop.
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace corvane;
using namespace std::chrono_literals;

namespace {

// Counts the events the application delivers of one type, to any object.
class EventCounter final : public QObject {
public:
    explicit EventCounter(QEvent::Type type) : type_(type) { QCoreApplication::instance()->installEventFilter(this); }
    ~EventCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == type_)
            ++count;
        return false;
    }

private:
    QEvent::Type type_;
};

} // namespace

TEST(QtScheduler, RunsTasksOnceInDueOrderAndNotWhenCancelled)
{
    Scheduler& scheduler = mainScheduler();
    std::vector<std::string> ran;
    scheduler.schedule(30ms, [&] { ran.push_back("late"); });
    scheduler.schedule(0ms, [&] { ran.push_back("first"); });
    scheduler.schedule(0ms, [&] { ran.push_back("second"); });
    const auto dropped = scheduler.schedule(10ms, [&] { ran.push_back("cancelled"); });
    scheduler.schedule(-5ms, [&] { ran.push_back("third"); }); // a delay already past runs at once
    scheduler.cancel(dropped);
    scheduler.cancel(0);
    EXPECT_NE(dropped, 0u);

    ASSERT_TRUE(QTest::qWaitFor([&] { return ran.size() == 4; }, 5'000));
    QTest::qWait(50);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "third", "late"}));
    scheduler.cancel(dropped); // already gone: nothing happens
}

TEST(QtScheduler, ATaskReschedulesItselfAndCancelsOthersLeavingNothingToDeleteLater)
{
    Scheduler& scheduler = mainScheduler();
    EventCounter deletes(QEvent::DeferredDelete);
    int ticks = 0;
    bool otherRan = false;
    const auto other = scheduler.schedule(200ms, [&] { otherRan = true; });
    std::function<void()> tick = [&] {
        if (++ticks == 1)
            scheduler.cancel(other);
        if (ticks < 5)
            scheduler.schedule(1ms, tick);
    };
    scheduler.schedule(1ms, tick);

    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks == 5; }, 5'000));
    QTest::qWait(300);
    EXPECT_EQ(ticks, 5);
    EXPECT_FALSE(otherRan);
    // Nothing posted behind a task that ran, which would wake the loop once more for each.
    EXPECT_EQ(deletes.count, 0);
}

TEST(QtScheduler, ALooseTaskGoesWithATaskDueWithinItsTwentiethAndAloneWaitsThatLong)
{
    Scheduler& scheduler = mainScheduler();
    QElapsedTimer clock;
    clock.start();
    std::vector<std::string> ran;
    qint64 aloneAt = 0;
    scheduler.schedule(390ms, [&] {
        ran.push_back("tick");
        // Runs at the loop's next turn: a task taken along with this wake runs before it.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { ran.push_back("next turn"); }, Qt::QueuedConnection);
    });
    scheduler.scheduleLoosely(400ms, [&] { ran.push_back("retry"); });
    const auto cancelled = scheduler.scheduleLoosely(395ms, [&] { ran.push_back("cancelled"); });
    scheduler.scheduleLoosely(1000ms, [&] {
        ran.push_back("alone");
        aloneAt = clock.elapsed();
    });
    scheduler.cancel(cancelled);

    ASSERT_TRUE(QTest::qWaitFor([&] { return aloneAt != 0; }, 5'000));
    EXPECT_EQ(ran, (std::vector<std::string>{"tick", "retry", "next turn", "alone"}));
    // Nothing else due near it: never early, a twentieth late.
    EXPECT_GE(aloneAt, 1050);
}
