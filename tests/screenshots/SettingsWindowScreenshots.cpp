#include "core/DockSetting.h"
#include "editor/AdBannerStore.h"
#include "editor/SettingsModel.h"
#include "gui/canvas/CanvasView.h"
#include "gui/settings/PaneSlot.h"
#include "gui/settings/SettingsView.h"
#include "gui/settings/SettingsWindow.h"
#include "gui/settings/SidebarView.h"
#include "support/ReceiverHarness.h"
#include "support/Screenshot.h"
#include "support/SettingsWindowServices.h"
#include "support/WaitingPads.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QToolButton>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace corvane {
namespace {

// The whole window as the program makes it (every pane and service), at its default size.
class SettingsWindowScreenshots : public ::testing::Test {
protected:
    void open(const std::optional<PadConfig>& stored)
    {
        if (stored)
            h.store(*stored);
        Receiver& r = h.start();
        model = std::make_unique<SettingsModel>(r, h.time, services.toolbox);
        window = makeSettingsWindow(*model, r, services.setup());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        services.noFeed();
        ASSERT_EQ(window->size(), QSize(SettingsWindow::kWidth, SettingsWindow::kHeight));
        SettingsView& view = window->view();
        ASSERT_NE(view.sidebar().addMenuSlot().content(), nullptr);
        ASSERT_NE(view.sidebar().devicePickerSlot().content(), nullptr);
        ASSERT_NE(view.paletteSlot().content(), nullptr);
        ASSERT_NE(view.adBannerSlot().content(), nullptr);
    }

    test::ReceiverHarness h;
    test::SettingsWindowServices services{h};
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
    // The new scene has no page yet (as a pad may send one): the canvas offers a page.
    auto* canvas = qobject_cast<CanvasView*>(window->view().canvasSlot().content());
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->emptyTitle().text(), CanvasView::kNoPageTitle);
    test::saveScreenshot(*window, QStringLiteral("settings-window-starter-unnamed"));
}

TEST_F(SettingsWindowScreenshots, UnsavedWhileTheFolderCannotBeWritten)
{
    open(std::nullopt);
    QLabel& unsaved = window->view().unsavedLabel();
    EXPECT_FALSE(unsaved.isVisible());
    // A file where the configuration folder belongs.
    const QString folder = QString::fromStdString(h.configFile()).section('/', 0, -2);
    ASSERT_TRUE(QDir(folder).removeRecursively());
    {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    model->renameProfile(model->draft().profiles.front().id, "未保存のシーン");
    h.time.advance(std::chrono::milliseconds(400));
    ASSERT_TRUE(unsaved.isVisible());
    EXPECT_EQ(unsaved.text(), SettingsView::kUnsavedText);
    // In the canvas's lower left corner, whole, over no other pane.
    const QRect canvas(window->view().canvasSlot().mapTo(&window->view(), QPoint(0, 0)),
                       window->view().canvasSlot().size());
    EXPECT_TRUE(canvas.contains(unsaved.geometry())) << unsaved.geometry().x() << "," << unsaved.geometry().y();
    test::saveScreenshot(*window, QStringLiteral("settings-window-unsaved"));
    // At the smallest size it stays clear of the page bar's buttons in the middle.
    window->resize(window->minimumSize());
    QCoreApplication::processEvents();
    EXPECT_LT(unsaved.geometry().right(), window->view().canvasSlot().mapTo(&window->view(), QPoint(0, 0)).x()
                                              + window->view().canvasSlot().width() / 2 - 60);
    test::saveScreenshot(*window, QStringLiteral("settings-window-unsaved-minimum"));

    // Stored at the next retry once the folder takes files again; the line goes.
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().mkpath(folder));
    h.time.advance(std::chrono::seconds(1));
    EXPECT_FALSE(model->saveFailing());
    EXPECT_FALSE(unsaved.isVisible());
    EXPECT_EQ(h.receiver->config().profiles.front().name, "未保存のシーン");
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

// The whole window as the program makes it: every service given, the starter scenes, a control
// selected and two pads waiting for the code; at the default size and squeezed to the minimum.
TEST_F(SettingsWindowScreenshots, QuitQuestionWhenEditsCouldNotBeSaved)
{
    open(std::nullopt);
    bool answered = false;
    window->askToQuitUnsaved([&](bool) { answered = true; });
    QMessageBox* box = window->quitQuestion();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    // The whole question and both buttons' texts fit.
    for (auto* button : box->buttons())
        EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text())) << button->text().toStdString();
    test::saveScreenshot(*box, QStringLiteral("settings-quit-unsaved-dialog"));
    box->reject();
    QTRY_COMPARE(window->quitQuestion(), nullptr);
    EXPECT_TRUE(answered);
}

TEST(SettingsWindow, EveryPaneAtTheDefaultAndTheMinimumSize)
{
    // The window outlives the test, as the program's does: what it uses is left to the process.
    auto* h = new test::ReceiverHarness;
    Receiver& r = h->start(); // nothing stored: the Japanese starter configuration
    test::padsMustPair(r);
    auto* services = new test::SettingsWindowServices(*h);
    const SettingsWindowSetup setup = services->setup();
    showSettingsWindow(r, setup);
    SettingsWindow* window = settingsWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    services->noFeed();

    SettingsModel& model = window->model();
    ASSERT_NE(model.currentPage(), nullptr);
    ASSERT_FALSE(model.currentPage()->controls.empty());
    model.setControlId(model.currentPage()->controls.front().id);
    auto first = test::waitingPad(r, "iPad", "dev-a");
    auto second = test::waitingPad(r, "Pixel 8", "dev-b");
    QCoreApplication::processEvents();

    SettingsView& view = window->view();
    const std::pair<QSize, QString> sizes[] = {
        {QSize(SettingsWindow::kWidth, SettingsWindow::kHeight), QStringLiteral("settings-window-whole")},
        {QSize(1, 1), QStringLiteral("settings-window-whole-minimum")},
    };
    for (const auto& [size, name] : sizes) {
        window->resize(size);
        QTest::qWait(50);
        QCoreApplication::processEvents();
        SCOPED_TRACE(name.toStdString());
        for (QWidget* pane : std::initializer_list<QWidget*>{&view.sidebar(), &view.pairingBannerSlot(),
                 &view.canvasSlot(), &view.selectedPanelSlot(), &view.paletteSlot(), &view.adBannerSlot()}) {
            EXPECT_TRUE(pane->isVisible()) << pane->metaObject()->className();
            EXPECT_GT(pane->height(), 0) << pane->metaObject()->className();
            EXPECT_GT(pane->width(), 0) << pane->metaObject()->className();
            // Inside the window, not pushed out of it.
            const QRect inWindow(pane->mapTo(window, QPoint()), pane->size());
            EXPECT_TRUE(window->rect().contains(inWindow)) << pane->metaObject()->className();
        }
        EXPECT_NE(view.paletteSlot().content(), nullptr);
        EXPECT_NE(view.adBannerSlot().content(), nullptr);
        test::saveScreenshot(*window, name);
    }
    EXPECT_EQ(window->size(), QSize(SettingsView::kMinimumWidth, SettingsView::kMinimumHeight));
    window->hide();
}

} // namespace
} // namespace corvane
