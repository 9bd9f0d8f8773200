// Pictures of the control look: knob and fader artwork of every style, tiles of every kind and
// control icons of every name source, on the settings window's dark background.

#include "gui/canvas/ArtImage.h"
#include "gui/canvas/ControlIcon.h"
#include "gui/canvas/ControlTile.h"
#include "gui/canvas/KnobArt.h"
#include "gui/common/Symbols.h"
#include "model/PadStyle.h"
#include "model/ShortcutCatalog.h"
#include "model/ShortcutLibrary.h"
#include "support/Screenshot.h"

#include <QBuffer>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace corvane {
namespace {

// The sheets have no settings window behind them, so they paint its dark colours themselves.
const QColor kBackground(30, 30, 32);
const QColor kText(235, 235, 240);
const QColor kSecondary(160, 160, 168);

// A widget that paints with a function: a sheet of artwork or icons.
class Sheet : public QWidget {
public:
    // The function runs on each paint, which can be more than once per test. The callers' lambdas
    // capture local variables by reference, so a sheet must not outlive the scope that made it.
    Sheet(QSize size, std::function<void(QPainter&)> paint) : m_paint(std::move(paint))
    {
        // Nothing lays the sheet out or shows it, so this size is what a grab captures.
        setFixedSize(size);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), kBackground);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        m_paint(p);
    }

private:
    std::function<void(QPainter&)> m_paint;
};

void label(QPainter& p, const QRectF& box, const QString& text, int pixels, QColor color, bool bold = false,
           Qt::Alignment align = Qt::AlignCenter)
{
    // Sizes are in pixels, not points, so the text doesn't change with the screen's resolution.
    // The font and pen stay set on the painter afterwards, so later drawing has to choose its own.
    // Text too wide for the box wraps between words.
    QFont font;
    font.setPixelSize(pixels);
    font.setBold(bold);
    p.setFont(font);
    p.setPen(color);
    p.drawText(box, align | Qt::TextWordWrap, text);
}

// Draws the widget in every run (so drawing faults show under the sanitizers) and writes its
// picture when screenshots are wanted.
void save(QWidget& widget, const QString& name)
{
    // grab() renders a widget that was never shown, so no window has to appear. saveScreenshot
    // reports failure with an empty result, which is checked only when pictures are wanted.
    const QImage image = widget.grab().toImage();
    EXPECT_FALSE(image.isNull()) << name.toStdString();
    if (test::screenshotsWanted()) {
        EXPECT_FALSE(test::saveScreenshot(widget, name).isEmpty()) << name.toStdString();
    }
}

class ControlLookScreenshots : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The loader is shared by the whole process. Setting an empty one before each test keeps a
        // loader left by another test out of these pictures.
        setArtImageLoader({});
    }
};

TEST_F(ControlLookScreenshots, KnobStyles)
{
    const auto& styles = PadStyle::knobs();
    const double values[] = {0, 0.5, 1};
    const int cell = 132, nameWidth = 270, header = 34;
    const int columns = 2; // two styles per row: name, then three positions
    const int rowWidth = nameWidth + 3 * cell;
    // Rounds up, so an odd last style still gets a row: 7 styles in 2 columns give (7 + 1) / 2 = 4
    // rows.
    const int rows = int((styles.size() + columns - 1) / columns);
    Sheet sheet(QSize(columns * rowWidth + 20, header + rows * cell + 10), [&](QPainter& p) {
        for (int c = 0; c < columns; ++c)
            for (int v = 0; v < 3; ++v)
                label(p, QRectF(10 + c * rowWidth + nameWidth + v * cell, 6, cell, 24),
                      QStringLiteral("値 ") + QString::number(values[v]), 14, kSecondary);
        for (std::size_t i = 0; i < styles.size(); ++i) {
            // Fills row by row. Style 3 lands in column 1 and row 1; with a row width of 270 + 3 ×
            // 132 = 666 its corner is at x = 676, y = 166.
            const int c = int(i % columns), r = int(i / columns);
            const double x = 10 + c * rowWidth, y = header + r * cell;
            label(p, QRectF(x, y, nameWidth - 10, cell), QString::fromStdString(styles[i].name), 17, kText, true,
                  Qt::AlignLeft | Qt::AlignVCenter);
            // The name above is centred on the row at 66 pixels, so starting the id at 66 + 14 =
            // 80 puts it just below a one-line name.
            label(p, QRectF(x, y + cell / 2 + 14, nameWidth - 10, 30), QString::fromStdString(styles[i].id), 11,
                  kSecondary, false, Qt::AlignLeft | Qt::AlignTop);
            // Each knob is inset by 4 pixels on all sides, which leaves a square of 124 in a cell
            // of 132 and keeps neighbours apart.
            for (int v = 0; v < 3; ++v)
                KnobArt::paint(p, QRectF(x + nameWidth + v * cell + 4, y + 4, cell - 8, cell - 8), styles[i],
                               values[v]);
        }
    });
    save(sheet, QStringLiteral("art-knob-styles"));
}

TEST_F(ControlLookScreenshots, FaderStyles)
{
    const auto& styles = PadStyle::faders();
    const double values[] = {0, 0.5, 1};
    const int colWidth = 70, height = 240, styleWidth = 3 * colWidth + 30;
    // A style takes 3 × 70 + 30 = 240 pixels across, the 30 being the gap to the next one. Down
    // the sheet, the faders end at 56 + 240 = 296 and their value labels at 320, within the total
    // height of 330.
    Sheet sheet(QSize(int(styles.size()) * styleWidth + 20, height + 90), [&](QPainter& p) {
        for (std::size_t i = 0; i < styles.size(); ++i) {
            const double x = 10 + double(i) * styleWidth;
            label(p, QRectF(x, 6, styleWidth - 20, 26), QString::fromStdString(styles[i].name), 17, kText, true);
            label(p, QRectF(x, 30, styleWidth - 20, 18), QString::fromStdString(styles[i].id), 11, kSecondary);
            for (int v = 0; v < 3; ++v) {
                const QRectF box(x + v * colWidth, 56, colWidth, height);
                FaderArt::paint(p, box, styles[i], values[v]);
                label(p, QRectF(box.left(), box.bottom() + 4, colWidth, 20), QString::number(values[v]), 13,
                      kSecondary);
            }
        }
    });
    save(sheet, QStringLiteral("art-fader-styles"));
}

TEST_F(ControlLookScreenshots, FallbackShapes)
{
    // Made by hand and not taken from PadStyle's lists: these ids are meant to have no artwork, so
    // the painters have to fall back to the plain shapes that the captions describe.
    const PadStyle knob{"knob.none", PadConfig::ControlKind::knob, "画像なし", 327.1};
    const PadStyle fader{"fader.none", PadConfig::ControlKind::fader, "画像なし", 327};
    Sheet sheet(QSize(560, 300), [&](QPainter& p) {
        label(p, QRectF(10, 6, 300, 24), QStringLiteral("画像のないノブ（灰色の円）"), 15, kText, true,
              Qt::AlignLeft | Qt::AlignVCenter);
        // The division has to be by 2.0 to give the positions 0, 0.5 and 1; with whole numbers the
        // middle knob would stand at 0.
        for (int v = 0; v < 3; ++v)
            KnobArt::paint(p, QRectF(10 + v * 110, 40, 100, 100), knob, v / 2.0);
        label(p, QRectF(10, 160, 340, 24), QStringLiteral("画像のないフェーダー（灰色の溝と白いつまみ）"), 15, kText,
              true, Qt::AlignLeft | Qt::AlignVCenter);
        for (int v = 0; v < 3; ++v)
            FaderArt::paint(p, QRectF(10 + v * 60, 190, 50, 100), fader, v / 2.0);
    });
    save(sheet, QStringLiteral("art-fallback-shapes"));
}


using Kind = PadConfig::ControlKind;

std::vector<std::uint8_t> pngOf(const QImage& image)
{
    // Encodes in memory, with the buffer writing straight into the byte array. PNG loses nothing
    // and keeps transparency, which the corners of appIcon() depend on. In the return, the two
    // iterators select the vector's range constructor, since they can't be read as two byte
    // values.
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {data.begin(), data.end()};
}

// A landscape picture: sky, sun and hills, as a user's cropped photo might look.
QImage landscape()
{
    QImage image(256, 256, QImage::Format_ARGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    QLinearGradient sky(0, 0, 0, 256);
    sky.setColorAt(0, QColor(70, 130, 210));
    sky.setColorAt(1, QColor(250, 200, 150));
    // A new QImage holds undefined pixels. The gradient covers the whole picture, so no separate
    // fill is needed here.
    p.fillRect(image.rect(), sky);
    p.setBrush(QColor(255, 240, 180));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(180, 80), 30, 30);
    p.setBrush(QColor(60, 140, 80));
    // The hills are ellipses centred below the lower edge at 256, so only their tops show: this
    // one rises to 260 - 90 = 170, the next to 270 - 80 = 190.
    p.drawEllipse(QPointF(60, 260), 140, 90);
    p.setBrush(QColor(40, 110, 60));
    p.drawEllipse(QPointF(220, 270), 130, 80);
    return image;
}

// An application's icon: a rounded square with a mark, as a desktop's icon theme draws one.
QImage appIcon()
{
    QImage image(128, 128, QImage::Format_ARGB32);
    // The pixels start out undefined, and the rounded square leaves the margin and corners
    // unpainted. Without this fill they would show random content instead of transparency.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    QLinearGradient g(0, 0, 0, 128);
    g.setColorAt(0, QColor(90, 160, 250));
    g.setColorAt(1, QColor(30, 90, 200));
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(8, 8, 112, 112), 26, 26);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(34, 40, 60, 48), 6, 6);
    p.setBrush(QColor(30, 90, 200));
    p.drawRect(QRectF(40, 50, 48, 4));
    p.drawRect(QRectF(40, 60, 36, 4));
    p.drawRect(QRectF(40, 70, 42, 4));
    return image;
}

PadConfig::Control tileControl(Kind kind, std::string title, std::string color, std::optional<PadConfig::Icon> icon)
{
    // The remaining fields keep their defaults; callers add an action or a style afterwards where
    // a sample needs one.
    PadConfig::Control c;
    c.kind = kind;
    c.title = std::move(title);
    c.color = std::move(color);
    c.icon = std::move(icon);
    return c;
}

PadConfig::Icon symbolIcon(std::string name)
{
    PadConfig::Icon icon;
    icon.kind = PadConfig::Icon::Kind::symbol;
    icon.value = std::move(name);
    return icon;
}

std::vector<PadConfig::Control> sampleControls()
{
    // Both pictures are drawn in code and encoded on the spot, so the samples depend on no image
    // file or installed icon theme.
    PadConfig::Icon picture;
    picture.kind = PadConfig::Icon::Kind::image;
    picture.value = "image";
    picture.image = pngOf(landscape());
    PadConfig::Icon app;
    app.kind = PadConfig::Icon::Kind::app;
    app.value = "org.gnome.TextEditor";
    app.image = pngOf(appIcon());
    PadConfig::Icon text;
    text.kind = PadConfig::Icon::Kind::text;
    text.value = "F5";

    // The order here is the order on the sheet, left to right and then down. Faders are missing
    // because they are two cells tall; tileSheet adds them in columns of their own.
    std::vector<PadConfig::Control> out;
    out.push_back(tileControl(Kind::button, "夕焼けの写真", "#4D4D4D", picture));
    // The same picture without a title, next to the titled one, shows how the tile uses the space
    // when there is no text.
    out.push_back(tileControl(Kind::button, "", "#4D4D4D", picture));
    out.push_back(tileControl(Kind::button, "テキストエディター", "#4D4D4D", app));
    out.push_back(tileControl(Kind::button, "更新", "#30B0C7", text));
    out.push_back(tileControl(Kind::button, "スクリーンショット（範囲）", "#30B0C7", symbolIcon("camera.viewfinder")));
    // A title much longer than a small tile can hold in one line, to show how the text is wrapped
    // or cut.
    out.push_back(tileControl(Kind::button, "画面全体を撮って保存する場所を選ぶ", "#30B0C7", symbolIcon("camera")));
    out.push_back(tileControl(Kind::button, "すべて選択", "#5E5CE6", symbolIcon("selection.pin.in.out")));
    PadConfig::Control preset = tileControl(Kind::button, "プリVol", "#FF9F0A", symbolIcon("speaker.wave.2.circle.fill"));
    preset.action = PadConfig::Action();
    preset.action->kind = PadConfig::ActionKind::system;
    preset.action->percent = 30;
    out.push_back(preset);
    out.push_back(tileControl(Kind::toggle, "マイク", "#FF453A", symbolIcon("mic.fill")));
    out.push_back(tileControl(Kind::folder, "フォルダ", "#AC8E68", symbolIcon("folder.fill")));
    out.push_back(tileControl(Kind::dial, "ズーム", "#30B0C7", symbolIcon("plus.magnifyingglass")));
    PadConfig::Control knob = tileControl(Kind::knob, "音量", "#FF9F0A", symbolIcon("dial.medium"));
    // The list takes a copy, so the variable can be changed and added again. This first knob names
    // no style and the second one does, which puts the default look beside a chosen one.
    out.push_back(knob);
    knob.title = "CC 2";
    knob.color = "#BF5AF2";
    knob.style = "knob.chicken-head-cream";
    out.push_back(knob);
    // Combines a kind the program doesn't know with a symbol name that is not a real one, as a
    // configuration with newer content might.
    out.push_back(tileControl(Kind::unknown, "新しい種類", "#4D4D4D", symbolIcon("zebra.unknown")));
    out.push_back(tileControl(Kind::button, "", "#0A84FF", symbolIcon("")));
    return out;
}

// Tiles of every kind at one size, in a row, faders two cells tall next to them.
void tileSheet(double size, bool selected, const QString& name)
{
    const auto controls = sampleControls();
    const double gap = 10;
    QWidget sheet;
    // Tiles are child widgets and not paint calls, so this uses a plain widget and not Sheet. The
    // background therefore has to come from the palette.
    sheet.setAutoFillBackground(true);
    QPalette palette = sheet.palette();
    palette.setColor(QPalette::Window, kBackground);
    sheet.setPalette(palette);
    // The 15 samples fill three rows either way: 7, 7 and 1 for small tiles, 5, 5 and 5 for large
    // ones.
    const int perRow = size < 100 ? 7 : 5;
    int x = 0, y = 0, column = 0;
    for (const auto& c : controls) {
        // The sheet is the parent and deletes the tiles when it goes out of scope.
        auto* tile = new ControlTile(c, selected, size, size, &sheet);
        tile->move(int(gap + x), int(gap + y));
        x += size + gap;
        if (++column == perRow) {
            column = 0;
            x = 0;
            y += size + gap;
        }
    }
    // Faders span two cells (1 × 2): the DAW fader and a volume fader in another style.
    PadConfig::Control daw = tileControl(Kind::fader, "1", "#BF5AF2", symbolIcon("slider.vertical.3"));
    daw.style = "fader.console-grey";
    PadConfig::Control volume = tileControl(Kind::fader, "音量", "#FF9F0A", symbolIcon("speaker.wave.2.fill"));
    volume.style = "fader.vintage-cream";
    // Two cells plus the gap between them, so a fader lines up with two stacked tiles: 2 × 64 + 10
    // = 138, or 230 at size 110.
    const double tall = 2 * size + gap;
    // The first column to the right of the tiles: 10 + 7 × 74 = 528 for size 64, and 10 + 5 × 120
    // = 610 for size 110.
    const double fx = gap + perRow * (size + gap);
    auto* f1 = new ControlTile(daw, selected, size, tall, &sheet);
    f1->move(int(fx), int(gap));
    auto* f2 = new ControlTile(volume, selected, size, tall, &sheet);
    f2->move(int(fx + size + gap), int(gap));
    const int rows = int((controls.size() + perRow - 1) / perRow);
    // The larger of the two heights wins, so the faders stay whole even if the samples fit in one
    // row. At size 64 that is max(3 × 74, 148) = 222, plus 10 for the top gap.
    sheet.setFixedSize(int(fx + 2 * (size + gap)), int(gap + std::max(double(rows) * (size + gap), tall + gap)));
    save(sheet, name);
}

TEST_F(ControlLookScreenshots, Tiles64)
{
    tileSheet(64, false, QStringLiteral("tile-kinds-64"));
}

TEST_F(ControlLookScreenshots, Tiles64Selected)
{
    tileSheet(64, true, QStringLiteral("tile-kinds-64-selected"));
}

TEST_F(ControlLookScreenshots, Tiles110)
{
    tileSheet(110, false, QStringLiteral("tile-kinds-110"));
}

TEST_F(ControlLookScreenshots, Tiles110Selected)
{
    tileSheet(110, true, QStringLiteral("tile-kinds-110-selected"));
}

// A grid of symbols with their names under them.
void symbolSheet(const QString& title, const std::vector<std::string>& names, const QString& file)
{
    const int cell = 96, columns = 10, header = 36;
    // Rounds up, so a part-filled last row is still shown: 90 names need 9 rows and 91 need 10.
    const int rows = int((names.size() + columns - 1) / columns);
    Sheet sheet(QSize(columns * cell + 20, header + rows * cell + 10), [&](QPainter& p) {
        label(p, QRectF(10, 4, columns * cell, 28), title, 17, kText, true, Qt::AlignLeft | Qt::AlignVCenter);
        for (std::size_t i = 0; i < names.size(); ++i) {
            // The row is worked out in whole numbers before it becomes a double. Name 23 sits in
            // column 3 and row 2, at x = 10 + 3 × 96 = 298 and y = 36 + 2 × 96 = 228.
            const double x = 10 + double(i % columns) * cell, y = header + double(i / columns) * cell;
            drawSymbol(p, QRectF(x, y + 6, cell, 44), names[i], 36, Qt::white);
            // Long names break after their dots.
            QString text = QString::fromStdString(names[i]);
            // A zero-width space is an invisible place to wrap. Symbol names contain no spaces, so
            // without it word wrapping would find nowhere to break them in a box of 92 pixels.
            text.replace(QLatin1Char('.'), QStringLiteral(".\u200B"));
            label(p, QRectF(x + 2, y + 54, cell - 4, 40), text, 10, kSecondary, false,
                  Qt::AlignHCenter | Qt::AlignTop);
        }
    });
    save(sheet, file);
}

TEST_F(ControlLookScreenshots, IconPickerSymbols)
{
    std::vector<std::string> names;
    for (const auto& category : iconPickerCategories())
        names.insert(names.end(), category.names.begin(), category.names.end());
    // The count in the title is fixed text and doesn't follow the categories. A name listed in two
    // categories is drawn twice.
    symbolSheet(QStringLiteral("アイコンの候補（90 個）"), names, QStringLiteral("icons-picker"));
}

TEST_F(ControlLookScreenshots, CatalogueAndWindowSymbols)
{
    // A copy of the window symbols that the names below are added to. Nothing removes duplicates,
    // so a name in both lists appears twice.
    std::vector<std::string> names = windowSymbols();
    for (const char* n : {"globe", "command", "arrow.left.arrow.right", "computermouse", "xmark.app", "text.cursor",
                          "list.number", "speaker.wave.2.circle.fill", "rectangle.3.group", "square.grid.3x3.fill",
                          "rectangle.lefthalf.inset.filled.arrow.left", "rectangle.righthalf.inset.filled.arrow.right",
                          "menubar.dock.rectangle", "camera.viewfinder", "camera.on.rectangle", "face.smiling",
                          "dial.medium", "number.square", "chevron.left.2", "chevron.right.2", "s.circle.fill",
                          "record.circle.fill", "arrow.up.arrow.down", "arrow.triangle.merge", "pause.circle",
                          "dot.radiowaves.left.and.right", "gobackward", "video"})
        names.emplace_back(n);
    symbolSheet(QStringLiteral("道具箱と窓の記号"), names, QStringLiteral("icons-catalogue-and-windows"));
}

TEST_F(ControlLookScreenshots, ShortcutCatalogueSymbols)
{
    std::vector<std::string> names;
    for (const auto& library : ShortcutCatalog::shared().libraries())
        for (const auto& item : library.shortcuts) {
            // Shortcuts without an icon count as command. The search keeps each name once and in
            // the order of first use, where a set would sort them and break up symbols that belong
            // to one library.
            const std::string n = item.icon.value_or("command");
            if (std::find(names.begin(), names.end(), n) == names.end())
                names.push_back(n);
        }
    symbolSheet(QStringLiteral("ショートカット集の記号"), names, QStringLiteral("icons-shortcut-catalogues"));
}

TEST_F(ControlLookScreenshots, IconFallbacks)
{
    PadConfig::Icon emptySymbol = symbolIcon("");
    PadConfig::Icon unmapped = symbolIcon("zebra.fill");
    PadConfig::Icon text;
    text.kind = PadConfig::Icon::Kind::text;
    text.value = "あ";
    PadConfig::Icon noBytes;
    noBytes.kind = PadConfig::Icon::Kind::image;
    noBytes.value = "image";
    PadConfig::Icon badBytes = noBytes;
    // Five bytes of text that form no picture. This separates data that can't be decoded from the
    // case above, where there is no data at all.
    badBytes.image = std::vector<std::uint8_t>{'<', 's', 'v', 'g', '>'};
    PadConfig::Icon appNoBytes;
    appNoBytes.kind = PadConfig::Icon::Kind::app;
    appNoBytes.value = "org.gnome.Nautilus";
    // Starts from the variant without data and adds only the bytes, so the two differ in nothing
    // else; the application icon below is made the same way.
    PadConfig::Icon picture = noBytes;
    picture.image = pngOf(landscape());
    PadConfig::Icon app = appNoBytes;
    app.image = pngOf(appIcon());
    const std::vector<std::pair<QString, std::optional<PadConfig::Icon>>> icons{
        {QStringLiteral("空の記号名 → square"), emptySymbol},
        {QStringLiteral("表にない名前 → 頭文字"), unmapped},
        {QStringLiteral("文字のアイコン"), text},
        {QStringLiteral("写真（データなし）→ app"), noBytes},
        {QStringLiteral("写真（読めないデータ）→ app"), badBytes},
        {QStringLiteral("アプリ（データなし）→ app"), appNoBytes},
        {QStringLiteral("写真（角丸）"), picture},
        {QStringLiteral("アプリのアイコン（角なし）"), app},
        {QStringLiteral("アイコンなし（何も描かない）"), std::nullopt},
    };
    const int cell = 150;
    const int columns = 3;
    const int rows = int((icons.size() + columns - 1) / columns);
    // Nine icons make three rows of 110, and the extra 110 holds the strip without a font. That
    // strip starts at 340 and its symbols end at 340 + 34 + 60 = 434, inside the height of 440.
    Sheet grid(QSize(columns * cell * 2 + 20, rows * 110 + 110), [&](QPainter& p) {
        for (std::size_t i = 0; i < icons.size(); ++i) {
            const double x = 10 + double(i % columns) * cell * 2, y = 10 + double(i / columns) * 110;
            ControlIcon::paint(p, QRectF(x, y, 90, 90), icons[i].second, 40, Qt::white);
            label(p, QRectF(x + 96, y, cell * 2 - 100, 90), icons[i].first, 14, kText, false,
                  Qt::AlignLeft | Qt::AlignVCenter);
        }
        // Without the icon font every symbol shows its letter.
        const double y = 10 + rows * 110;
        label(p, QRectF(10, y, 600, 24), QStringLiteral("記号のフォントがないとき"), 14, kText, true,
              Qt::AlignLeft | Qt::AlignVCenter);
        // This switches the symbol font for the whole process, so it comes after the icons above
        // have been drawn with the real one. The default has to be back before the function ends,
        // because the sheet may be painted again and later tests draw with the same font.
        useSymbolFontFile(QStringLiteral("/nonexistent.ttf"));
        const char* names[] = {"star.fill", "mic.fill", "speaker.wave.2", "command", "globe"};
        for (int i = 0; i < 5; ++i)
            drawSymbol(p, QRectF(10 + i * 70, y + 34, 60, 60), names[i], 40, Qt::white);
        useSymbolFontFile(defaultSymbolFontFile());
    });
    save(grid, QStringLiteral("icons-fallbacks"));
}

} // namespace
} // namespace corvane
