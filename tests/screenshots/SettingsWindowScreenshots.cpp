#include "editor/SettingsModel.h"
#include "gui/settings/SettingsView.h"
#include "gui/settings/SettingsWindow.h"
#include "gui/settings/SidebarView.h"
#include "support/FakeToolboxItems.h"
#include "support/ReceiverHarness.h"
#include "support/Screenshot.h"

#include <QMessageBox>
#include <QToolButton>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace corvane {
namespace {

class SettingsWindowScreenshots : public ::testing::Test {
protected:
    void open(const std::optional<PadConfig>& stored)
    {
        if (stored)
            h.store(*stored);
        Receiver& r = h.start();
        model = std::make_unique<SettingsModel>(r, h.time, toolbox);
        window = std::make_unique<SettingsWindow>(*model, r, h.defaults);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_EQ(window->size(), QSize(SettingsWindow::kWidth, SettingsWindow::kHeight));
    }

    test::ReceiverHarness h;
    test::FakeToolboxItems toolbox;
    std::unique_ptr<SettingsModel> model;
    std::unique_ptr<SettingsWindow> window;
};

TEST_F(SettingsWindowScreenshots, EmptyConfiguration)
{
    open(std::nullopt);
    // Every scene removed: nothing is selected and the scene buttons are off.
    while (!model->draft().profiles.empty())
        model->deleteProfile(std::string(model->draft().profiles.front().id));
    EXPECT_TRUE(window->view().sidebar().rows().empty());
    EXPECT_FALSE(window->view().sidebar().removeButton()->isEnabled());
    test::saveScreenshot(*window, QStringLiteral("settings-window-empty"));
}

TEST_F(SettingsWindowScreenshots, StarterWithAnUnnamedScene)
{
    open(std::nullopt); // the starter configuration
    const auto starterScenes = model->draft().profiles.size();
    ASSERT_GT(starterScenes, 0u);
    PadConfig::Profile unnamed;
    unnamed.id = "unnamed";
    unnamed.name = "";
    model->addProfile(unnamed);
    model->setDefaultProfile(model->draft().profiles.front().id);
    auto rows = window->view().sidebar().rows();
    ASSERT_EQ(rows.size(), starterScenes + 1);
    EXPECT_EQ(rows.back().name, QStringLiteral("（名前なし）"));
    EXPECT_TRUE(rows.back().selected);
    EXPECT_TRUE(rows.front().isDefault);
    test::saveScreenshot(*window, QStringLiteral("settings-window-starter-unnamed"));
}

TEST_F(SettingsWindowScreenshots, RemovalDialog)
{
    open(std::nullopt);
    window->view().sidebar().select(model->draft().profiles.front().id);
    window->view().sidebar().askToRemoveSelected();
    QMessageBox* box = window->view().sidebar().confirmation();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    // The dialog over the window, where the window shows it.
    QPixmap picture = window->grab();
    {
        QPainter p(&picture);
        p.fillRect(picture.rect(), QColor(0, 0, 0, 90));
        const QPixmap dialog = box->grab();
        const QPoint at((picture.width() - dialog.width()) / 2, 60);
        p.drawPixmap(at, dialog);
        p.setPen(QColor(0x55, 0x55, 0x58));
        p.drawRect(QRect(at, dialog.size()).adjusted(0, 0, -1, -1));
    }
    test::saveScreenshot(picture, QStringLiteral("settings-window-remove-scene"));
    test::saveScreenshot(*box, QStringLiteral("settings-remove-scene-dialog"));
    box->reject();
}

} // namespace
} // namespace corvane
