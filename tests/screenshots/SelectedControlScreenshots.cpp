/*
 * Photographs what edits a selected control: the icon and style pickers, the sheet for cropping a
 * picture, and the panel under the canvas with its icon menu. DarkHost gives the pickers and
 * sheets a window to open over, while PanelHost holds a complete panel on a test page. Selecting a
 * control id in the page's model decides what the panel shows, so its tests select first, let
 * events run and then take the picture. The photos for cropping are painted in code and need no
 * image files.
 */
#include "gui/selection/IconPicker.h"
#include "gui/selection/ImageCropView.h"
#include "gui/selection/SelectedControlView.h"
#include "gui/selection/KnobFunctionPicker.h"
#include "gui/selection/Popover.h"
#include "gui/selection/SelectedPanel.h"
#include "gui/selection/StylePicker.h"
#include "gui/common/DarkAppearance.h"
#include "support/PanelPage.h"
#include "support/Screenshot.h"

#include <QFormLayout>
#include <QMenu>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace corvane {
namespace {

// A dark window for pickers to hang on, as the settings window is.
struct DarkHost {
    QWidget window;
    DarkHost()
    {
        applyDarkAppearance(window);
        window.resize(360, 120);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

TEST(InspectorScreenshots, IconPicker)
{
    DarkHost host;
    auto* popover = new Popover(new IconPicker({}), &host.window);
    popover->showAt(&host.window, Qt::RightEdge);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
    test::saveScreenshot(*popover, QStringLiteral("inspector-icon-picker"));
    // An exact count: a change to the number of icons on offer has to be made here too.
    EXPECT_EQ(static_cast<IconPicker*>(popover->content())->buttonCount(), 90);
}

// Saves two pictures for one control: the closed picker as `name` with "-button" added, and its
// open popover as `name`. A failed ASSERT leaves only this helper, so the caller still goes on to
// its next control.
void stylePickerShots(const std::string& id, const QString& name)
{
    test::PanelPage page;
    DarkHost host;
    page.model->setControlId(id);
    auto* form = new QFormLayout(&host.window);
    form->setContentsMargins(16, 16, 16, 16);
    // selectedControl() is dereferenced unchecked, so `id` must be on the page and be selected
    // before this line.
    auto* picker = new StylePicker(*page.model, *page.model->selectedControl());
    form->addRow(QStringLiteral("デザイン"), picker);
    // The window was shown at 360×120 while still empty, so it is fitted to the form now.
    host.window.adjustSize();
    QApplication::processEvents();
    test::saveScreenshot(host.window, name + QStringLiteral("-button"));
    picker->open();
    ASSERT_TRUE(picker->isOpen());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker->popover()));
    test::saveScreenshot(*picker->popover(), name);
}

TEST(InspectorScreenshots, StylePickerForKnobAndFader)
{
    stylePickerShots("knob-daw", QStringLiteral("inspector-style-picker-knob"));
    stylePickerShots("fader-vol", QStringLiteral("inspector-style-picker-fader"));
}

TEST(InspectorScreenshots, CropSheetWithATitle)
{
    DarkHost host;
    QImage photo(640, 400, QImage::Format_ARGB32);
    {
        QPainter p(&photo);
        QLinearGradient sky(0, 0, 0, 400);
        sky.setColorAt(0, QColor(0x5A, 0xC8, 0xFA));
        sky.setColorAt(1, QColor(0xFF, 0xD6, 0x0A));
        p.fillRect(photo.rect(), sky);
        p.setBrush(QColor(0x30, 0xD1, 0x58));
        p.setPen(Qt::NoPen);
        // The centre lies below the picture's edge: with radii of 260 and 140 the ellipse spans
        // 280 to 560 in height, and only the part above 400 shows, as a hill.
        p.drawEllipse(QPointF(200, 420), 260, 140);
        p.setBrush(QColor(0xFF, 0x45, 0x3A));
        p.drawEllipse(QPointF(470, 130), 60, 60);
    }
    auto* sheet = new ImageCropView(photo, QStringLiteral("夕方の配信開始"), {}, &host.window);
    sheet->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    sheet->setZoom(1.4);
    test::saveScreenshot(*sheet, QStringLiteral("inspector-crop-sheet"));
    // The title has to break into exactly two lines.
    EXPECT_EQ(sheet->titleLines().size(), 2);
}

// A large photo with fine detail (1-pixel stripes across part of it): the preview and the stored
// square show it as an even tone, not as moiré.
TEST(InspectorScreenshots, CropSheetOfALargeDetailedPhoto)
{
    DarkHost host;
    QImage photo(4000, 3000, QImage::Format_RGB32);
    {
        QPainter p(&photo);
        QLinearGradient sky(0, 0, 4000, 3000);
        sky.setColorAt(0, QColor(0x0A, 0x84, 0xFF));
        sky.setColorAt(1, QColor(0xBF, 0x5A, 0xF2));
        p.fillRect(photo.rect(), sky);
        p.setPen(QPen(Qt::white, 1));
        // One-pixel lines at every second column from 1000 to 2998: 1000 white stripes with a
        // column of the gradient between each pair. Scaling that skips columns instead of
        // averaging them would turn these into uneven bands.
        for (int x = 1000; x < 3000; x += 2)
            p.drawLine(x, 600, x, 2400);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF, 0x9F, 0x0A));
        // Painted over the stripes, so it leaves a plain disc from 1600 to 2400 across, with fine
        // detail all around it.
        p.drawEllipse(QPointF(2000, 1500), 400, 400);
    }
    auto* sheet = new ImageCropView(photo, QStringLiteral("縞模様"), {}, &host.window);
    sheet->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    test::saveScreenshot(*sheet, QStringLiteral("inspector-crop-sheet-large-photo"));
    // Renders the square from the photo itself, without going through the open sheet.
    const auto png = ImageCropView::renderPNG(photo, 1, {0, 0});
    ASSERT_TRUE(png);
    QPixmap square;
    // Decoding the bytes again proves that they form a readable PNG, and the picture saved is the
    // decoded one.
    ASSERT_TRUE(square.loadFromData(png->data(), uint(png->size()), "PNG"));
    test::saveScreenshot(square, QStringLiteral("inspector-crop-result-large-photo"));
}


// The panel under the canvas, at the settings window's ideal width and height, for each state.
struct PanelHost {
    // Declared before the window, so the model and the receiver are still there when the window
    // deletes the panel.
    test::PanelPage page;
    QWidget window;
    SelectedPanel* panel;
    PanelHost()
    {
        applyDarkAppearance(window);
        fillBackground(window, panelColor());
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        panel = new SelectedPanel(*page.model, ActionEditorServices::of(*page.receiver, page.toolbox), {},
                                  {"デスクトップ音声", "マイク"});
        layout->addWidget(panel);
        window.resize(720, 420);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Selects a control, or none for std::nullopt, and lets pending events run so that the panel
    // is laid out for it before the picture is taken.
    void shot(const std::optional<std::string>& id, const QString& name)
    {
        page.model->setControlId(id);
        QApplication::processEvents();
        test::saveScreenshot(window, name);
    }
};

TEST(InspectorScreenshots, SelectedPanelStates)
{
    // One panel serves all the pictures, so each one also shows that the panel has switched over
    // from the control before it.
    PanelHost host;
    host.shot(std::nullopt, QStringLiteral("panel-nothing-selected"));
    host.shot("btn-new", QStringLiteral("panel-button-without-action"));
    host.shot("btn-key", QStringLiteral("panel-button-with-action"));
    host.shot("toggle", QStringLiteral("panel-toggle"));
    host.shot("fader-vol", QStringLiteral("panel-fader-with-target"));
    host.shot("fader-steps", QStringLiteral("panel-fader-with-steps"));
    host.shot("knob-daw", QStringLiteral("panel-knob-daw-strip"));
    host.shot("dial", QStringLiteral("panel-dial"));
    host.shot("folder", QStringLiteral("panel-folder"));
    host.shot("odd", QStringLiteral("panel-unknown"));
    host.shot("btn-image", QStringLiteral("panel-picture-face"));
    // At the height the settings window gives the panel at first: the form scrolls.
    host.window.resize(720, 230);
    host.shot("toggle", QStringLiteral("panel-at-ideal-height"));
    EXPECT_TRUE(host.panel->header()->isVisible());
}

TEST(InspectorScreenshots, IconMenuOpen)
{
    PanelHost host;
    host.page.model->setControlId("btn-key");
    // The inspector is dereferenced here, so a control is selected first.
    InspectorView& inspector = *host.panel->inspector();
    QTest::mouseClick(inspector.iconButton(), Qt::LeftButton);
    // Reached with the menu still open: it has to open without blocking, or the click above would
    // not return.
    QMenu* menu = inspector.iconMenu();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    // The window with the menu laid over it where it opened.
    QPixmap picture = host.window.grab();
    {
        QPainter p(&picture);
        // The menu is a window of its own, so its pos() is in screen coordinates. With the host at
        // (100, 50) and the menu at (340, 210), it is drawn at (240, 160).
        p.drawPixmap(host.window.mapFromGlobal(menu->pos()), menu->grab());
    }
    test::saveScreenshot(picture, QStringLiteral("panel-icon-menu"));
    EXPECT_TRUE(inspector.noIconAction()->isVisible());
    // Closed before the host goes out of scope, so no popup is open while the widgets are
    // destroyed.
    menu->close();
}

} // namespace
} // namespace corvane
