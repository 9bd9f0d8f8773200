/*
 * Takes one KeyRecorder through its idle, recording and recorded states, saving a picture at each
 * step and checking its text or its recording flag. Keys reach it in two ways: a chord sent
 * through test::XcbKeyboard, and a Qt key event sent straight to the widget.
 */
#include "gui/selection/KeyRecorder.h"
#include "gui/common/DarkAppearance.h"
#include "support/Screenshot.h"
#include "support/XcbKeyboard.h"

#include <QFormLayout>
#include <QLabel>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace corvane {
namespace {

// The recorder as an action editor's shortcut row shows it, in the settings window's colours.
TEST(KeyRecorderScreenshots, IdleRecordingAndRecorded)
{
    test::FakeKeyboardLayout layout;
    KeyCapture::setKeyboardLayout(&layout);
    QWidget panel;
    applyDarkAppearance(panel);
    auto* form = new QFormLayout(&panel);
    form->setContentsMargins(16, 14, 16, 14);
    KeyRecorder::Keys keys;
    // Getter and setter share the local `keys` by reference, so what the recorder stores is what
    // it reads back.
    auto* recorder = new KeyRecorder([&] { return keys; }, [&](KeyRecorder::Keys k) { keys = k; });
    form->addRow(new QLabel(QStringLiteral("ショートカット")), recorder);
    panel.resize(340, 60);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));

    test::saveScreenshot(panel, QStringLiteral("key-recorder-idle"));
    EXPECT_EQ(recorder->text(), QStringLiteral("押して記録"));

    recorder->click();
    test::saveScreenshot(panel, QStringLiteral("key-recorder-recording"));
    EXPECT_TRUE(recorder->recording());

    // windowHandle() is null until the panel has a native window, so this has to come after
    // show().
    test::XcbKeyboard keyboard(panel.windowHandle());
    keyboard.chord({"Super_L", "Shift_L"}, "4");
    test::saveScreenshot(panel, QStringLiteral("key-recorder-recorded"));
    EXPECT_EQ(recorder->text(), QStringLiteral("⇧⌘4"));

    // The screenshot key, named as the desktop names it.
    recorder->click();
    QTest::keyClick(recorder, Qt::Key_Print, Qt::ShiftModifier);
    test::saveScreenshot(panel, QStringLiteral("key-recorder-recorded-print"));
    EXPECT_EQ(recorder->text(), QStringLiteral("⇧Print"));
    // The layout is a local of this test, so its address is withdrawn before it goes out of scope.
    KeyCapture::setKeyboardLayout(nullptr);
}

} // namespace
} // namespace corvane
