/*
 * Checks that symbol names resolve to ligatures of an icon font, and that drawing falls back to a
 * letter when the name or the font is missing. One helper shapes text and counts glyphs, another
 * paints into an image, and a third counts the solid pixels. The longest test collects names from
 * the palette, the shipped JSON files, the starter scenes, the icon picker and the shortcut
 * libraries, and looks each one up. The font file is state shared by all the tests, so the one
 * that swaps it puts the default back before it ends.
 */
#include "gui/common/Symbols.h"
#include "model/ConfigStore.h"
#include "model/Json.h"
#include "model/ShortcutCatalog.h"
#include "toolbox/Palette.h"
#include "toolbox/ToolEntry.h"

#include <QFile>

#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include <functional>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace corvane {
namespace {

// The symbols the toolbox catalogue and its factories put on rows and controls.
const std::vector<std::string> kCatalogueSymbols{
    "globe", "command", "arrow.left.arrow.right", "computermouse", "folder", "app", "xmark.app", "text.cursor",
    "list.number", "switch.2", "folder.fill", "speaker.wave.3.fill", "speaker.wave.1.fill",
    "speaker.wave.2.circle.fill", "speaker.slash.fill", "sun.max.fill", "sun.min.fill", "playpause.fill",
    "forward.fill", "backward.fill", "rectangle.3.group", "square.grid.3x3.fill",
    "rectangle.lefthalf.inset.filled.arrow.left", "rectangle.righthalf.inset.filled.arrow.right",
    "menubar.dock.rectangle", "camera.viewfinder", "camera", "camera.on.rectangle", "lock.fill", "magnifyingglass",
    "face.smiling", "slider.vertical.3", "dial.medium", "plus.magnifyingglass", "arrow.left.and.right",
    "number.square", "music.note", "play.fill", "stop.fill", "record.circle", "chevron.left.2", "chevron.right.2",
    "chevron.left", "chevron.right", "s.circle.fill", "record.circle.fill", "arrow.up.arrow.down",
    "arrow.triangle.merge", "waveform", "pianokeys", "speaker.wave.2", "repeat", "metronome", "flag.fill",
    "arrow.uturn.backward", "square.and.arrow.down", "pause.circle", "dot.radiowaves.left.and.right", "gobackward",
    "video", "mic.fill", "rectangle.on.rectangle", "speaker.wave.2.fill",
    // toolbox section symbols
    "shippingbox", "laptopcomputer", "slider.horizontal.3",
};

// What shaping a text produced. An empty result also has allFound true, so the flag means
// something only together with count.
struct Glyphs {
    int count = 0;
    QString family;
    bool allFound = true;
};

// Lays the text out as a single line and reads the glyphs after shaping, so a ligature that the
// font replaces counts as one glyph however many letters it is written with.
Glyphs shape(const QString& text)
{
    QTextLayout layout(text, symbolFont(48));
    // Glyph runs exist only for lines created between beginLayout and endLayout; without
    // createLine the result would be empty.
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    Glyphs out;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        out.count += int(run.glyphIndexes().size());
        // Text that needs a fallback font is split into runs by font, and the family kept is that
        // of the last run. With a count of 1 there is a single run, so the family is exact.
        out.family = run.rawFont().familyName();
        // Index 0 is the font's glyph for a missing character, so a single one clears the flag for
        // the whole text.
        for (quint32 index : run.glyphIndexes())
            out.allFound = out.allFound && index != 0;
    }
    return out;
}

QImage paint(const std::function<void(QPainter&)>& f)
{
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels. Clearing it makes the comparisons between images
    // repeatable and lets alpha stand for what was drawn.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    f(p);
    return image;
}

// Counts pixels more than half opaque: alpha 129 counts and 128 does not, which leaves out the
// faint rim of antialiased edges.
int inked(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) > 128;
    return n;
}

TEST(Symbols, TheFontLoadsFromTheDebianPackage)
{
    const auto family = symbolFontFamily();
    ASSERT_TRUE(family) << defaultSymbolFontFile().toStdString();
    EXPECT_EQ(*family, QStringLiteral("Material Icons"));
}

TEST(Symbols, EveryLigatureShapesToOneGlyphOfTheFont)
{
    // Stops the test here because the family is dereferenced further down.
    ASSERT_TRUE(symbolFontFamily());
    const Glyphs volume = shape(QStringLiteral("volume_up"));
    EXPECT_EQ(volume.count, 1);
    EXPECT_EQ(volume.family, *symbolFontFamily());
    EXPECT_EQ(shape(QStringLiteral("notaniconname")).count, 13); // a word without a ligature: one per letter
    for (const auto& [name, ligature] : symbolTable()) {
        // The length goes along with the pointer, so the conversion does not depend on a
        // terminating zero after the ligature.
        const Glyphs g = shape(QString::fromLatin1(ligature.data(), qsizetype(ligature.size())));
        EXPECT_EQ(g.count, 1) << name << " → " << ligature;
        EXPECT_TRUE(g.allFound) << name;
        EXPECT_EQ(g.family, *symbolFontFamily()) << name;
    }
}

TEST(Symbols, TheTableHasNoNameTwice)
{
    std::set<std::string_view> names;
    for (const auto& row : symbolTable())
        EXPECT_TRUE(names.insert(row.first).second) << row.first;
}

TEST(Symbols, HoldsEveryNameTheProgramWritesOrOffers)
{
    // Misses are gathered and reported at the end, so one run lists them together with where each
    // came from.
    std::vector<std::pair<std::string, std::string>> missing; // (source, name)
    auto check = [&](const std::string& source, const std::string& name) {
        if (!symbolLigature(name))
            missing.emplace_back(source, name);
    };
    for (const auto& name : kCatalogueSymbols)
        check("catalogue", name);
    // What the catalogue really offers: its rows, the controls they make (folder children too) and
    // the ready-made mixer scene.
    std::function<void(const PadConfig::Control&)> checkControl = [&](const PadConfig::Control& c) {
        // Only icons of the symbol kind carry a symbol name in value; the others are passed over.
        // The function then calls itself for children, which is why it is a std::function and not
        // a plain lambda.
        if (c.icon && c.icon->kind == PadConfig::Icon::Kind::symbol)
            check("catalogue control", c.icon->value);
        if (c.children)
            for (const auto& child : *c.children)
                checkControl(child);
    };
    int items = 0;
    for (const auto& section : Palette::sections({"シーン 1"}))
        for (const auto& item : section.items) {
            ++items;
            check("catalogue row", item.symbol);
            checkControl(item.make());
        }
    // A lower bound, so an empty or shrunken palette cannot let the loop pass unnoticed while
    // added rows need no change here.
    EXPECT_GE(items, 73);
    for (const auto& page : Palette::dawMixerProfile().pages)
        for (const auto& control : page.controls)
            checkControl(control);
    // Every configuration and catalogue the program ships: the starter scenes a new user sees
    // first, and each shortcut catalogue with the buttons and scenes it makes.
    int configurations = 0;
    int catalogues = 0;
    auto checkConfig = [&](const std::string& source, const PadConfig& config) {
        ++configurations;
        for (const auto& profile : config.profiles)
            for (const auto& page : profile.pages)
                for (const auto& control : page.controls) {
                    // The same descent as checkControl, but misses are reported under the source
                    // of this configuration.
                    std::function<void(const PadConfig::Control&)> walk = [&](const PadConfig::Control& c) {
                        if (c.icon && c.icon->kind == PadConfig::Icon::Kind::symbol)
                            check(source, c.icon->value);
                        if (c.children)
                            for (const auto& child : *c.children)
                                walk(child);
                    };
                    walk(control);
                }
    };
    // The path is the root of Qt's resource system, so these are the files built into the program.
    for (const auto& path : ShortcutCatalog::jsonFilesIn(":/")) {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path;
        const QByteArray bytes = file.readAll();
        // A view into bytes, valid only while bytes lives, so decoding has to finish within this
        // pass of the loop.
        const std::string_view text(bytes.constData(), std::size_t(bytes.size()));
        // Tried as a shortcut library first, then as a configuration. The latter must hold at
        // least one profile, so a file that decodes to an empty configuration ends up in the
        // failure branch.
        if (auto library = json::decodeText<ShortcutLibrary>(text)) {
            ++catalogues;
            // A catalogue of this library alone, so the references built below are resolved
            // against the file being checked and not against the shared set.
            const ShortcutCatalog one({*library});
            PadConfig made;
            made.profiles.push_back(ShortcutCatalog::makeProfile(*library, 1000));
            checkConfig(path + " scene", made);
            for (const auto& item : library->shortcuts) {
                // A shortcut without an icon of its own is looked up as "command", so that name
                // has to be in the table as well.
                check(path, item.icon.value_or("command"));
                if (auto control = one.controlForRef("lib:" + library->app.id + "/" + item.id))
                    checkControl(*control);
            }
        } else if (auto config = json::decodeText<PadConfig>(text); config && !config->profiles.empty()) {
            checkConfig(path, *config);
        } else {
            ADD_FAILURE() << path << ": shipped, but neither a configuration nor a shortcut catalogue";
        }
    }
    for (const char* language : {"ja", "en"})
        checkConfig(std::string("starter ") + language, ConfigStore::starterConfig({language}, ":/"));
    // Each catalogue adds one configuration for its scene and the two starter languages add one
    // each, so the other 2 require at least two configuration files among the resources. With 8
    // catalogues the least is 12.
    EXPECT_GE(configurations, 2 + 2 + catalogues);
    EXPECT_GE(catalogues, 8);
    for (const auto& section : Palette::sections({}))
        check("section header", sectionSymbol(section.key));
    // A key that is no real section must still yield a symbol the table holds.
    check("section header", sectionSymbol("?"));
    for (const auto& category : iconPickerCategories())
        for (const auto& name : category.names)
            check("picker", name);
    for (const auto& name : windowSymbols())
        check("windows", name);
    check("control icon", "square");
    check("control icon", "app");
    int shortcuts = 0;
    for (const auto& library : ShortcutCatalog::shared().libraries())
        for (const auto& item : library.shortcuts) {
            check("shortcuts " + library.app.id, item.icon.value_or("command"));
            ++shortcuts;
        }
    EXPECT_GT(shortcuts, 100);
    for (const auto& [source, name] : missing)
        ADD_FAILURE() << source << ": " << name;
}

TEST(Symbols, ThePickerListsNinetyNamesInFiveCategories)
{
    const auto& categories = iconPickerCategories();
    // An assertion, since the loop indexes titles and sizes, of five entries each, by category.
    ASSERT_EQ(categories.size(), 5u);
    const std::vector<QString> titles{"編集", "再生・録音", "音量・画面", "矢印", "記号"};
    const std::vector<std::size_t> sizes{16, 16, 16, 12, 30};
    std::set<std::string> all;
    for (std::size_t i = 0; i < categories.size(); ++i) {
        EXPECT_EQ(categories[i].title, titles[i]);
        EXPECT_EQ(categories[i].names.size(), sizes[i]) << i;
        all.insert(categories[i].names.begin(), categories[i].names.end());
    }
    // The sizes add up to 16 + 16 + 16 + 12 + 30 = 90, so a set of 90 proves that no name is
    // repeated within a category or across them.
    EXPECT_EQ(all.size(), 90u);
    EXPECT_EQ(categories[3].names.back(), "return");
}

TEST(Symbols, AnUnmappedNameDrawsItsLetter)
{
    EXPECT_EQ(symbolLetter("zebra.fill"), QStringLiteral("Z"));
    // The first character takes two bytes in UTF-8, so the letter has to be taken from decoded
    // text and not from the first byte.
    EXPECT_EQ(symbolLetter("ärger"), QStringLiteral("Ä"));
    EXPECT_EQ(symbolLetter(""), QStringLiteral("?"));
    const QRectF box(0, 0, 64, 64);
    const QImage unmapped = paint([&](QPainter& p) { drawSymbol(p, box, "zebra.fill", 40, Qt::white); });
    const QImage letter = paint([&](QPainter& p) { drawLetterSymbol(p, box, "zebra.fill", 40, Qt::white); });
    const QImage mapped = paint([&](QPainter& p) { drawSymbol(p, box, "star.fill", 40, Qt::white); });
    // Guards the equality below: two blank images would be equal too.
    EXPECT_GT(inked(letter), 50);
    EXPECT_EQ(unmapped, letter);
    EXPECT_NE(mapped, letter);
    EXPECT_GT(inked(mapped), 200); // a filled star
}

TEST(Symbols, WithoutTheFontEverySymbolDrawsItsLetter)
{
    useSymbolFontFile(QStringLiteral("/nonexistent/MaterialIcons-Regular.ttf"));
    EXPECT_FALSE(symbolFontFamily());
    const QRectF box(0, 0, 64, 64);
    const QImage star = paint([&](QPainter& p) { drawSymbol(p, box, "star.fill", 40, Qt::white); });
    const QImage letter = paint([&](QPainter& p) { drawLetterSymbol(p, box, "star.fill", 40, Qt::white); });
    // Put back before the comparison, and the checks above it are expectations that do not return
    // early, so later tests get the default font even when one fails.
    useSymbolFontFile(defaultSymbolFontFile());
    EXPECT_EQ(star, letter);
    EXPECT_TRUE(symbolFontFamily());
}

} // namespace
} // namespace corvane
