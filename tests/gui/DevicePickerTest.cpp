/*
 * Drives a device-class and grid-size picker, and a banner for pads waiting to pair, against a
 * settings model and a receiver taken from one harness. Each test first starts the receiver with a
 * stored configuration through the fixture, because the model the picker needs is made there.
 * Edits go in through the widgets' own controls and are checked in the model's current page. Pads
 * connect to the same receiver, and their effect on the widgets arrives later through the event
 * loop, so those checks poll.
 */
#include "gui/settings/DevicePicker.h"

#include "gui/common/DarkAppearance.h"
#include "gui/settings/PairingBanner.h"
#include "gui/settings/PairingCodeRow.h"
#include "gui/settings/PaneSlot.h"
#include "gui/common/ElidingLabel.h"
#include "gui/common/FrameRefresh.h"

#include "core/DockSetting.h"
#include "editor/SettingsModel.h"
#include "support/PopupPick.h"
#include "support/FakeToolboxItems.h"
#include "support/ReceiverHarness.h"
#include "support/WaitingPads.h"

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QAccessible>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

namespace {

using Device = PadConfig::DeviceClass;

// The model and the dock setting are built from the harness and the toolbox; declared after them,
// they are destroyed first, so whatever they keep of those stays valid.
struct PadsFixture : ::testing::Test {
    ReceiverHarness h;
    FakeToolboxItems toolbox;
    std::unique_ptr<SettingsModel> model;
    std::unique_ptr<DockSetting> dock;

    // Must run before a test uses model or dock, which are null until then. The configuration is
    // stored before the receiver starts, and pairing is made compulsory before a test can connect
    // a pad.
    Receiver& start(const PadConfig& config)
    {
        h.store(config);
        Receiver& r = h.start();
        padsMustPair(r);
        model = std::make_unique<SettingsModel>(r, h.time, toolbox);
        dock = std::make_unique<DockSetting>(h.defaults, h.time);
        return r;
    }

    // One scene with one page, with the given layouts.
    static PadConfig onePage(std::vector<PadConfig::Layout> layouts)
    {
        PadConfig config;
        config.schemaVersion = 1;
        config.revision = 1;
        PadConfig::Profile p;
        p.id = "p";
        p.name = "P";
        PadConfig::Page page;
        page.id = "g";
        page.name = "1";
        page.layouts = std::move(layouts);
        p.pages.push_back(page);
        config.profiles.push_back(p);
        return config;
    }

    // Null when the page has no layout for the class. The pointer goes into the model's own list,
    // so the tests ask again after each edit instead of keeping it. The model must have a current
    // page.
    const PadConfig::Layout* stored(Device device)
    {
        for (const auto& l : model->currentPage()->layouts)
            if (l.device == device)
                return &l;
        return nullptr;
    }
};

using DevicePickerTest = PadsFixture;
using PairingBannerTest = PadsFixture;

TEST_F(DevicePickerTest, OffersTheFourClassesAndFollowsTheModel)
{
    start(onePage({}));
    DevicePicker picker(*model, *h.receiver, dock.get());
    QStringList labels;
    for (int i = 0; i < picker.devices()->count(); ++i)
        labels << picker.devices()->itemText(i);
    EXPECT_EQ(labels, (QStringList{"iPhone 縦", "iPhone 横", "iPad 縦", "iPad 横"}));
    // The unknown class has a label, yet the list above does not offer it.
    EXPECT_EQ(DevicePicker::deviceLabel(Device::unknown), QStringLiteral("?"));
    EXPECT_EQ(picker.devices()->currentText(), QStringLiteral("iPhone 縦"));
    // The page has no layouts, so 3 by 5 is what the picker shows for a class with nothing stored;
    // landscape below shows 5 columns in the same way.
    EXPECT_EQ(picker.columns()->value(), 3);
    EXPECT_EQ(picker.rows()->value(), 5);
    ASSERT_NE(picker.dockToggle(), nullptr);

    model->setDevice(Device::phoneLandscape);
    EXPECT_EQ(picker.devices()->currentText(), QStringLiteral("iPhone 横"));
    EXPECT_EQ(picker.columns()->value(), 5);
}

TEST_F(DevicePickerTest, ShowingASizeStoresNothingAndAStepStoresTheLayout)
{
    start(onePage({}));
    DevicePicker picker(*model, *h.receiver, nullptr);
    picker.resize(240, 300);
    picker.show();
    ASSERT_TRUE(test::pickRow(picker.devices(), QStringLiteral("iPad 横")));
    EXPECT_EQ(model->device(), Device::padLandscape);
    EXPECT_EQ(picker.columns()->value(), 6);
    EXPECT_EQ(picker.rows()->value(), 3);
    EXPECT_FALSE(model->dirty());
    EXPECT_TRUE(model->currentPage()->layouts.empty());

    // One step from the 6 by 3 shown stores a whole layout, 7 by 3: the rows go in too, although
    // only the columns were touched.
    picker.columns()->stepUp();
    ASSERT_NE(stored(Device::padLandscape), nullptr);
    EXPECT_EQ(stored(Device::padLandscape)->columns, 7);
    EXPECT_EQ(stored(Device::padLandscape)->rows, 3);
    EXPECT_TRUE(model->dirty());
    EXPECT_EQ(model->currentPage()->layouts.size(), 1u); // no other class touched
}

// The wheel over the class picker and the size steppers changes nothing; the class shown,
// chosen again, changes nothing either; the heading names the picker.
TEST_F(DevicePickerTest, TheWheelAndTheRowShownChangeNothing)
{
    start(onePage({}));
    QWidget window;
    auto* picker = new DevicePicker(*model, *h.receiver, nullptr, &window);
    applyDarkAppearance(window);
    window.resize(240, 300);
    window.show();
    // Both directions, because the class picker stands on its first row, where one of them could
    // not move it anyway.
    for (QWidget* w : std::initializer_list<QWidget*>{picker->devices(), picker->columns(), picker->rows()})
        for (int notches : {-1, 1})
            test::wheelNotch(w, notches);
    EXPECT_EQ(model->device(), Device::phonePortrait);
    EXPECT_FALSE(model->dirty());
    EXPECT_TRUE(model->currentPage()->layouts.empty());

    ASSERT_TRUE(test::pickRow(picker->devices(), picker->devices()->currentText()));
    EXPECT_EQ(model->device(), Device::phonePortrait);
    EXPECT_FALSE(model->dirty());

    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(picker->devices());
    ASSERT_FALSE(box->relations(QAccessible::Label).isEmpty());
    EXPECT_EQ(box->relations(QAccessible::Label).front().first->text(QAccessible::Name), DevicePicker::kTitle);
}

TEST_F(DevicePickerTest, StoredSizesAreClampedAndTheSteppersStopAtTheEnds)
{
    // Sizes as a pad may have sent them.
    start(onePage({{Device::phonePortrait, 10, 10, {}}, {Device::padPortrait, std::int64_t{1} << 40, -7, {}}}));
    DevicePicker picker(*model, *h.receiver, nullptr);
    EXPECT_EQ(picker.columns()->value(), 10);
    // Both values are already 10, the upper end, so a step changes no value and must store
    // nothing.
    picker.columns()->stepUp();
    picker.rows()->stepUp();
    EXPECT_FALSE(model->dirty());
    EXPECT_EQ(stored(Device::phonePortrait)->columns, 10);

    model->setDevice(Device::padPortrait);
    // The stored columns, 2 to the power 40, do not fit an int. Clamping has to come before
    // narrowing: the low 32 bits are all zero, so narrowing first would end at the lower limit
    // instead of 10. The stored -7 rows show as 1.
    EXPECT_EQ(picker.columns()->value(), 10);
    EXPECT_EQ(picker.rows()->value(), 1);
    picker.rows()->stepDown();
    EXPECT_FALSE(model->dirty());
    // The first real change, rows 1 to 2, also replaces the oversized column count with the
    // clamped 10 that was on show.
    picker.rows()->stepUp();
    EXPECT_EQ(stored(Device::padPortrait)->columns, 10);
    EXPECT_EQ(stored(Device::padPortrait)->rows, 2);
}

TEST_F(DevicePickerTest, WithoutAPageTheSizeIsHidden)
{
    PadConfig config = onePage({});
    config.profiles.front().pages.clear();
    start(config);
    DevicePicker picker(*model, *h.receiver, nullptr);
    // Without this every isVisible() would be false, and the check that the size is hidden would
    // prove nothing.
    picker.show();
    EXPECT_FALSE(picker.gridSize()->isVisible());
    EXPECT_TRUE(picker.status()->isVisible());
    EXPECT_TRUE(picker.codeRow()->isVisible());
}

TEST_F(DevicePickerTest, CountsConnectedPadsButNotWaitingOnes)
{
    Receiver& r = start(onePage({}));
    DevicePicker picker(*model, r, nullptr);
    picker.show();
    EXPECT_EQ(picker.status()->text(), QStringLiteral("iPhone/iPad はつながっていません"));
    auto waiting = waitingPad(r, "W", "dev-w");
    // The text is expected to stay the same, so there is nothing to poll for; a few frames give a
    // wrong refresh time to appear.
    QTest::qWait(3 * FrameRefresh::kFrameMs);
    EXPECT_EQ(picker.status()->text(), QStringLiteral("iPhone/iPad はつながっていません"));
    auto a = pairedPad(r, "A", "dev-a");
    // Two pads are connected by now, but the waiting one is left out, hence 1; likewise 3 of 4
    // further down.
    QTRY_COMPARE(picker.status()->text(), QStringLiteral("直すと、つながっている 1 台にすぐ送ります"));
    auto b = pairedPad(r, "B", "dev-b");
    auto c = pairedPad(r, "C", "dev-c");
    QTRY_COMPARE(picker.status()->text(), QStringLiteral("直すと、つながっている 3 台にすぐ送ります"));
}

TEST_F(PairingBannerTest, ShowsWhoWaitsAndEveryNewCode)
{
    Receiver& r = start(onePage({}));
    QWidget top;
    auto* banner = new PairingBanner(r, &top);
    DevicePicker picker(*model, r, nullptr);
    top.show();
    EXPECT_FALSE(banner->isVisible());

    auto a = waitingPad(r, "A", "dev-a");
    auto b = waitingPad(r, "B", "dev-b");
    QTRY_VERIFY(banner->isVisible());
    QTRY_COMPARE(banner->title(), QStringLiteral("「A、B」がつなごうとしています"));
    EXPECT_EQ(banner->code()->text(), QString::fromStdString(r.pairingCode()));

    // Queued before A pairs, since the pairing uses up the current code and draws this one. 42 has
    // two digits, so it also proves that the code is padded to four.
    h.random.nextCode(42); // drawn after the next pairing
    picker.show();
    a->send(TestPad::pair(r.pairingCode()));
    a->expect(HostMessage::Kind::paired);
    a->sync();
    QTRY_COMPARE(banner->code()->text(), QStringLiteral("0042"));
    QTRY_COMPARE(picker.codeRow()->code()->text(), QStringLiteral("0042"));
    EXPECT_EQ(banner->title(), QStringLiteral("「B」がつなごうとしています"));

    // The picker's code can be selected and copied, the banner's not.
    EXPECT_TRUE(picker.codeRow()->code()->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(banner->code()->textInteractionFlags(), Qt::NoTextInteraction);

    b.reset();
    // Waits for the receiver to drop the pad first, so a failure tells a missed disconnect from a
    // banner that did not hide.
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.waitingForPairing().empty(); }));
    QTRY_VERIFY(!banner->isVisible());
}

TEST_F(PairingBannerTest, MadeWhilePadsWaitItOpensNoWindowUntilItIsInItsPlace)
{
    Receiver& r = start(onePage({}));
    auto pad = waitingPad(r, "A", "dev-a");
    // Has no parent on purpose: a parentless widget that shows itself becomes a window of its own,
    // which a pad already waiting could provoke here.
    auto* banner = new PairingBanner(r);
    QApplication::processEvents();
    EXPECT_FALSE(banner->isVisible());
    EXPECT_FALSE(banner->testAttribute(Qt::WA_WState_Created)) << "a window of its own was made";

    QWidget top;
    auto* slot = new PaneSlot(&top);
    slot->setContent(banner);
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->window(), &top);
}

TEST_F(PairingBannerTest, NamesArePlainOneLineTextCutToTheRoomThereIs)
{
    // The line break, the right-to-left override and the escape character are dropped, while the
    // tags and the rest of the escape sequence stay as literal text.
    EXPECT_EQ(PairingBanner::waitingText({"A\nB", "<b>C</b>\u202E", "\x1b[2JD"}),
              QStringLiteral("「AB、<b>C</b>、[2JD」がつなごうとしています"));

    Receiver& r = start(onePage({}));
    QWidget top;
    auto* banner = new PairingBanner(r, &top);
    auto layout = new QVBoxLayout(&top);
    layout->addWidget(banner);
    top.resize(600, 100);
    top.show();
    const auto repeated = [](const QString& piece, int times) { return piece.repeated(times).toStdString(); };
    const std::pair<const char*, std::string> names[] = {
        {"Latin", std::string(60'000, 'N')},
        {"Japanese", repeated(QStringLiteral("名"), 300)},
        {"emoji, two UTF-16 units each", repeated(QStringLiteral("\U0001F600"), 300)},
    };
    for (const auto& [what, name] : names) {
        SCOPED_TRACE(what);
        auto pad = waitingPad(r, name, "dev-long");
        // title() is the whole sentence, while the label's own text below is the cut one.
        QTRY_VERIFY(banner->isVisible() && banner->title() == PairingBanner::waitingText({name}));
        QApplication::processEvents();
        QLabel* title = banner->titleLabel();
        EXPECT_EQ(title->textFormat(), Qt::PlainText);
        // A minimum width that followed the text would let the layout force the window wider than
        // its 600 pixels.
        EXPECT_LE(banner->minimumSizeHint().width(), 600);
        EXPECT_LE(top.width(), 600);
        const QString shown = title->text();
        ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        // Cut between whole characters: what is left is the start of the line.
        const QString kept = shown.chopped(1);
        EXPECT_TRUE(banner->title().startsWith(kept)) << shown.toStdString();
        // An emoji is a surrogate pair, so a cut in its middle would leave a high surrogate at the
        // end.
        EXPECT_FALSE(kept.isEmpty() || kept.back().isHighSurrogate()) << shown.toStdString();
        EXPECT_LE(title->fontMetrics().horizontalAdvance(shown), title->width());
        // The next round uses the same device id, so this pad must be gone and the banner hidden
        // before it starts.
        pad.reset();
        ASSERT_TRUE(QTest::qWaitFor([&] { return r.waitingForPairing().empty(); }));
        QTRY_VERIFY(!banner->isVisible());
    }
}

} // namespace
