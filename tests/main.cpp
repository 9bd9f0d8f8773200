#ifdef CORVANE_TEST_PROGRAM
#include "app/Program.h"
#endif
#ifdef CORVANE_TEST_WIDGETS
#include <QApplication>
#else
#include <QCoreApplication>
#endif
#include <gtest/gtest.h>

#include <memory>

// One Qt application object per test program: services use the event loop and timers, and
// widget tests need a GUI application (without a display, Qt draws offscreen). The layers below
// the windows are tested without any. The tests of the backends make it as the program does, so
// they run on its event loop.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
#ifdef CORVANE_TEST_WIDGETS
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Offscreen, one desktop-sized screen: the settings window fits itself into its screen.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen")
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" CORVANE_TEST_FIXTURES "/offscreen-screen.json");
#endif
#if defined(CORVANE_TEST_PROGRAM)
    corvane::Program program(argc, argv, corvane::Program::Widgets::always);
#elif defined(CORVANE_TEST_WIDGETS)
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
