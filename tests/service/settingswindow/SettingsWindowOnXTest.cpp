// The settings window on a real X server of 1280 × 800 (tests/fixtures/with-xvfb.sh, no window
// manager, so every map request maps at once): a pad over loopback that waits for the code
// opens it as the program does; it is the only window mapped on the way, it fits the screen with
// the banner's code whole, and Ctrl+W and Super+W typed through XTest hide it. The look picker of
// the selected control's panel takes a real wheel and real clicks.
#include "core/ReceiverApp.h"
#include "gui/common/DarkAppearance.h"
#include "gui/common/ElidingLabel.h"
#include "gui/selection/Popover.h"
#include "gui/selection/SelectedControlView.h"
#include "gui/selection/SelectedPanel.h"
#include "gui/selection/StylePicker.h"
#include "gui/settings/PairingBanner.h"
#include "gui/settings/PaneSlot.h"
#include "gui/settings/SettingsView.h"
#include "gui/settings/SettingsWindow.h"
#include "support/PanelPage.h"
#include "support/ReceiverHarness.h"
#include "support/Screenshot.h"
#include "support/SettingsWindowServices.h"
#include "support/WaitingPads.h"

#include <QGuiApplication>
#include <QAbstractButton>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <set>

using namespace corvane;

namespace {

// A second connection to the X server that sees every top-level window being mapped.
class MapWatcher {
public:
    MapWatcher() : display_(XOpenDisplay(nullptr))
    {
        if (display_ == nullptr)
            return;
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        XSync(display_, False);
    }
    ~MapWatcher()
    {
        if (display_ != nullptr)
            XCloseDisplay(display_);
    }
    Display* display() const { return display_; }

    // Top-level windows mapped since the last call. Every request the server handled before this
    // round trip has sent its event by then.
    std::set<unsigned long> mapped()
    {
        XSync(display_, False);
        std::set<unsigned long> windows;
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == MapNotify && event.xmap.event == DefaultRootWindow(display_))
                windows.insert(event.xmap.window);
        }
        return windows;
    }

    // Top-level windows that are mapped now.
    std::set<unsigned long> viewable()
    {
        std::set<unsigned long> windows;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) == 0)
            return windows;
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display_, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
                windows.insert(children[i]);
        }
        XFree(children);
        return windows;
    }

    // Types `key` with `modifier` held, as a keyboard would.
    void chord(KeySym modifier, KeySym key)
    {
        const KeyCode m = XKeysymToKeycode(display_, modifier);
        const KeyCode k = XKeysymToKeycode(display_, key);
        XTestFakeKeyEvent(display_, m, True, CurrentTime);
        XTestFakeKeyEvent(display_, k, True, CurrentTime);
        XTestFakeKeyEvent(display_, k, False, CurrentTime);
        XTestFakeKeyEvent(display_, m, False, CurrentTime);
        XSync(display_, False);
    }

    // Presses and lets go of pointer button `button` over the middle of `widget`, as a mouse
    // would (4 and 5 are a notch of the wheel up and down).
    void press(const QWidget& widget, unsigned int button)
    {
        const QPoint at = widget.mapToGlobal(widget.rect().center());
        XTestFakeMotionEvent(display_, -1, at.x(), at.y(), CurrentTime);
        XTestFakeButtonEvent(display_, button, True, CurrentTime);
        XTestFakeButtonEvent(display_, button, False, CurrentTime);
        XSync(display_, False);
    }

private:
    Display* display_;
};

} // namespace

TEST(SettingsWindowOnX, TheFirstWaitingPadMapsOnlyTheWindowWhichFitsTheScreenAndClosesWithCtrlW)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->geometry().size(), QSize(1280, 800)) << "the fixture's screen";

    // As the program: the window and what it uses live for the rest of the process.
    auto* h = new test::ReceiverHarness;
    Receiver& receiver = h->start();
    test::padsMustPair(receiver);
    auto* services = new test::SettingsWindowServices(*h);
    auto* shell = new ReceiverApp(receiver, services->dock);
    const SettingsWindowSetup setup = services->setup();
    shell->showSettingsWindow = [&receiver, setup] { showSettingsWindow(receiver, setup); };

    MapWatcher x;
    ASSERT_NE(x.display(), nullptr);
    EXPECT_TRUE(x.mapped().empty());

    // A name far longer than the banner has room for; the receiver keeps 256 bytes of it.
    QString longName;
    for (int i = 0; i < 300; ++i)
        longName += QChar(u'名');
    auto pad = test::waitingPad(receiver, longName.toStdString(), "dev-long");
    ASSERT_TRUE(QTest::qWaitFor([] { return settingsWindow() != nullptr; }, 30000));
    SettingsWindow* window = settingsWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 30000));
    QCoreApplication::processEvents();

    const std::set<unsigned long> expected{static_cast<unsigned long>(window->winId())};
    EXPECT_EQ(x.mapped(), expected) << "a window other than the settings window was mapped";
    EXPECT_EQ(x.viewable(), expected);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Corvaneの設定"));

    // Inside the screen's available area, with the banner and its code whole.
    const QRect room = screen->availableGeometry();
    EXPECT_TRUE(room.contains(window->frameGeometry())) << "frame at " << window->frameGeometry().x() << ","
        << window->frameGeometry().y() << " size " << window->frameGeometry().width() << "x"
        << window->frameGeometry().height();
    auto* banner = qobject_cast<PairingBanner*>(window->view().pairingBannerSlot().content());
    ASSERT_NE(banner, nullptr);
    ASSERT_TRUE(banner->isVisible());
    QLabel* code = banner->code();
    EXPECT_GE(code->width(), code->sizeHint().width());
    const QRect codeOnScreen(code->mapToGlobal(QPoint()), code->size());
    EXPECT_TRUE(room.contains(codeOnScreen));
    EXPECT_TRUE(window->frameGeometry().contains(codeOnScreen));
    QLabel* title = banner->titleLabel();
    EXPECT_TRUE(title->text().endsWith(QChar(0x2026))) << title->text().toStdString();
    EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->width());
    test::saveScreenshot(screen->grabWindow(0), QStringLiteral("settings-window-on-a-1280x800-screen"));

    // Ctrl+W and Super+W hide it; every request brings it back fitted again.
    for (KeySym modifier : {KeySym(XK_Control_L), KeySym(XK_Super_L)}) {
        SCOPED_TRACE(modifier == XK_Control_L ? "Ctrl+W" : "Super+W");
        showSettingsWindow(receiver, setup);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window, 30000));
        window->move(-200, -100); // as a stored frame of a larger screen would place it
        window->hide();
        showSettingsWindow(receiver, setup);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window, 30000));
        EXPECT_TRUE(room.contains(window->frameGeometry()));
        x.chord(modifier, XK_w);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 10000));
    }
    EXPECT_TRUE(x.viewable().empty());
}

// "デザイン" with a real pointer: a notch of the wheel over the closed picker scrolls the panel
// and changes nothing; a click opens the grid, a click on the look shown stores it, and a click on
// another stores that one.
TEST(SettingsWindowOnX, TheLookPickerTakesTheWheelPastItAndRealClicks)
{
    test::PanelPage page;
    SelectedPanel panel(*page.model, ActionEditorServices::of(*page.receiver, page.toolbox), {}, {});
    applyDarkAppearance(panel);
    panel.resize(760, 150); // short, so that the panel scrolls
    panel.move(40, 40);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, 30000));
    page.model->setControlId("fader-steps");
    QCoreApplication::processEvents();
    InspectorView& inspector = *panel.inspector();
    ASSERT_TRUE(inspector.stylePicker());
    MapWatcher x;
    ASSERT_NE(x.display(), nullptr);

    QScrollBar* bar = inspector.scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    inspector.scrollArea()->ensureWidgetVisible(inspector.stylePicker(), 0, 0);
    QCoreApplication::processEvents();
    const int scrolled = bar->value();
    const PadConfig before = page.model->draft();
    x.press(*inspector.stylePicker(), scrolled > 0 ? 4 : 5); // towards where the panel can go
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() != scrolled; }, 10000)) << "the panel did not scroll";
    EXPECT_EQ(page.model->draft(), before);
    EXPECT_FALSE(inspector.stylePicker()->isOpen());

    for (const char* look : {"fader.console-grey", "fader.flat-orange"}) {
        SCOPED_TRACE(look);
        StylePicker* picker = inspector.stylePicker();
        inspector.scrollArea()->ensureWidgetVisible(picker, 0, 0);
        QCoreApplication::processEvents();
        x.press(*picker, 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return picker->isOpen(); }, 10000));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(picker->popover(), 30000));
        QAbstractButton* cell = picker->cell(look);
        ASSERT_TRUE(cell);
        x.press(*cell, 1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return page.control("fader-steps")->style == std::optional<std::string>(look); },
                                    10000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !inspector.stylePicker()->isOpen(); }, 10000));
        EXPECT_EQ(inspector.stylePicker()->currentName().toStdString(), PadStyle::style(look)->name);
    }
}
