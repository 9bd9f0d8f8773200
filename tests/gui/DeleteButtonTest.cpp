/*
 * Checks the delete button's plate in its three states and the area that reacts to clicks. The
 * plate is measured by rendering the button into a transparent image, while hover and clicks are
 * produced by events sent straight to the widget, with no real pointer involved.
 */
#include "gui/selection/DeleteButton.h"

#include <QEnterEvent>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace corvane {
namespace {

// The plate's opacity where only the plate is drawn: the padding left of the symbol.
int plateAlpha(DeleteButton& button)
{
    QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return qAlpha(image.pixel(4, button.height() / 2));
}

TEST(DeleteButton, PlateIsFaintAtRestStrongerUnderThePointerFullWhenPressed)
{
    DeleteButton button(QStringLiteral("削除"));
    button.resize(button.sizeHint());
    EXPECT_NEAR(plateAlpha(button), 0.7 * 255, 2);

    // Sending the enter event by hand sets the hover state wherever the real pointer happens to
    // be.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.hovering());
    EXPECT_NEAR(plateAlpha(button), 0.9 * 255, 2);

    // The button is still hovered here, so this also shows that the pressed state wins over the
    // hover opacity of 0.9.
    button.setDown(true);
    EXPECT_NEAR(plateAlpha(button), 255, 2);
    button.setDown(false);

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.hovering());
    EXPECT_NEAR(plateAlpha(button), 0.7 * 255, 2);
}

TEST(DeleteButton, ThePaddingIsClickableButNotTheCutCorner)
{
    DeleteButton button(QStringLiteral("削除"));
    button.resize(button.sizeHint());
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(3, button.height() / 2));
    EXPECT_EQ(clicks.count(), 1);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1)); // (0, 0) would mean the centre
    // The count stays at 1: the click in the corner was ignored.
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(button.accessibleName(), QStringLiteral("削除"));
}

} // namespace
} // namespace corvane
