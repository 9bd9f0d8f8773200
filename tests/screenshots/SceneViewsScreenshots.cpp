/*
 * Photographs the widgets that deal with scenes and devices: the menu for adding a scene, a
 * scene's settings sheet, the device picker, and the settings window with its pairing banner and
 * advert footer. The tests share a fixture whose start() brings up a receiver and builds the
 * settings model on it; the widgets are then made from that model. Pads connect while events run,
 * so the tests that use them wait for a text to change before taking the picture.
 */
#include "core/DockSetting.h"
#include "editor/AdBannerStore.h"
#include "editor/SettingsModel.h"
#include "gui/settings/AdBanner.h"
#include "gui/settings/AddProfileMenu.h"
#include "gui/common/DarkAppearance.h"
#include "gui/settings/DevicePicker.h"
#include "gui/settings/PairingBanner.h"
#include "gui/settings/PaneSlot.h"
#include "gui/settings/ProfileSettingsSheet.h"
#include "gui/settings/SceneViews.h"
#include "gui/settings/SettingsView.h"
#include "gui/settings/SettingsWindow.h"
#include "gui/settings/SidebarView.h"
#include "support/FakeApplications.h"
#include "support/FakeHttpGet.h"
#include "support/FakeToolboxItems.h"
#include "support/ReceiverHarness.h"
#include "support/SettingsWindowServices.h"
#include "support/Screenshot.h"
#include "support/WaitingPads.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace corvane {
namespace {

using namespace corvane::test;

struct SceneViewsScreenshots : ::testing::Test {
    // Declared first, so destroyed last: the model and the dock setting below are built on its
    // receiver, defaults and time.
    ReceiverHarness h;
    FakeToolboxItems toolbox;
    FakeApplications apps;
    FakeHttpGet http;
    std::unique_ptr<SettingsModel> model;
    std::unique_ptr<DockSetting> dock;

    // Has to run before anything else in a test, as `model` and `dock` are null until then.
    Receiver& start()
    {
        Receiver& r = h.start(); // the starter configuration
        padsMustPair(r);
        model = std::make_unique<SettingsModel>(r, h.time, toolbox);
        dock = std::make_unique<DockSetting>(h.defaults, h.time);
        return r;
    }

    // A dark panel of the sidebar's colour holding `view`.
    static std::unique_ptr<QWidget> sidebarPanel(QWidget* view, int width)
    {
        // addWidget() makes the panel the view's parent, so the returned pointer owns both and
        // callers must not delete the view.
        auto panel = std::make_unique<QWidget>();
        applyDarkAppearance(*panel);
        fillBackground(*panel, sidebarColor());
        auto* layout = new QVBoxLayout(panel.get());
        layout->setContentsMargins(12, 12, 12, 12);
        layout->addWidget(view);
        // Only the width is fixed; the height follows the content. The margins leave the view
        // `width` minus 24.
        panel->setFixedWidth(width);
        return panel;
    }
};

TEST_F(SceneViewsScreenshots, SceneMenuWithItsCatalogueSubmenu)
{
    start();
    QWidget window;
    applyDarkAppearance(window);
    auto* button = new AddProfileMenu(*model, nullptr, &window);
    window.resize(300, 60);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QMenu& menu = button->menu();
    // popup() returns at once, unlike exec(), so the test can go on while the menu is open.
    menu.popup(button->mapToGlobal(QPoint(0, button->height())));
    QMenu* sub = menu.actions()[2]->menu();
    ASSERT_NE(sub, nullptr);
    menu.setActiveAction(menu.actions()[2]);
    sub->popup(menu.mapToGlobal(QPoint(menu.width(), menu.actionGeometry(menu.actions()[2]).top())));
    QApplication::processEvents();
    // A submenu is a window of its own and is missing from its parent's grab, so the two are
    // grabbed apart and joined below.
    const QPixmap main = menu.grab();
    const QPixmap catalogs = sub->grab();
    const int top = menu.actionGeometry(menu.actions()[2]).top();
    // High enough for whichever reaches lower. With a 200×300 menu, a 150×250 submenu and the row
    // at 100, the picture is 350×350, because 100 + 250 is more than 300.
    QPixmap picture(main.width() + catalogs.width(), std::max(main.height(), top + catalogs.height()));
    picture.fill(QColor(0x26, 0x26, 0x28));
    {
        QPainter p(&picture);
        p.drawPixmap(0, 0, main);
        p.drawPixmap(main.width(), top, catalogs);
    }
    saveScreenshot(picture, QStringLiteral("scene-menu-catalogues"));
    sub->hide();
    menu.hide();
}

TEST_F(SceneViewsScreenshots, SceneSheetWithTwoApplicationsOneUnknown)
{
    start();
    const std::string id = model->draft().profiles.front().id;
    QImage icon(32, 32, QImage::Format_ARGB32);
    // A new QImage has undefined content, and the rounded square leaves its corners unpainted.
    icon.fill(Qt::transparent);
    {
        QPainter p(&icon);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0x30, 0x9F, 0xE8));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(2, 2, 28, 28), 7, 7);
    }
    // Stored under the same icon name that the application added next carries.
    apps.icons["text-editor"] = icon;
    apps.add("/usr/share/applications/org.gnome.TextEditor.desktop", {"org.gnome.TextEditor", "テキストエディター", "text-editor", ""});
    model->addProfileApp("org.gnome.TextEditor");
    // Never added to `apps`, so this is the unknown application; it must still get a row, hence
    // the 2 below.
    model->addProfileApp("com.example.RemovedApp");
    model->setDefaultProfile(id);
    ProfileSettingsSheet sheet(*model, &apps, id, [] {});
    applyDarkAppearance(sheet);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    ASSERT_EQ(sheet.appRows().size(), 2u);
    saveScreenshot(sheet, QStringLiteral("scene-settings-sheet"));
}

TEST_F(SceneViewsScreenshots, DevicePickerWithoutAndWithPads)
{
    Receiver& r = start();
    auto* picker = new DevicePicker(*model, r, dock.get());
    auto panel = sidebarPanel(picker, SettingsView::kSidebarWidth.ideal);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    saveScreenshot(*panel, QStringLiteral("device-picker-no-pad"));

    auto a = pairedPad(r, "Anna の iPhone", "dev-a");
    auto b = pairedPad(r, "iPad Pro", "dev-b");
    model->setDevice(PadConfig::DeviceClass::padLandscape);
    // Pads are shown at the next frame.
    QTRY_VERIFY(picker->status()->text().contains(QStringLiteral("2 台")));
    QApplication::processEvents();
    saveScreenshot(*panel, QStringLiteral("device-picker-two-pads"));
}

TEST_F(SceneViewsScreenshots, WindowWithTheBannerForTwoWaitingPadsAndTheAdvertFooter)
{
    Receiver& r = start();
    SettingsWindowServices services(h);
    std::unique_ptr<SettingsWindow> made = makeSettingsWindow(*model, r, services.setup());
    SettingsWindow& window = *made;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    services.noFeed();
    auto a = waitingPad(r, "Anna の iPhone", "dev-a");
    auto b = waitingPad(r, "研究室の iPad", "dev-b");
    auto* banner = window.view().pairingBannerSlot().content();
    // The title has to name the second pad, so a banner that knows only the first does not end the
    // wait.
    QTRY_VERIFY(banner->isVisible() && static_cast<PairingBanner*>(banner)->title().contains(QStringLiteral("研究室")));
    QApplication::processEvents();
    saveScreenshot(window, QStringLiteral("settings-window-pairing-banner"));
    const QPixmap whole = window.grab();
    // copy() counts in the pixmap's own pixels: at a device pixel ratio of 2, these 220 rows are
    // the top 110 of the window's units.
    saveScreenshot(whole.copy(0, 0, whole.width(), 220), QStringLiteral("settings-window-top-pairing-banner"));

    auto* footer = window.view().adBannerSlot().content();
    ASSERT_NE(footer, nullptr);
    saveScreenshot(*footer, QStringLiteral("advert-footer"));
    // Moves the footer on directly instead of waiting for it to change. The cast is unchecked, so
    // the slot must hold an AdBanner.
    static_cast<AdBanner*>(footer)->advance();
    saveScreenshot(*footer, QStringLiteral("advert-footer-next"));
}

} // namespace
} // namespace corvane
