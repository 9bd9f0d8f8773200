/*
 * Checks that a label in a 300 pixel wide window shows a short text whole and cuts a long one with
 * an ellipsis, without widening the window.
 */
#include "gui/common/ElidingLabel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(ElidingLabel, CutsToItsWidthEvenAfterItsFontGrowsAndTellsTheWholeTextInItsTooltip)
{
    QWidget top;
    auto* row = new QHBoxLayout(&top);
    auto* label = new ElidingLabel;
    row->addWidget(label);
    top.resize(300, 60);
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));

    label->setFullText(QStringLiteral("Anna の iPad"));
    EXPECT_EQ(label->text(), QStringLiteral("Anna の iPad"));
    EXPECT_TRUE(label->toolTip().isEmpty());

    const QString name = QStringLiteral("<b>研究室の</b> iPad ").repeated(40);
    label->setFullText(name);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026)));
    // The tooltip is the name converted to rich text with its tags escaped, so they read as typed
    // instead of turning bold.
    EXPECT_EQ(label->toolTip(), Qt::convertFromPlainText(name, Qt::WhiteSpaceNormal));
    EXPECT_LE(top.width(), 300) << "a long text widened its window";

    // A larger font set later (a style, a parent) cuts the text again.
    QFont large = label->font();
    large.setPointSizeF(large.pointSizeF() * 2.5);
    // No events are processed before the checks, so the label has to cut again within this call.
    label->setFont(large);
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026)));
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width());
}

} // namespace
} // namespace corvane
