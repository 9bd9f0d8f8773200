/*
 * Drives the receiver's window, its tray icon and its dock menu against a real receiver with fake
 * surroundings. Tests set up interfaces, devices or OBS first, call start(), cause events through
 * pads, the log, the fake clock or clicks, and then wait with settle(), because the shown window
 * gathers events and updates later. Besides the texts, they check how much work is done, through
 * update, paint, layout and read counts. Others cover the height, screen readers, focus and the
 * ways the window closes.
 */
#include "gui/shell/ReceiverMenu.h"

#include "editor/SettingsModel.h"
#include "gui/common/DockToggle.h"
#include "gui/shell/ReceiverTray.h"
#include "support/FakeOBSServer.h"
#include "support/FakeToolboxItems.h"
#include "support/ShownTexts.h"
#include "support/TrayFixture.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QWindow>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

// The receiver, tray and window come from TrayFixture. The helpers here look widgets up by object
// name, so the names are part of what the tests rely on.
struct ReceiverMenuTest : ::testing::Test, TrayFixture {
    // Gives null when no child has this name.
    QWidget* child(const char* name) { return menu().findChild<QWidget*>(QString::fromLatin1(name)); }
    // The activity rows from top to bottom.
    std::vector<QLabel*> recentRows()
    {
        // Goes through the layout and not through findChildren, which lists children by parentage:
        // rows that are moved in the layout are then still read in screen order. isVisibleTo also
        // counts rows correctly while the window itself is hidden.
        std::vector<QLabel*> out;
        auto* layout = child("recentLog")->layout();
        for (int i = 0; i < layout->count(); ++i)
            if (auto* label = qobject_cast<QLabel*>(layout->itemAt(i)->widget()); label && label->isVisibleTo(&menu()))
                out.push_back(label);
        return out;
    }
    QStringList recentShown()
    {
        QStringList out;
        for (auto* label : recentRows())
            out << label->text();
        return out;
    }
    // Lets a shown window catch up with what happened (it updates once a frame).
    void settle() { QTest::qWait(ReceiverMenu::kActivityMs + 2 * ReceiverMenu::kFrameMs); }

    // The window is exactly as high as its shown sections need at its width, and each wrapped
    // text has all its lines.
    void expectFittingHeight(const char* state)
    {
        SCOPED_TRACE(state);
        // Lets pending layout requests run first; measured earlier, the window could still have
        // its previous height.
        QApplication::processEvents();
        EXPECT_EQ(menu().width(), ReceiverMenu::kWidth);
        EXPECT_EQ(menu().height(), menu().contentsHeight());
        // Relies on sections() listing them from top to bottom: each shown section must begin at
        // or below the end of the one before.
        int bottom = 0;
        int sections = 0;
        for (QWidget* section : menu().sections()) {
            if (!section->isVisibleTo(&menu()))
                continue;
            const int y = section->mapTo(&menu(), QPoint()).y();
            EXPECT_GE(y, bottom) << "overlaps the section above";
            bottom = y + section->height();
            ++sections;
        }
        // Nothing spread apart: margins, the sections and the spacing between them, no more.
        int used = 2 * ReceiverMenu::kMargin + 10 * (sections - 1);
        // used starts with the two margins and 10 for each gap, so three shown sections have 20 of
        // spacing. With their heights added, the sum must be the window's height; spare room that
        // the layout had spread out would make it differ.
        for (QWidget* section : menu().sections())
            if (section->isVisibleTo(&menu()))
                used += section->height();
        EXPECT_EQ(menu().height(), used);
        for (QLabel* label : menu().findChildren<QLabel*>()) {
            // Only wrapping labels have a height that depends on their width. Hidden ones are
            // passed over, as the layout gives them no room.
            if (!label->isVisibleTo(&menu()) || !label->wordWrap())
                continue;
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        }
    }
};

TEST_F(ReceiverMenuTest, LaysOutItsChildrenAtTheFixedWidth)
{
    // Set before start(), with the wireless interface first, to show that addresses appear in the
    // order the system lists them.
    h.interfaces.list = {{"wlan0", InterfaceAddress::Family::ipv4, true, false, "192.168.1.5"},
        {"eth0", InterfaceAddress::Family::ipv4, true, false, "10.0.0.2"}};
    Receiver& receiver = start();
    menu().show();
    EXPECT_EQ(menu().sections().size(), 21u);
    EXPECT_EQ(menu().width(), ReceiverMenu::kWidth);
    EXPECT_EQ(text("padsValue"), QStringLiteral("待っています（同じ Wi\u2011Fi で iPhone のアプリを開く）"));
    EXPECT_EQ(text("frontAppValue"), QStringLiteral("—"));
    const QString port = receiver.port() == 47800 ? QString() : ":" + QString::number(receiver.port());
    EXPECT_EQ(text("addressValue"), "192.168.1.5" + port + "\n10.0.0.2" + port);
    EXPECT_EQ(text("pairingCode"), QString::fromStdString(receiver.pairingCode()));
    EXPECT_EQ(text("settingsValue"), QString::number(receiver.config().profiles.size()) + QStringLiteral(" シーン・版 ")
            + QString::number(receiver.config().revision));
    EXPECT_FALSE(child("waitingText")->isVisible());
    EXPECT_FALSE(child("pairedDevices")->isVisible());
    EXPECT_FALSE(child("obsBox")->isVisible()); // OBS switched off
}

TEST_F(ReceiverMenuTest, ShowsWaitingPadsDevicesAndTheNewestLines)
{
    start();
    menu().show();
    // The returned pad must be kept in a variable: when it is destroyed, its connection ends and
    // it no longer waits.
    auto waiting = waitingPad("Tab <b>", "dev-w");
    settle();
    EXPECT_TRUE(child("waitingText")->isVisible());
    EXPECT_EQ(text("waitingText"), QStringLiteral("「Tab <b>」が番号を待っています。iPhone に上の 4 桁を入れてください。"));
    // The name is sent by the device, so the label must show "<b>" as characters and not take it
    // for markup.
    EXPECT_EQ(static_cast<QLabel*>(child("waitingText"))->textFormat(), Qt::PlainText);

    auto paired = pairedPad("Anna", "dev-a");
    settle();
    EXPECT_EQ(text("padsValue"), QStringLiteral("Anna"));
    ASSERT_TRUE(child("pairedDevices")->isVisible());
    EXPECT_NE(menu().findChild<QWidget*>(QStringLiteral("device:dev-a")), nullptr);

    for (int i = 1; i <= 12; ++i)
        receiver().logActivity("line " + std::to_string(i) + std::string(200, 'x'));
    settle();
    const QStringList lines = recentShown();
    ASSERT_EQ(lines.size(), 8);
    EXPECT_TRUE(lines.front().contains(QStringLiteral(" line 12x")));
    EXPECT_TRUE(lines.back().contains(QStringLiteral(" line 5x")));
    EXPECT_TRUE(lines.front().endsWith(QChar(0x2026))); // cut to one line
}

TEST_F(ReceiverMenuTest, UnpairForgetsTheDeviceAndClosesItsPad)
{
    start();
    menu().show();
    auto pad = pairedPad("Anna", "dev-a");
    // A second device, so that removing the first can be told apart from clearing the whole list.
    auto other = pairedPad("Ben", "dev-b");
    settle();
    auto* row = menu().findChild<QWidget*>(QStringLiteral("device:dev-a"));
    ASSERT_NE(row, nullptr);
    QPointer<QWidget> kept = menu().findChild<QWidget*>(QStringLiteral("device:dev-b"));
    // A new code alone leaves the rows as they are.
    receiver().logActivity("x");
    settle();
    // The same widget and not just an equal one: an update that leaves the devices alone must not
    // rebuild their rows.
    EXPECT_EQ(menu().findChild<QWidget*>(QStringLiteral("device:dev-a")), row);
    expectFittingHeight("two devices");
    QTest::mouseClick(row->findChild<QPushButton*>(QStringLiteral("unpair")), Qt::LeftButton);
    EXPECT_TRUE(receiver().pairedDevices().size() == 1);
    // Forgetting the device is not enough; its open connection must end too, and the pad sees that
    // from its side.
    EXPECT_TRUE(pad->waitClosed());
    settle();
    EXPECT_EQ(menu().findChild<QWidget*>(QStringLiteral("device:dev-a")), nullptr);
    EXPECT_NE(menu().findChild<QWidget*>(QStringLiteral("device:dev-b")), nullptr);
    expectFittingHeight("after 外す");
    QTest::mouseClick(menu().findChild<QWidget*>(QStringLiteral("device:dev-b"))->findChild<QPushButton*>(QStringLiteral("unpair")),
        Qt::LeftButton);
    settle();
    EXPECT_TRUE(receiver().pairedDevices().empty());
    // With no devices left the whole section is hidden, and the height check that follows makes
    // sure its space and spacing are gone as well.
    EXPECT_FALSE(child("pairedDevices")->isVisibleTo(&menu()));
    expectFittingHeight("after the last 外す");
}

// A person's double click on "外す": the first click removes the device, the window shows it,
// and the second press comes where the pointer still is.
TEST_F(ReceiverMenuTest, ADoubleClickOnUnpairRemovesThatDeviceAlone)
{
    // Stored before start(), so the receiver finds three known devices without a pad having to
    // connect.
    storePairedDevices({"Dev1", "Dev2", "Dev3"});
    start();
    menu().show();
    // The clicks below go to the native window, which has to be on screen to receive them.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu()));
    QWindow* window = menu().windowHandle();
    // Moves the real cursor and also sends the move event, so that code asking for either of them
    // sees the pointer in the same place.
    auto pointTo = [&](QPoint at) {
        QCursor::setPos(menu().mapToGlobal(at));
        QTest::mouseMove(window, at);
    };
    // Looks the button up at each call, since rows come and go; null when the device has no row.
    auto unpair = [&](const char* id) {
        auto* row = menu().findChild<QWidget*>(QString::fromLatin1(id));
        return row ? row->findChild<QPushButton*>(QStringLiteral("unpair")) : nullptr;
    };
    auto names = [&] {
        std::vector<std::string> out;
        for (const auto& device : receiver().pairedDevices())
            out.push_back(device.name);
        return out;
    };
    QPushButton* second = unpair("device:dev-2");
    ASSERT_NE(second, nullptr);
    const QPoint at = second->mapTo(&menu(), second->rect().center());
    // Where Dev3's row begins before anything is removed. It must stay there as long as the
    // pointer rests on the list.
    const int thirdY = unpair("device:dev-3")->mapTo(&menu(), QPoint()).y();

    pointTo(at);
    const int updates = menu().updateCount();
    // Sent to the window at a fixed point and not to a button, so the click goes to whatever lies
    // there at that moment. That is what makes the second click a real test.
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    // The second press must meet the window after it has dropped Dev2's row; without this wait it
    // could hit the old button again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu().updateCount() > updates; }));
    EXPECT_EQ(names(), (std::vector<std::string>{"Dev1", "Dev3"}));
    // The removed row leaves its space empty. If Dev3 moved up into it, the second press would
    // remove Dev3 as well.
    EXPECT_EQ(unpair("device:dev-3")->mapTo(&menu(), QPoint()).y(), thirdY) << "moved under the pointer";
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    settle();
    EXPECT_EQ(names(), (std::vector<std::string>{"Dev1", "Dev3"}));

    // Once the pointer leaves the list, it closes up; Dev3's own button still works.
    pointTo(QPoint(at.x(), 4));
    // Waits until Dev3's row lies higher than before, which shows that the gap is closed only
    // after the pointer has gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return unpair("device:dev-3") && unpair("device:dev-3")->mapTo(&menu(), QPoint()).y() < thirdY; }));
    expectFittingHeight("closed up");
    // Looked up again because the row has moved; the click is aimed at the button's new place.
    QPushButton* third = unpair("device:dev-3");
    QTest::mouseClick(window, Qt::LeftButton, {}, third->mapTo(&menu(), third->rect().center()));
    EXPECT_EQ(names(), (std::vector<std::string>{"Dev1"}));
}

// Screen readers: the activity lines in the order they show, each whole, and one "外す" per
// device named after it.
TEST_F(ReceiverMenuTest, ScreenReadersGetWholeLinesInScreenOrderAndNamedButtons)
{
    storePairedDevices({"Dev1", "Dev2 の iPad"});
    start();
    // Fills all eight rows before the window is shown, so that the lines logged later have to push
    // existing rows down.
    for (int i = 1; i <= 8; ++i)
        receiver().logActivity("before " + std::to_string(i));
    menu().show();
    settle();
    // New lines on top of those shown: the rows move down and the bottom ones come back on top.
    auto pad = waitingPad("LanWait", "dev-w");
    receiver().logActivity("長い行 " + std::string(200, 'w') + " の終わり");
    pad.reset();
    // Ending the pad is noticed by the receiver only after its event loop has run, so the test
    // waits for the list to be empty.
    ASSERT_TRUE(FakeOBSServer::waitFor([&] { return receiver().waitingForPairing().empty(); }));
    settle();

    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(child("recentLog"));
    ASSERT_NE(list, nullptr);
    QStringList spoken;
    // Hidden rows may stay in the accessible tree; a screen reader passes over them, and so does
    // the test.
    for (int i = 0; i < list->childCount(); ++i)
        if (QAccessibleInterface* line = list->child(i); !line->state().invisible)
            spoken << line->text(QAccessible::Name);
    // The expected lines come straight from the receiver's log in their full length, while the
    // labels show them shortened.
    QStringList expected;
    for (const auto& line : menutext::recentShown(receiver().recentActivity()))
        expected << QString::fromStdString(line);
    EXPECT_EQ(spoken, expected);
    ASSERT_EQ(spoken.size(), 8);
    EXPECT_TRUE(spoken.join('\n').contains(QStringLiteral(" の終わり"))) << "whole, not shortened";
    // And in the order of the screen, top to bottom.
    int y = -1;
    // The order of the accessible children and the order on screen can differ when rows are moved,
    // so positions must strictly increase along the children.
    for (int i = 0; i < list->childCount(); ++i)
        if (QAccessibleInterface* line = list->child(i); !line->state().invisible) {
            EXPECT_GT(line->rect().y(), y) << line->text(QAccessible::Name).toStdString();
            y = line->rect().y();
        }

    QStringList buttons;
    // Several buttons with the same short caption could not be told apart by ear, so the
    // accessible name carries the device's name.
    for (auto* button : child("pairedDevices")->findChildren<QPushButton*>(QStringLiteral("unpair")))
        buttons << QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name);
    EXPECT_EQ(buttons, (QStringList{"Dev1 を外す", "Dev2 の iPad を外す"}));
}

// More than the screen holds: the window keeps to the screen's available height, the list
// scrolls, and "終了" stays in view.
TEST_F(ReceiverMenuTest, OnAScreenTooShortItScrollsAndQuitStaysInView)
{
    std::vector<std::string> many;
    for (int i = 1; i <= 60; ++i)
        many.push_back("Dev" + std::to_string(i));
    storePairedDevices(many);
    start();
    auto waiting = waitingPad("LanWait", "dev-w");
    for (int i = 1; i <= 8; ++i)
        receiver().logActivity("line " + std::to_string(i));
    // Opened as by a click on an icon of 22 by 22 pixels at the top edge of the screen.
    tray->openPopupAt(QRect(500, 0, 22, 22));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu()));
    settle();
    const QRect room = menu().screen()->availableGeometry();
    // Makes sure that sixty devices really are too much for this screen; otherwise the checks
    // below would prove nothing.
    EXPECT_GT(menu().contentsHeight(), room.height()) << "the case is one of too little room";
    EXPECT_TRUE(room.contains(menu().frameGeometry())) << menu().frameGeometry().height();
    auto* quit = menu().findChild<QPushButton*>(QStringLiteral("quit"));
    EXPECT_TRUE(quit->isVisible());
    // The whole button must lie within the window, with the list still at its top: "終了" has to be
    // reachable without scrolling.
    EXPECT_TRUE(menu().rect().contains(QRect(quit->mapTo(&menu(), QPoint()), quit->size())));
    QScrollBar* bar = menu().scrollArea().verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
    // A click on the bar's track below its handle scrolls a page (the wheel: on X).
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 4));
    EXPECT_GT(bar->value(), 0);
}

TEST_F(ReceiverMenuTest, ShownTextsNameThisComputerNotAMac)
{
    // OBS that cannot be reached, a known device and a waiting pad together bring up the sections
    // that are hidden in the plain state, so that their texts are checked too.
    obsWithoutOBS();
    storePairedDevices({"Dev1"});
    start();
    ASSERT_TRUE(waitForOBSNotRunning());
    auto waiting = waitingPad("LanWait", "dev-w");
    tray->openPopupAt(QRect(500, 0, 22, 22));
    settle();
    // The dock menu gets its entries when it is rebuilt, so this must come before its texts are
    // gathered.
    tray->rebuildDockMenu();
    auto texts = test::shownTexts(menu());
    const auto dock = test::shownTexts(tray->dockMenu());
    texts.insert(texts.end(), dock.begin(), dock.end());
    // With an empty or tiny list the loop below would pass without having checked anything.
    ASSERT_GT(texts.size(), 20u);
    for (const auto& [text, where] : texts)
        for (const char* mac : {"⌘Z", "Mac の", "Mac で", "Finder"})
            EXPECT_FALSE(text.contains(QString::fromUtf8(mac))) << where.toStdString() << ": " << text.toStdString();
}

TEST_F(ReceiverMenuTest, ALongDeviceNameEndsInAnEllipsis)
{
    start();
    menu().show();
    auto pad = pairedPad(std::string(300, 'N'), "dev-long");
    settle();
    auto* row = menu().findChild<QWidget*>(QStringLiteral("device:dev-long"));
    ASSERT_NE(row, nullptr);
    auto* name = row->findChild<QLabel*>(QStringLiteral("deviceName"));
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->text().endsWith(QChar(0x2026))) << name->text().toStdString();
    // Measures the shortened text in the label's own font: ending in an ellipsis is not enough, it
    // must also fit.
    EXPECT_LE(name->fontMetrics().horizontalAdvance(name->text()), name->contentsRect().width());
    EXPECT_LE(row->geometry().right(), menu().width() - ReceiverMenu::kMargin);
    // The accessible name is not shortened, so a screen reader still gets the full name that the
    // label cannot show.
    EXPECT_TRUE(name->accessibleName().startsWith(QStringLiteral("NNNN")));
    EXPECT_FALSE(name->accessibleName().endsWith(QChar(0x2026)));
}

TEST_F(ReceiverMenuTest, OBSControlsAndThePortField)
{
    start();
    menu().show();
    auto* obsSwitch = static_cast<QCheckBox*>(child("obsSwitch"));
    obsSwitch->setChecked(true);
    EXPECT_TRUE(receiver().obsSettings().enabled);
    // A change of the OBS link waits a while before it shows; on a busy machine a while longer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return child("obsBox")->isVisible(); }));

    auto* port = static_cast<QLineEdit*>(child("obsPort"));
    // Kept to compare with: refused entries must leave exactly this port.
    const auto before = receiver().obsSettings().port;
    struct Case {
        QString typed;
        std::int64_t kept;
    };
    // The refused entries come first, because they expect the earlier port and 4456 replaces it.
    // 70000 lies above 65535, the highest port there is, and 0 cannot be connected to.
    for (const Case& c : {Case{"abc", before}, Case{"70000", before}, Case{"0", before}, Case{"4456", 4456}}) {
        port->setText(c.typed);
        // setText does not send editingFinished, so it is sent by hand, as if the field had been
        // left.
        emit port->editingFinished();
        EXPECT_EQ(receiver().obsSettings().port, c.kept) << c.typed.toStdString();
        // After a refusal the field goes back to the port in use, so it does not show a value that
        // was not taken.
        EXPECT_EQ(port->text(), QString::number(c.kept)) << c.typed.toStdString();
    }

    auto* password = static_cast<QLineEdit*>(child("obsPassword"));
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(password->accessibleName(), QStringLiteral("WebSocket のパスワード"));
    EXPECT_EQ(port->accessibleName(), QStringLiteral("ポート"));

    obsSwitch->setChecked(false);
    // Hiding the box waits like showing it did, while the setting itself must already be off.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !child("obsBox")->isVisible(); }));
    EXPECT_FALSE(receiver().obsSettings().enabled);
}

TEST_F(ReceiverMenuTest, TrayIconFollowsAuthorisedPadsOnly)
{
    start();
    EXPECT_EQ(tray->iconName(), QStringLiteral(":/MenuBarOff"));
    EXPECT_FALSE(tray->icon().icon().isNull()); // the artwork is in the resources
    auto waiting = waitingPad("Tab", "dev-w");
    EXPECT_EQ(tray->iconName(), QStringLiteral(":/MenuBarOff"));
    // A waiting pad does not count as connected, but it does bring up the settings once.
    EXPECT_EQ(settingsShown, 1);
    auto pad = pairedPad("Anna", "dev-a");
    EXPECT_EQ(tray->iconName(), QStringLiteral(":/MenuBarOn"));
    pad.reset();
    // The receiver learns of the ended connection in its event loop; the icon may change only
    // after that.
    ASSERT_TRUE(FakeOBSServer::waitFor([&] { return receiver().clients().empty(); }));
    EXPECT_EQ(tray->iconName(), QStringLiteral(":/MenuBarOff"));
}

TEST_F(ReceiverMenuTest, DockMenuIsTakenWhenItOpens)
{
    start();
    // Rebuilds the menu before reading it, as its entries are fixed when it opens. Separators
    // become "--" and disabled entries get " (off)", so one comparison covers text, order and
    // state.
    auto texts = [&] {
        tray->rebuildDockMenu();
        QStringList out;
        for (QAction* action : tray->dockMenu().actions())
            out << (action->isSeparator() ? QStringLiteral("--") : action->text() + (action->isEnabled() ? "" : " (off)"));
        return out;
    };
    const QString code = QString::fromStdString(receiver().pairingCode());
    EXPECT_EQ(texts(), (QStringList{"ペアリングの番号：" + code + " (off)", "iPhone/iPad：待っています (off)", "--", "設定を開く…"}));

    auto a = pairedPad("Anna", "dev-a");
    auto b = pairedPad("Ben", "dev-b");
    // Pairing replaces the code, so it has to be read again; comparing with the first one would
    // fail.
    const QString newCode = QString::fromStdString(receiver().pairingCode());
    EXPECT_EQ(texts(), (QStringList{"ペアリングの番号：" + newCode + " (off)", "つながっている：Anna、Ben (off)", "--", "設定を開く…"}));
    const int before = settingsShown;
    // Triggers the last entry, the only one that acts; the lines above it are disabled and merely
    // inform.
    tray->dockMenu().actions().back()->trigger();
    EXPECT_EQ(settingsShown, before + 1);
}

TEST_F(ReceiverMenuTest, WithoutATrayTheWindowOpensAndComesBackAtTheNextStart)
{
    start();
    // The test depends on a platform without a tray. With one, start() would have no reason to
    // open the window.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()); // offscreen has none
    tray->start();
    EXPECT_TRUE(menu().isVisible());
    EXPECT_EQ(menu().windowTitle(), QStringLiteral("Corvane 受信"));
    menu().close(); // closing hides it; the program goes on
    EXPECT_FALSE(menu().isVisible());
    const auto lines = h.logLines();
    // Exactly one line: the absence of a tray is noted once and not again by later steps.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(ReceiverTray::kNoTrayLine)), 1);

    // Started again: the settings window and, since there is no tray to reach it, the window
    // with "終了" again, in front of the settings window.
    QWidget settings;
    settings.setWindowTitle(QStringLiteral("Corvaneの設定"));
    // Replaces the counting callback with one that also raises a real window, so that the two
    // windows compete for the front as they do in use.
    app->showSettingsWindow = [&] {
        ++settingsShown;
        settings.show();
        settings.raise();
        settings.activateWindow();
    };
    // Both windows are shown here, and the order matters: the settings are activated by the
    // callback, and this window must still end up active.
    app->startedAgain();
    EXPECT_EQ(settingsShown, 1);
    EXPECT_TRUE(settings.isVisible());
    EXPECT_TRUE(menu().isVisible());
    // Without an icon to open at, it is an ordinary window. As a popup it would close as soon as
    // the settings window became active.
    EXPECT_FALSE(tray->isPopup());
    EXPECT_EQ(menu().windowType(), Qt::Window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&menu()));
    // Also when it was open already, behind the settings window.
    settings.activateWindow();
    // Confirms that the settings window is in front before the next start; otherwise the later
    // check could pass on the old state.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&settings));
    app->startedAgain();
    EXPECT_EQ(settingsShown, 2);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&menu()));
    // Its own "設定を開く…" brings the settings window forward and leaves it where it is.
    QTest::mouseClick(menu().findChild<QPushButton*>(QStringLiteral("openSettings")), Qt::LeftButton);
    EXPECT_EQ(settingsShown, 3);
    EXPECT_TRUE(menu().isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&settings));
}

TEST_F(ReceiverMenuTest, HiddenItDoesNoWorkOnEventsAndCatchesUpWhenShown)
{
    h.interfaces.list = {{"eth0", InterfaceAddress::Family::ipv4, true, false, "10.0.0.2"}};
    start();
    menu().show();
    menu().hide();
    // Counted after hiding, so the first showing is already included and any later rise comes from
    // the hidden time.
    const int updates = menu().updateCount();
    const int reads = h.interfaces.reads;
    const QString codeBefore = text("pairingCode");

    auto pad = pairedPad("Anna", "dev-a"); // takes the code from the receiver's state
    for (int i = 1; i <= 30; ++i)
        receiver().logActivity("hidden " + std::to_string(i));
    // As long as settle() waits, so an update that was wrongly scheduled would have had time to
    // run.
    QTest::qWait(ReceiverMenu::kActivityMs + 2 * ReceiverMenu::kFrameMs);
    EXPECT_EQ(menu().updateCount(), updates);
    EXPECT_EQ(h.interfaces.reads, reads);
    // The label keeps the code from before the pairing. It is out of date on purpose while nobody
    // sees it.
    EXPECT_EQ(text("pairingCode"), codeBefore);
    EXPECT_NE(text("padsValue"), QStringLiteral("Anna"));

    menu().show();
    // Checked without a turn of the event loop: show() itself catches up, in one update, so the
    // first picture drawn is already right.
    EXPECT_EQ(menu().updateCount(), updates + 1);
    EXPECT_EQ(text("padsValue"), QStringLiteral("Anna"));
    EXPECT_EQ(text("pairingCode"), QString::fromStdString(receiver().pairingCode()));
    EXPECT_NE(menu().findChild<QWidget*>(QStringLiteral("device:dev-a")), nullptr);
    const QStringList lines = recentShown();
    // Of the thirty hidden lines the newest eight remain, 30 down to 23.
    ASSERT_EQ(lines.size(), 8);
    EXPECT_TRUE(lines.front().endsWith(QStringLiteral(" hidden 30")));
    EXPECT_TRUE(lines.back().endsWith(QStringLiteral(" hidden 23")));
    expectFittingHeight("shown again");
}

TEST_F(ReceiverMenuTest, ShownItUpdatesOnceAFrameAddingAndDroppingRows)
{
    h.interfaces.list = {{"eth0", InterfaceAddress::Family::ipv4, true, false, "10.0.0.2"}};
    start();
    for (int i = 1; i <= 8; ++i)
        receiver().logActivity("before " + std::to_string(i));
    menu().show();
    settle();
    const int reads = h.interfaces.reads;
    // The widgets themselves are kept, to see later which of them are used again.
    const std::vector<QLabel*> rows = recentRows();
    ASSERT_EQ(rows.size(), 8u);
    QLabel* pads = menu().findChild<QLabel*>(QStringLiteral("padsValue"));

    // A burst within one turn of the event loop: one update.
    const int updates = menu().updateCount();
    receiver().logActivity("burst 1");
    receiver().logActivity("burst 2");
    // A third event of a different kind joins the two log lines, so the single update has to
    // gather all of them.
    h.frontApps.activate(RunningApp{"editor", "Editor"});
    settle();
    EXPECT_EQ(menu().updateCount(), updates + 1);
    EXPECT_EQ(text("frontAppValue"), QStringLiteral("Editor"));
    // The same label object: its text is changed in place and the section is not built anew.
    EXPECT_EQ(menu().findChild<QLabel*>(QStringLiteral("padsValue")), pads);
    // Two rows were added on top; the six below are the rows that were there, moved down.
    const std::vector<QLabel*> after = recentRows();
    ASSERT_EQ(after.size(), 8u);
    EXPECT_TRUE(after[0]->text().endsWith(QStringLiteral(" burst 2")));
    EXPECT_TRUE(after[1]->text().endsWith(QStringLiteral(" burst 1")));
    // after[2] must be the former rows[0], and so on to after[7], the former rows[5].
    for (std::size_t i = 2; i < 8; ++i)
        EXPECT_EQ(after[i], rows[i - 2]) << i;

    // Events while shown never list the network's addresses.
    auto pad = pairedPad("Anna", "dev-a");
    for (int i = 0; i < 20; ++i)
        receiver().logActivity("more");
    settle();
    // The addresses were read before this point, and neither pairing nor log lines may cause the
    // system to be asked for them again.
    EXPECT_EQ(h.interfaces.reads, reads);
}

TEST_F(ReceiverMenuTest, LinesFasterThanTheWindowShowsThemChangeTextsNotTheLayout)
{
    start();
    for (int i = 1; i <= 8; ++i)
        receiver().logActivity("before " + std::to_string(i));
    menu().show();
    settle();
    const std::vector<QLabel*> rows = recentRows();
    ASSERT_EQ(rows.size(), 8u); // the window shows the newest eight
    const int height = menu().height();

    // Counts the layout requests that reach the window or its scrolled part from here on.
    struct LayoutRequests : QObject {
        int count = 0;
        // The comparison adds 1 for a layout request and 0 for other events. Returning false lets
        // the event go on, so counting does not change what the window does.
        bool eventFilter(QObject*, QEvent* e) override
        {
            count += e->type() == QEvent::LayoutRequest;
            return false;
        }
    } requests;
    menu().installEventFilter(&requests);
    menu().scrollArea().widget()->installEventFilter(&requests);
    // More new lines than there are rows, so none of the old lines stays. Every third line is
    // long: 30, 27 and 24 are among those shown at the end.
    for (int i = 1; i <= 30; ++i)
        receiver().logActivity("busy " + std::to_string(i) + " " + std::string(i % 3 == 0 ? 200 : 0, 'w'));
    settle();
    // Stops counting before the results are read, so only requests during the burst are included.
    menu().removeEventFilter(&requests);
    menu().scrollArea().widget()->removeEventFilter(&requests);

    // Nothing would be gained by moving rows when all eight lines are new. The rows keep their
    // places and only their texts change, and so no layout request comes up.
    EXPECT_EQ(recentRows(), rows) << "the same rows in the same places";
    EXPECT_EQ(requests.count, 0);
    EXPECT_EQ(menu().height(), height);
    EXPECT_TRUE(rows[0]->text().endsWith(QStringLiteral("…"))) << rows[0]->text().toStdString(); // "busy 30 www…"
    EXPECT_TRUE(rows[1]->text().endsWith(QStringLiteral(" busy 29 "))) << rows[1]->text().toStdString();
    EXPECT_TRUE(rows[7]->text().endsWith(QStringLiteral(" busy 23 "))) << rows[7]->text().toStdString();
    // The tool tip has the whole line: all 200 letters, and "busy" itself has no w.
    EXPECT_EQ(rows[0]->toolTip().count(QLatin1Char('w')), 200);
}

TEST_F(ReceiverMenuTest, AddressesFollowTheNetworksChanges)
{
    h.interfaces.list = {{"eth0", InterfaceAddress::Family::ipv4, true, false, "10.0.0.2"}};
    Receiver& receiver = start();
    menu().show();
    const QString port = receiver.port() == 47800 ? QString() : ":" + QString::number(receiver.port());
    EXPECT_EQ(text("addressValue"), "10.0.0.2" + port);
    h.interfaces.list.push_back({"wlan0", InterfaceAddress::Family::ipv4, true, false, "192.168.1.5"});
    // Changing the list alone tells nobody; this call plays the system's notice that makes the
    // window read the addresses again.
    h.interfaces.change();
    settle();
    EXPECT_EQ(text("addressValue"), "10.0.0.2" + port + "\n192.168.1.5" + port);
    h.interfaces.list.clear();
    h.interfaces.change();
    settle();
    // An empty list gives the dash and not an empty line, so the row keeps its place.
    EXPECT_EQ(text("addressValue"), QStringLiteral("—"));
    expectFittingHeight("no address");
}

TEST_F(ReceiverMenuTest, TheHeightFitsItsContentsAtEveryChange)
{
    // OBS switched on and not running when the window first opens: its status wraps.
    obsWithoutOBS();
    start();
    // The status must be there before the first showing, because it is the very first layout that
    // has to allow for the wrapped text.
    ASSERT_TRUE(waitForOBSNotRunning());
    menu().show();
    expectFittingHeight("first opening, OBS not running");
    auto* summary = static_cast<QLabel*>(child("obsSummary"));
    // Makes sure the text really wraps here; on a single line the height checks would not touch
    // the difficult case.
    EXPECT_GE(summary->height(), 2 * summary->fontMetrics().lineSpacing()) << "two lines";

    for (int i = 0; i < 12; ++i)
        receiver().logActivity("長い行 " + std::string(300, 'w'));
    settle();
    expectFittingHeight("long activity lines");
    // A total height that fits could still hide rows pressed below the height of their text, so
    // they are checked one by one.
    for (QLabel* row : recentRows())
        EXPECT_GE(row->height(), row->sizeHint().height()) << "squeezed";

    // A name of 120 letters makes the waiting text wrap, and the window has to grow by those
    // lines.
    auto waiting = waitingPad(std::string(120, 'T'), "dev-w");
    settle();
    expectFittingHeight("a pad with a long name waits");
    waiting.reset();
    // The section goes only when the receiver has noticed the pad's leaving; the height must then
    // shrink again.
    ASSERT_TRUE(FakeOBSServer::waitFor([&] { return receiver().waitingForPairing().empty(); }));
    settle();
    expectFittingHeight("nobody waits");

    menu().hide();
    // Pairs while the window is hidden, so the device's row first gets its size during the next
    // show().
    auto pad = pairedPad("Anna", "dev-a");
    menu().show();
    expectFittingHeight("shown again with a device");
}

TEST_F(ReceiverMenuTest, TypingAPasswordOpensNoOBSConnection)
{
    FakeOBSServer obs;
    obs.password = "secret";
    // Set before start(), so that the receiver connects to the fake server by itself, on the port
    // that the server was given.
    h.defaults.set(OBSClient::kEnabledKey, true);
    h.defaults.set(OBSClient::kPortKey, static_cast<std::int64_t>(obs.port()));
    start();
    ASSERT_TRUE(FakeOBSServer::waitFor([&] { return obs.connectionCount() == 1; }));
    // The first connection fails for want of a password. From here on no further connection may
    // come from typing alone.
    ASSERT_TRUE(FakeOBSServer::waitFor(
        [&] { return receiver().obsStatus().message == std::optional<std::string>(OBSClient::kNeedsPassword); }));
    menu().show();
    // Focus moves, and with them the storing of the field, need an active window.
    QApplication::setActiveWindow(&menu());
    // Writes made up to now, so that only those caused by the field are counted.
    const int writes = h.secrets.writes;

    auto* password = static_cast<QLineEdit*>(child("obsPassword"));
    password->setFocus();
    QTest::keyClicks(password, "secret");
    // Gives a delayed store or connection time to happen, so the checks that follow would catch
    // it.
    QTest::qWait(100);
    EXPECT_EQ(receiver().obsSettings().password, "");
    // Six keys typed and not one write: the secret is stored when the entry is finished and not at
    // each letter.
    EXPECT_EQ(h.secrets.writes, writes);
    QTest::keyClick(password, Qt::Key_Return);
    EXPECT_EQ(receiver().obsSettings().password, "secret");
    EXPECT_EQ(h.secrets.writes, writes + 1);
    // Leaving the field after Return stores nothing again.
    static_cast<QLineEdit*>(child("obsPort"))->setFocus();
    QTest::keyClicks(password, "");
    // Return has stored the entry already; leaving the field again reports a finished edit, which
    // must not write the same password twice.
    EXPECT_EQ(h.secrets.writes, writes + 1);
    QTest::qWait(200);
    EXPECT_EQ(obs.connectionCount(), 1); // the new password waits for the next connection

    // A change typed and then left by moving the focus is stored once too.
    password->setFocus();
    QTest::keyClick(password, Qt::Key_Backspace);
    static_cast<QLineEdit*>(child("obsPort"))->setFocus();
    // Backspace turned "secret" into "secre", and moving the focus finishes the edit just as
    // Return does.
    EXPECT_EQ(receiver().obsSettings().password, "secre");
    EXPECT_EQ(h.secrets.writes, writes + 2);
    EXPECT_EQ(obs.connectionCount(), 1);

    // "つなぐ" uses it.
    QTest::mouseClick(menu().findChild<QPushButton*>(QStringLiteral("obsConnect")), Qt::LeftButton);
    // The button is the one thing in this test that opens a second connection, after two stored
    // changes had opened none.
    ASSERT_TRUE(FakeOBSServer::waitFor([&] { return obs.connectionCount() == 2; }));
}

// Counts the paint events of a widget and everything in it, once the window has been drawn.
struct PaintCounter : QObject {
    int paints = 0;
    QStringList painted;
    explicit PaintCounter(QWidget& top)
    {
        // Filters are put on the widgets that exist now; a child made later is not counted.
        top.installEventFilter(this);
        for (QWidget* w : top.findChildren<QWidget*>())
            w->installEventFilter(this);
        // A busy machine may still be drawing the window that was just shown.
        for (int quiet = 0, turns = 0; quiet < 3 && turns < 50; ++turns) {
            // The window counts as drawn after three turns of 100 ms in a row without a paint. A
            // paint sets quiet back to 0, and after 50 turns, about five seconds, the wait is
            // given up.
            const int before = paints;
            QTest::qWait(100);
            quiet = before == paints ? quiet + 1 : 0;
        }
        // Drops what was painted during the wait, so the counts begin with the test's own events.
        paints = 0;
        painted.clear();
    }
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            // Name and class of the painted widget, so that a failing test can say what was drawn.
            painted << object->objectName() + QStringLiteral(":") + QString::fromLatin1(object->metaObject()->className());
        }
        return false;
    }
};

// Without OBS the link tries again every few seconds, passing through "searching" each time:
// shown, the window keeps what it shows, unpainted and without waking to look, until something
// shown changes.
TEST_F(ReceiverMenuTest, OBSAttemptsThatFailAsBeforeRepaintNothing)
{
    // Arranged before start(), so the first attempt already fails and the window has its final
    // text before counting begins.
    obsWithoutOBS();
    start();
    menu().show();
    ASSERT_TRUE(waitForOBSNotRunning());
    settle();
    // Made after settle(), when the text that OBS is not running is already drawn.
    PaintCounter counter(menu());
    const int updates = menu().updateCount();
    QSignalSpy changes(&receiver(), &Receiver::obsStatusChanged);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        // Moves the fake clock, so the retry comes at once and the test does not wait five real
        // seconds.
        h.time.advance(5s); // the retry
        // Each attempt reports two changes, first searching and then not running, so the third
        // must end at six. The receiver did go through the states that the window must not show.
        ASSERT_TRUE(QTest::qWaitFor([&] { return changes.count() == 2 * attempt; }, 5000)) << attempt;
        EXPECT_EQ(receiver().obsStatus().message, std::optional<std::string>(OBSClient::kNotRunning));
        settle();
    }
    EXPECT_EQ(counter.paints, 0) << counter.painted.join(' ').toStdString();
    EXPECT_EQ(menu().updateCount(), updates);
    EXPECT_EQ(text("obsSummary"), QString::fromUtf8(OBSClient::kNotRunning));

    // What does change is drawn: an attempt that meets a server that never answers stays
    // searching, and the window says so.
    QTcpServer silent;
    // Listens on the port the link tries. The connection is taken up by the system but no one
    // answers, so the attempt neither succeeds nor fails.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, static_cast<quint16>(receiver().obsSettings().port)));
    h.time.advance(5s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.hasPendingConnections(); }, 5000));
    EXPECT_EQ(receiver().obsStatus().message, std::optional<std::string>(OBSClient::kSearching));
    QTRY_COMPARE(text("obsSummary"), QString::fromStdString(menutext::obsSummary(receiver().obsStatus())));
    // One update for the lasting change, and still none for the failed attempts before it.
    EXPECT_EQ(menu().updateCount(), updates + 1);
    receiver().logActivity("a new line");
    settle();
    // Shows as well that the counter does notice paints, which gives the zero above its meaning.
    EXPECT_GT(counter.paints, 0);
}

TEST_F(ReceiverMenuTest, AtTheIconItIsListedForScreenReadersAndClosesLikeAPopup)
{
    start();
    // Another window of the same program, needed to take the activation away later.
    QWidget elsewhere;
    elsewhere.show();
    tray->openPopupAt(QRect(500, 0, 22, 22));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&menu()));
    EXPECT_TRUE(tray->isPopup());
    // It behaves like a popup but is not one for Qt; the listing for screen readers below is
    // checked on this window type.
    EXPECT_NE(menu().windowType(), Qt::Popup);
    EXPECT_TRUE(menu().windowFlags().testFlag(Qt::FramelessWindowHint));
    // 511 is the middle of the icon, 500 + 11. The window may shift to stay on the screen, but by
    // about half its width at most.
    EXPECT_LT(std::abs(menu().geometry().center().x() - 511), ReceiverMenu::kWidth / 2 + 1);
    // The icon ends at 22, so the window must open below it and not cover it.
    EXPECT_GE(menu().y(), 22);

    QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
    ASSERT_NE(application, nullptr);
    bool listed = false;
    for (int i = 0; i < application->childCount(); ++i)
        listed = listed || application->child(i)->object() == &menu();
    EXPECT_TRUE(listed);

    // A click on another window takes the activation away: it closes.
    elsewhere.activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menu().isVisible(); }));
    // A press outside it reaches it while it holds the pointer (the desktop, the icon again),
    // also where nothing takes the activation away; a press inside does not close it.
    tray->openPopupAt(QRect(500, 0, 22, 22));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&menu()));
    QTest::mouseClick(menu().windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(menu().isVisible());
    // The point lies 30 pixels left of the window. Such a press can arrive because the window
    // holds the pointer.
    QTest::mouseClick(menu().windowHandle(), Qt::LeftButton, {}, QPoint(-30, menu().height() / 2));
    EXPECT_FALSE(menu().isVisible());
    // A click on the icon of the open window closes it; the next opens it again.
    tray->openPopupAt(QRect(500, 0, 22, 22));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&menu()));
    // Sent by hand, as the offscreen platform has no tray to click on. The same signal both closes
    // and opens, depending on whether the window is shown.
    emit tray->icon().activated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(menu().isVisible());
    emit tray->icon().activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(menu().isVisible());
    EXPECT_TRUE(tray->isPopup());
    // Escape closes it too.
    tray->openPopupAt(QRect(500, 0, 22, 22));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&menu()));
    QTest::keyClick(&menu(), Qt::Key_Escape);
    EXPECT_FALSE(menu().isVisible());
}

TEST_F(ReceiverMenuTest, ButtonsAskForSettingsAndQuit)
{
    start();
    menu().show();
    // The window only asks for the end of the program through this signal, so the test can press
    // "終了" and go on.
    QSignalSpy quit(tray.get(), &ReceiverTray::quitRequested);
    QTest::mouseClick(menu().findChild<QPushButton*>(QStringLiteral("openSettings")), Qt::LeftButton);
    EXPECT_EQ(settingsShown, 1);
    QTest::mouseClick(menu().findChild<QPushButton*>(QStringLiteral("quit")), Qt::LeftButton);
    EXPECT_EQ(quit.count(), 1);
    QTest::mouseClick(menu().findChild<QPushButton*>(QStringLiteral("openAccessibilitySettings")), Qt::LeftButton);
    // There is no such settings page to open here, so the button leaves a line in the log in place
    // of an action.
    EXPECT_TRUE(h.logged("この環境にはキー入力の許可の設定画面がありません"));
}

TEST_F(ReceiverMenuTest, TwoDockSwitchesShowOneValue)
{
    start();
    // A second switch on the same setting, standing for the one in another window.
    DockToggle other(*dock);
    auto* mine = menu().findChild<DockToggle*>();
    ASSERT_NE(mine, nullptr);
    EXPECT_TRUE(mine->isChecked());
    EXPECT_EQ(mine->text(), QStringLiteral("Dock に表示する"));
    EXPECT_EQ(mine->toolTip(), QStringLiteral("Dock にアイコンを出し、押すと設定画面を開きます。メニューバーのアイコンはいつも出ます"));
    other.click();
    EXPECT_FALSE(mine->isChecked());
    EXPECT_FALSE(other.isChecked());
    // The click is stored and not just shown, while the window's own switch has followed without
    // being touched.
    EXPECT_EQ(h.defaults.boolValue(DockSetting::kKey), false);
    mine->click();
    EXPECT_TRUE(other.isChecked());
}

TEST_F(ReceiverMenuTest, QuitSavesAnEditMadeAMomentBefore)
{
    h.store(PadConfig{});
    start();
    FakeToolboxItems toolbox;
    // Declared after the toolbox and destroyed before it, as it is built from it.
    SettingsModel model(receiver(), h.time, toolbox);
    // The lambda holds a reference to the local model, so it may only be called while the model
    // lives, as it is below.
    app->flushPendingSave = [&model] { return model.flushPendingSave(); };
    model.newProfile();
    // Too short for the autosave, so the new scene exists only in the draft when the program is
    // told to quit.
    h.time.advance(100ms); // the autosave waits longer than this
    app->aboutToQuit();
    QFile file(QString::fromStdString(h.configFile()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Reads the file from disk and not the receiver's memory: only what was written there survives
    // the end of the program.
    EXPECT_TRUE(file.readAll().contains("新しいシーン"));
}

} // namespace
