/*
 * Drives a KeyRecorder inside a shown dialog with simulated mouse clicks and X11 key events, then
 * checks three things together: the stroke handed to the owner, the label text, and the global
 * KeyCapture state. The recorder holds no shortcut of its own choosing here; it reads and stores
 * through two callbacks bound to the fixture. A click starts a recording, and a stroke, a second
 * click or hiding ends it, after which capturing has to be off again.
 */
#include "gui/selection/KeyRecorder.h"
#include "support/XcbKeyboard.h"

#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

namespace corvane {
namespace {

using Keys = KeyRecorder::Keys;

// A recorder in a dialog with a default button, as the action editors embed it.
class KeyRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The layout is a fixture member handed over by address to static state, so TearDown has
        // to clear it before the fixture is destroyed.
        KeyCapture::setKeyboardLayout(&layout);
        auto* box = new QVBoxLayout(&dialog);
        // The first callback reads the fixture's value and the second stores it. Counting the
        // writes lets a test tell "nothing stored" from "the same value stored again".
        recorder = new KeyRecorder([this] { return keys; },
                                   [this](Keys k) {
                                       keys = k;
                                       ++writes;
                                   });
        box->addWidget(recorder);
        auto* ok = new QPushButton(QStringLiteral("閉じる"));
        // Without a recording, Return would press this default button and accept the dialog, and
        // Escape would reject it. That is what makes the visibility checks after those keys
        // meaningful.
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        box->addWidget(ok);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // Must follow show(): a top-level widget has no windowHandle() until its native window has
        // been created.
        keys_.setTarget(dialog.windowHandle());
    }
    void TearDown() override { KeyCapture::setKeyboardLayout(nullptr); }

    test::FakeKeyboardLayout layout;
    QDialog dialog;
    KeyRecorder* recorder = nullptr;
    Keys keys;
    int writes = 0;
    test::XcbKeyboard keys_{nullptr};
};

TEST_F(KeyRecorderTest, ShowsItsStateAndRecordsOneShortcut)
{
    EXPECT_EQ(recorder->text(), QStringLiteral("押して記録"));
    EXPECT_GE(recorder->width(), 120);
    QTest::mouseClick(recorder, Qt::LeftButton);
    EXPECT_TRUE(recorder->recording());
    EXPECT_EQ(recorder->text(), QStringLiteral("キーを押してください…"));
    EXPECT_TRUE(KeyCapture::isCapturing());

    keys_.chord({"Super_L", "Shift_L"}, "4");
    ASSERT_TRUE(keys.has_value());
    // Super arrives as command, so Super+Shift+4 is stored as key 21 with shift and command, and
    // is labelled ⇧⌘4.
    EXPECT_EQ(*keys, (PadConfig::KeyStroke{21, {PadModifier::shift, PadModifier::command}}));
    EXPECT_EQ(writes, 1);
    EXPECT_FALSE(recorder->recording());
    EXPECT_FALSE(KeyCapture::isCapturing());
    EXPECT_EQ(recorder->text(), QStringLiteral("⇧⌘4"));
    EXPECT_EQ(recorder->accessibleName(), recorder->text());
}

TEST_F(KeyRecorderTest, ReturnAndEscapeAreRecordedNotTheDialogs)
{
    QTest::mouseClick(recorder, Qt::LeftButton);
    keys_.tap("Escape");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(keys, (Keys{{53, {}}}));
    QTest::mouseClick(recorder, Qt::LeftButton);
    keys_.tap("Return");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(keys, (Keys{{36, {}}}));
    EXPECT_EQ(recorder->text(), QStringLiteral("Return"));
}

TEST_F(KeyRecorderTest, ASecondClickKeepsTheOldShortcut)
{
    keys = PadConfig::KeyStroke{12, {PadModifier::command}};
    // The value was changed behind the recorder's back, so it has to be told to read it again
    // before its label can match.
    recorder->refresh();
    EXPECT_EQ(recorder->text(), QStringLiteral("⌘Q"));
    QTest::mouseClick(recorder, Qt::LeftButton);
    EXPECT_EQ(recorder->text(), QStringLiteral("キーを押してください…"));
    QTest::mouseClick(recorder, Qt::LeftButton);
    EXPECT_FALSE(recorder->recording());
    EXPECT_FALSE(KeyCapture::isCapturing());
    EXPECT_EQ(keys, (Keys{{12, {PadModifier::command}}}));
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(recorder->text(), QStringLiteral("⌘Q"));

    // With nothing recorded before, the idle text comes back.
    keys.reset();
    // No refresh() follows the reset; cancelling the recording is itself enough to make the label
    // follow the current value.
    QTest::mouseClick(recorder, Qt::LeftButton);
    QTest::mouseClick(recorder, Qt::LeftButton);
    EXPECT_EQ(recorder->text(), QStringLiteral("押して記録"));
}

TEST_F(KeyRecorderTest, ALoneModifierShowsAsItsOwnName)
{
    QTest::mouseClick(recorder, Qt::LeftButton);
    keys_.tap("Super_R");
    // The modifier list is empty: a modifier pressed and released alone becomes the key of the
    // stroke and does not modify anything.
    EXPECT_EQ(keys, (Keys{{55, {}}}));
    EXPECT_EQ(recorder->text(), QStringLiteral("⌘"));
}

TEST_F(KeyRecorderTest, HidingStopsTheRecording)
{
    QTest::mouseClick(recorder, Qt::LeftButton);
    ASSERT_TRUE(KeyCapture::isCapturing());
    recorder->hide();
    EXPECT_FALSE(recorder->recording());
    EXPECT_FALSE(KeyCapture::isCapturing());
    recorder->show();
    EXPECT_EQ(recorder->text(), QStringLiteral("押して記録"));
    // Showing the widget again must not resume the recording, so this key has to go by without a
    // write.
    keys_.tap("a");
    EXPECT_EQ(writes, 0);
}

TEST_F(KeyRecorderTest, AnOwnerMayRebuildItsViewAsTheShortcutIsStored)
{
    // The owner deletes the recorder from inside the write, as an editor that rebuilds its
    // rows on every model change does.
    auto* doomed = new KeyRecorder([] { return Keys(); }, [&](Keys k) {
        keys = k;
        delete recorder;
        recorder = nullptr;
    });
    // Deletes the fixture's recorder and puts the new one in its place, so the callback's delete
    // hits the very object that is storing the stroke.
    delete std::exchange(recorder, doomed);
    dialog.layout()->addWidget(recorder);
    recorder->show();
    QTest::mouseClick(recorder, Qt::LeftButton);
    keys_.tap("c");
    EXPECT_EQ(recorder, nullptr);
    EXPECT_EQ(keys, (Keys{{8, {}}}));
    EXPECT_FALSE(KeyCapture::isCapturing());
}

} // namespace
} // namespace corvane
