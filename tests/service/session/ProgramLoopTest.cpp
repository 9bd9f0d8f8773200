// The program's event loop, as its set-up makes it (this test program is made by the same set-up,
// started with QT_NO_GLIB=1 by ctest): GLib's main context, which libsecret and the desktop's
// dialogs post to, is served on the main thread, and a worker thread runs the same kind of loop.

#include "model/WorkerThread.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>

#include <glib.h>

namespace {

struct Ran {
    std::atomic<QThread*> on{nullptr};
};

gboolean noteThread(gpointer data)
{
    static_cast<Ran*>(data)->on = QThread::currentThread();
    return G_SOURCE_REMOVE;
}

TEST(ProgramLoop, ServesGLibsMainContextOnEveryThread)
{
    EXPECT_TRUE(qEnvironmentVariableIsEmpty("QT_NO_GLIB"));

    // A source on GLib's default context, as a library posts its replies.
    Ran main;
    g_idle_add(noteThread, &main);
    EXPECT_TRUE(QTest::qWaitFor([&] { return main.on.load() != nullptr; }, 10000));
    EXPECT_EQ(main.on.load(), QCoreApplication::instance()->thread());

    // On a worker, its own context, served by the worker's loop.
    corvane::WorkerThread worker;
    Ran there;
    std::atomic<bool> workerOnGLib = false;
    QMetaObject::invokeMethod(&worker.context(), [&] {
        workerOnGLib = QAbstractEventDispatcher::instance()->inherits("QEventDispatcherGlib");
        GSource* idle = g_idle_source_new();
        g_source_set_callback(idle, noteThread, &there, nullptr);
        g_source_attach(idle, g_main_context_get_thread_default());
        g_source_unref(idle);
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return there.on.load() != nullptr; }, 10000));
    EXPECT_EQ(there.on.load(), worker.context().thread());
    EXPECT_TRUE(workerOnGLib);
    EXPECT_TRUE(QAbstractEventDispatcher::instance()->inherits("QEventDispatcherGlib"));
    worker.stop();
}

} // namespace
