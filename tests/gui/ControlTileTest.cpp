/*
 * Checks the tile that shows one control: the free functions that derive its measures, face,
 * badge, tint, tooltip and caption lines, and the widget that puts them together. The free
 * functions are compared with tables of expected values. The widget is rendered through onBlack
 * into an image, where single pixels stand for the tint, the outline, the picture or the caption's
 * ink. Controls, icons and actions come from small builders, and each test then sets the few
 * fields its case depends on.
 */
#include "gui/canvas/ControlTile.h"
#include "gui/canvas/Picture.h"
#include "model/Caption.h"
#include "toolbox/Palette.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace corvane {
namespace {

using Kind = PadConfig::ControlKind;
using ActionKind = PadConfig::ActionKind;

// The size can be made non-square, so that a test can check that a picture of other proportions
// still fills a square tile.
std::vector<std::uint8_t> png(QColor color, QSize size = {32, 32})
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {data.begin(), data.end()};
}

PadConfig::Control control(Kind kind, std::string title = "", std::optional<std::string> color = std::nullopt)
{
    PadConfig::Control c("c1");
    c.kind = kind;
    c.title = std::move(title);
    c.color = std::move(color);
    return c;
}

// The bytes are stored without being decoded, so bytes that form no picture can be passed to get a
// broken icon.
PadConfig::Icon pictureIcon(std::vector<std::uint8_t> bytes)
{
    PadConfig::Icon icon;
    icon.kind = PadConfig::Icon::Kind::image;
    icon.value = "image";
    icon.image = std::move(bytes);
    return icon;
}

PadConfig::Action action(ActionKind kind)
{
    PadConfig::Action a;
    a.kind = kind;
    return a;
}

PadConfig::KeyStroke keys(std::uint16_t code, std::vector<PadModifier> modifiers)
{
    PadConfig::KeyStroke k;
    k.keyCode = code;
    k.modifiers = std::move(modifiers);
    return k;
}

// What the tile shows over a black background.
QImage onBlack(ControlTile& tile)
{
    QImage image(tile.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    // Leaving out DrawWindowBackground keeps Qt from filling the widget's background first, so a
    // translucent tint blends with the black and its opacity can be read from a colour channel.
    // The empty region stands for the whole widget.
    tile.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(ControlTile, MetricsFollowTheShorterSide)
{
    const struct {
        double w, h, m, radius, caption, icon;
    } cases[] = {
        {64, 64, 64, 11.52, 10, 19.2},  {64, 134.4, 64, 11.52, 10, 19.2}, {100, 100, 100, 18, 14, 30},
        {140, 120, 120, 18, 14, 36},    {120, 80, 80, 14.4, 11.2, 24},
    };
    // The cases fit these rules, with m the shorter side: radius 0.18 m up to 18, caption 0.14 m
    // held between 10 and 14, icon 0.3 m. For 64 × 64 the caption would be 8.96 and is raised to
    // 10. For 140 × 120, m is 120, the radius 21.6 is cut to 18, the caption 16.8 to 14, and the
    // icon is 36 with no limit applied.
    for (const auto& c : cases) {
        const TileMetrics t = tileMetrics(c.w, c.h);
        EXPECT_DOUBLE_EQ(t.m, c.m);
        EXPECT_NEAR(t.radius, c.radius, 1e-9) << c.w << "x" << c.h;
        EXPECT_NEAR(t.captionSize, c.caption, 1e-9) << c.w << "x" << c.h;
        EXPECT_NEAR(t.iconSize, c.icon, 1e-9) << c.w << "x" << c.h;
    }
}

TEST(ControlTile, ThePictureFaceNeedsAPictureButtonToggleOrFolder)
{
    const auto good = pictureIcon(png(Qt::red));
    const auto bad = pictureIcon({'n', 'o'});
    // noBytes and app each differ from the good icon in one respect, so a false result can be put
    // down to the missing bytes or to the app kind alone.
    PadConfig::Icon noBytes = good;
    noBytes.image.reset();
    PadConfig::Icon app = good;
    app.kind = PadConfig::Icon::Kind::app;
    const struct {
        Kind kind;
        PadConfig::Icon icon;
        bool picture;
    } cases[] = {
        {Kind::button, good, true}, {Kind::toggle, good, true}, {Kind::folder, good, true},
        {Kind::dial, good, false},  {Kind::knob, good, false},  {Kind::fader, good, false},
        {Kind::unknown, good, false}, {Kind::button, bad, false}, {Kind::button, noBytes, false},
        {Kind::button, app, false},
    };
    for (const auto& c : cases) {
        auto ctl = control(c.kind);
        ctl.icon = c.icon;
        EXPECT_EQ(tileUsesPictureFace(ctl), c.picture) << int(c.kind);
    }
    // A control with no icon at all takes the same answer as one with an unusable icon.
    EXPECT_FALSE(tileUsesPictureFace(control(Kind::button)));
}

TEST(ControlTile, BadgesAndTints)
{
    EXPECT_EQ(tileKindBadge(Kind::toggle), "switch.2");
    EXPECT_EQ(tileKindBadge(Kind::folder), "folder");
    EXPECT_EQ(tileKindBadge(Kind::dial), "arrow.left.and.right");
    for (Kind k : {Kind::button, Kind::knob, Kind::fader, Kind::unknown})
        EXPECT_FALSE(tileKindBadge(k));
    EXPECT_DOUBLE_EQ(tileTintOpacity(Kind::knob), 0.35);
    EXPECT_DOUBLE_EQ(tileTintOpacity(Kind::fader), 0.35);
    for (Kind k : {Kind::button, Kind::toggle, Kind::dial, Kind::folder, Kind::unknown})
        EXPECT_DOUBLE_EQ(tileTintOpacity(k), 0.85);
}

// A control without an action shows its title. Shortcut, hold, app, URL, text, macro and volume
// preset actions describe themselves even when their data is absent, which can leave the tooltip
// empty or as bare brackets. The other action kinds in the table fall back to the title.
TEST(ControlTile, TooltipSaysWhatTheMainActionDoes)
{
    auto withAction = [](PadConfig::Action a) {
        auto c = control(Kind::button, "タイトル");
        c.action = std::move(a);
        return c;
    };
    auto shortcut = action(ActionKind::shortcut);
    shortcut.keys = keys(8, {PadModifier::shift, PadModifier::command});
    // A second stroke is set to show that it stays out of the tooltip, which names ⇧⌘C alone.
    shortcut.keys2 = keys(9, {});
    auto hold = action(ActionKind::hold);
    hold.keys = keys(49, {});
    auto openNamed = action(ActionKind::openApp);
    openNamed.app = PadConfig::AppRef{"org.gnome.Nautilus", "ファイル"};
    // The quit flag makes no difference to the text: both cases expect the same words.
    auto quitNamed = openNamed;
    quitNamed.quit = true;
    auto openNoName = action(ActionKind::openApp);
    openNoName.app = PadConfig::AppRef{"org.gnome.Nautilus", std::nullopt};
    auto url = action(ActionKind::openURL);
    url.url = "https://example.org/";
    auto text = action(ActionKind::text);
    text.text = "こんにちは";
    auto macro = action(ActionKind::macro);
    PadConfig::MacroStep typing{action(ActionKind::text), 30};
    typing.action.text = "abc";
    PadConfig::MacroStep stroke{action(ActionKind::shortcut), std::nullopt};
    stroke.action.keys = keys(0, {PadModifier::command});
    PadConfig::MacroStep stroke2{action(ActionKind::shortcut), std::nullopt};
    stroke2.action.keys = keys(9, {PadModifier::control});
    // The typing step is left out of the tooltip and the two strokes are joined by an arrow,
    // giving ⌘A → ⌃V. A macro of typing steps alone therefore yields an empty string.
    macro.steps = std::vector<PadConfig::MacroStep>{typing, stroke, stroke2};
    auto onlyText = action(ActionKind::macro);
    onlyText.steps = std::vector<PadConfig::MacroStep>{typing};
    // This system action has a percentage and no system key, and it gets a text of its own. The
    // volumeUp action below has a key and no percentage, and it shows the title.
    auto preset = action(ActionKind::system);
    preset.percent = 30;
    auto volumeUp = action(ActionKind::system);
    volumeUp.system = PadConfig::SystemKey::volumeUp;

    const struct {
        const char* what;
        PadConfig::Control control;
        QString tooltip;
    } cases[] = {
        {"no action", control(Kind::button, "名前"), "名前"},
        {"shortcut", withAction(shortcut), "⇧⌘C"},
        {"hold", withAction(hold), "Space"},
        {"shortcut without keys", withAction(action(ActionKind::shortcut)), "キー未設定"},
        {"hold without keys", withAction(action(ActionKind::hold)), "キー未設定"},
        {"open app", withAction(openNamed), "開く: ファイル"},
        {"quit app", withAction(quitNamed), "開く: ファイル"},
        {"open app without name", withAction(openNoName), "開く: "},
        {"open app without app", withAction(action(ActionKind::openApp)), "開く: "},
        {"url", withAction(url), "https://example.org/"},
        {"url absent", withAction(action(ActionKind::openURL)), ""},
        {"text", withAction(text), "「こんにちは」"},
        {"text absent", withAction(action(ActionKind::text)), "「」"},
        {"macro", withAction(macro), "⌘A → ⌃V"},
        {"macro without keys", withAction(onlyText), ""},
        {"macro without steps", withAction(action(ActionKind::macro)), ""},
        {"volume preset", withAction(preset), "音量を 30% にする（長押しで今の音量を覚え直す）"},
        {"system key", withAction(volumeUp), "タイトル"},
        {"toggle", withAction(action(ActionKind::toggle)), "タイトル"},
        {"obs", withAction(action(ActionKind::obs)), "タイトル"},
        {"midi", withAction(action(ActionKind::midiCC)), "タイトル"},
        {"unknown", withAction(action(ActionKind::unknown)), "タイトル"},
        {"the screenshot item", Palette::item("shotScreen", {})->make(), "⇧Print"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tileHelpText(c.control).toStdString(), c.tooltip.toStdString()) << c.what;
}

TEST(ControlTile, KnobTilesAreTintedLighterThanButtons)
{
    ControlTile knob(control(Kind::knob, "", "#FF0000"), false, 64, 64);
    ControlTile button(control(Kind::button, "", "#FF0000"), false, 64, 64);
    // Left edge, half way down: tint only (the padding keeps the art and icon away).
    const QColor k = onBlack(knob).pixelColor(2, 32);
    const QColor b = onBlack(button).pixelColor(2, 32);
    EXPECT_NEAR(k.red(), 89, 2);   // 35 % of 255
    EXPECT_NEAR(b.red(), 217, 2);  // 85 %
    EXPECT_EQ(k.green(), 0);
    EXPECT_EQ(b.green(), 0);
    // No colour counts as #4D4D4D.
    ControlTile grey(control(Kind::button), false, 64, 64);
    // 0x4D is 77, and 77 × 0.85 is 65.45, which the cast cuts to 65. The tolerance of 2 absorbs
    // rounding in the blend.
    EXPECT_NEAR(onBlack(grey).pixelColor(2, 32).red(), int(0x4D * 0.85), 2);
}

TEST(ControlTile, TheAccentOutlineOnlyWhenSelected)
{
    ControlTile tile(control(Kind::button, "", "#000000"), false, 80, 80);
    const QColor accent = tileAccentColor();
    // The tile is black and the pixel is half way down the left edge, away from the rounded
    // corners, so the accent can show here through the outline alone. Deselecting at the end has
    // to remove it again.
    EXPECT_NE(onBlack(tile).pixelColor(1, 40), accent);
    tile.setSelected(true);
    EXPECT_EQ(onBlack(tile).pixelColor(1, 40), accent);
    EXPECT_EQ(onBlack(tile).pixelColor(40, 1), accent);
    EXPECT_NE(onBlack(tile).pixelColor(5, 40), accent); // 3 points wide
    tile.setSelected(false);
    EXPECT_NE(onBlack(tile).pixelColor(1, 40), accent);
}

TEST(ControlTile, MarkupInATitleStaysText)
{
    auto c = control(Kind::button, "<b>x</b>");
    ControlTile tile(c, false, 110, 110);
    EXPECT_EQ(tile.accessibleName(), QStringLiteral("<b>x</b>"));
    // The tooltip is rich text on purpose, with the title escaped in it.
    const QString tip = tile.toolTip();
    EXPECT_TRUE(Qt::mightBeRichText(tip));
    QTextDocument doc;
    doc.setHtml(tip);
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("<b>x</b>"));
    // The caption shows every character of the title.
    QFont font;
    font.setPixelSize(14);
    // The eight characters break after the fifth, and the markup characters count like any others.
    // The 14-pixel font and the width of 100 are the caption size and the text width used here for
    // a tile of 110.
    EXPECT_EQ(tileCaptionLines(QString::fromStdString(tileCaption(c)), font, 100),
              (QStringList{QStringLiteral("<b>x<"), QStringLiteral("/b>")}));
    // More ink than the bare "x" that markup would leave.
    auto inked = [](const QImage& image) {
        // Counts bright pixels as a measure of how much text was drawn. The default tint is dark,
        // at most 77 per channel, so it stays well under the threshold of 200.
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixelColor(x, y).lightness() > 200;
        return n;
    };
    ControlTile bare(control(Kind::button, "x"), false, 110, 110);
    EXPECT_GT(inked(onBlack(tile)), 3 * inked(onBlack(bare)));
}

TEST(ControlTile, ACaptionCutAfterThreeLinesEndsInAnEllipsis)
{
    QFont font;
    font.setPixelSize(14);
    const QString ellipsis(QChar(0x2026));
    struct Case {
        const char* caption;
        double width;
        QStringList lines;
    };
    const std::vector<Case> cases = {
        {"あいうえお\nかきくけこ\nさしすせそ", 200, {"あいうえお", "かきくけこ", "さしすせそ"}}, // three lines: whole
        {"あいうえお\nかきくけこ\nさしすせそ\nた", 200, {"あいうえお", "かきくけこ", "さしすせそ" + ellipsis}},
        {"あいうえお\nかきくけこ\nさしすせそ\n\n", 200, {"あいうえお", "かきくけこ", "さしすせそ"}}, // blank lines only
        // The last line gives way, whole characters at a time, so that the "…" fits.
        {"あいうえおかきくけこさしすせそ", 60, {"あいうえ", "おかきく", "けこさ" + ellipsis}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        const QStringList lines = tileCaptionLines(QString::fromUtf8(c.caption), font, c.width);
        EXPECT_EQ(lines, c.lines);
        // At width 60, four full-width characters of 14 pixels take 56. The third line has one
        // character too many once the ellipsis is added, so it keeps three, about 42 pixels, and
        // the mark fits behind them.
        for (const QString& line : lines)
            EXPECT_LE(QFontMetricsF(font).horizontalAdvance(line), c.width) << line.toStdString();
    }
    // A title of four wrapped lines, as a tile shows it.
    const auto title = QString::fromStdString(tileCaption(control(Kind::button, "あいうえおかきくけこさしすせそた")));
    // The title has 16 characters, which break into 5 + 5 + 5 + 1. The fourth line is dropped, and
    // 102 pixels leave room for the third line's five characters, 70 pixels, together with the
    // ellipsis.
    EXPECT_EQ(tileCaptionLines(title, font, 102).back(),
        "さしすせそ" + ellipsis);
    // Characters are not split: an accent written as a combining mark goes with its letter.
    const QString e = QStringLiteral("e\u0301");
    // Each accented letter is two QChars. The width holds exactly five of them, so the third line
    // must give up at least one letter to make room for the ellipsis.
    const QString five = e.repeated(5);
    const QStringList accented =
        tileCaptionLines(QStringList{five, five, five, e}.join('\n'), font, QFontMetricsF(font).horizontalAdvance(five));
    ASSERT_EQ(accented.size(), 3);
    QString kept = accented.back();
    ASSERT_TRUE(kept.endsWith(ellipsis));
    kept.chop(1);
    EXPECT_FALSE(kept.isEmpty());
    // After chop has removed the ellipsis, whole letters leave an even length. Had a cut fallen
    // inside a letter, "ééé" without its last mark would have 5 units, 5 / 2 gives 2 letters, and
    // the comparison would fail.
    EXPECT_EQ(kept, e.repeated(kept.size() / 2)) << "a letter lost its accent";
}

TEST(ControlTile, AccessibleNameIsTheTitleElseTheTooltip)
{
    auto c = control(Kind::button);
    c.action = action(ActionKind::text);
    c.action->text = "hi";
    ControlTile tile(c, false, 64, 64);
    EXPECT_EQ(tile.accessibleName(), QStringLiteral("「hi」"));
    c.title = "挨拶";
    // Replacing the control has to refresh the accessible name as well, now that there is a title
    // to take precedence over the tooltip.
    tile.setControl(c);
    EXPECT_EQ(tile.accessibleName(), QStringLiteral("挨拶"));
}

TEST(ControlTile, APictureIsDecodedOnceOverManyRepaints)
{
    auto c = control(Kind::button, "写真");
    c.icon = pictureIcon(png(QColor(12, 34, 56), {40, 30}));
    ControlTile tile(c, false, 64, 64);
    // The counter keeps running across tiles, so the test compares differences. It is read after
    // construction, so the one decode that is counted falls within the ten repaints.
    const auto before = Picture::decodeCount();
    QImage first;
    for (int i = 0; i < 10; ++i) {
        const QImage image = onBlack(tile);
        if (i == 0)
            first = image;
    }
    EXPECT_EQ(Picture::decodeCount() - before, 1u);
    // The picture fills the tile (cut to the rounded corners).
    EXPECT_EQ(first.pixelColor(32, 12), QColor(12, 34, 56));
    EXPECT_EQ(first.pixelColor(0, 0), QColor(Qt::black));
}

TEST(ControlTile, APictureWithoutTitleHasNoCaption)
{
    auto c = control(Kind::button);
    c.icon = pictureIcon(png(QColor(12, 34, 56)));
    ControlTile tile(c, false, 64, 64);
    const QImage image = onBlack(tile);
    // The loop skips an 8-pixel border, which keeps the rounded corners out of the comparison. Any
    // caption or plate drawn over the picture would change a pixel inside it.
    for (int y = 8; y < 56; ++y)
        for (int x = 8; x < 56; ++x)
            ASSERT_EQ(image.pixelColor(x, y), QColor(12, 34, 56)) << x << "," << y;
}

TEST(ControlTile, TheWholeRectangleIsTheTile)
{
    ControlTile tile(control(Kind::button), false, 110, 64);
    EXPECT_EQ(tile.size(), QSize(110, 64));
    EXPECT_FALSE(tile.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(tile.mask().isEmpty());
    // Widgets have whole-pixel sizes, so a height of 134.4 is rounded up to 135 and the last
    // fraction of the tile is not cut off.
    tile.setTileSize(64, 134.4);
    EXPECT_EQ(tile.size(), QSize(64, 135));
}

} // namespace
} // namespace corvane
