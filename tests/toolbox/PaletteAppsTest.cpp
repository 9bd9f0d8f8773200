/*
 * Checks how desktop entries become palette buttons and icons, and how the resolver turns an item
 * id or file URL into a control. Palette::openAppControl and Palette::appIconPNG look everything
 * up through the FakeApplications passed in, so no installed application or icon theme matters.
 * The icon tests decode the PNG bytes again and sample single pixels, which shows scaling and
 * transparency without comparing whole images. The resolver test adds a ToolboxCustom store and
 * shows that resolved built-in and custom controls get ids of their own.
 */
#include "toolbox/Palette.h"

#include "support/FakeApplications.h"
#include "support/ManualWallClock.h"
#include "support/MemoryUserDefaults.h"
#include "toolbox/ToolboxCustom.h"
#include "toolbox/ToolboxResolver.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::FakeApplications;

namespace {

QImage solid(int w, int h, QColor color)
{
    // The format needs an alpha channel like the icons under test; fill() then covers every pixel,
    // as a new QImage starts uninitialised.
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

QImage decode(const std::vector<std::uint8_t>& png)
{
    QImage image;
    image.loadFromData(png.data(), int(png.size()), "PNG");
    return image;
}

// Three registered applications cover the icon cases: a large square icon, no icon name at all,
// and an icon twice as wide as high. Tests add further entries to their own copy.
struct Apps {
    FakeApplications apps;
    Apps()
    {
        // The name contains ".app" in the middle, so any trimming of that text would show up in
        // the title.
        apps.add("/data/applications/org.example.Editor.desktop",
            {"org.example.Editor", "エディター.app 版", "editor", ""});
        apps.add("/data/applications/noicon.desktop", {"noicon", "No Icon", "", ""});
        apps.add("/data/applications/wide.desktop", {"wide", "Wide", "wide", ""});
        apps.icons["editor"] = solid(256, 256, Qt::red);
        apps.icons["wide"] = solid(64, 32, Qt::blue);
    }
};

} // namespace

TEST(PaletteApps, ADesktopEntryGivesAnApplicationButton)
{
    Apps a;
    auto control = Palette::openAppControl(QUrl::fromLocalFile("/data/applications/org.example.Editor.desktop"), a.apps);
    ASSERT_TRUE(control);
    // 36 characters is the length of a UUID in text form without braces: 32 hexadecimal digits and
    // 4 hyphens.
    EXPECT_EQ(control->id.size(), 36u);
    EXPECT_EQ(control->kind, PadConfig::ControlKind::button);
    EXPECT_EQ(control->title, "エディター.app 版"); // the name as it is
    EXPECT_EQ(control->color, "#4D4D4D");
    ASSERT_TRUE(control->icon);
    EXPECT_EQ(control->icon->kind, PadConfig::Icon::Kind::app);
    EXPECT_EQ(control->icon->value, "org.example.Editor");
    ASSERT_TRUE(control->icon->image);
    const QImage icon = decode(*control->icon->image);
    // The registered icon is 256 pixels square, so it has been scaled down to 128.
    EXPECT_EQ(icon.size(), QSize(128, 128));
    EXPECT_EQ(icon.pixelColor(64, 64), QColor(Qt::red));
    ASSERT_TRUE(control->action);
    EXPECT_EQ(control->action->kind, PadConfig::ActionKind::openApp);
    EXPECT_EQ(control->action->app, (PadConfig::AppRef{"org.example.Editor", std::string("エディター.app 版")}));
    // Copies over just the fields checked above and compares whole controls. Any other field that
    // openAppControl sets differently from a default control makes this fail.
    PadConfig::Control onlyThose(control->id);
    onlyThose.kind = control->kind;
    onlyThose.title = control->title;
    onlyThose.icon = control->icon;
    onlyThose.color = control->color;
    onlyThose.action = control->action;
    EXPECT_EQ(*control, onlyThose);
    // The icon was requested once, at 128 pixels.
    EXPECT_EQ(a.apps.iconSizes, std::vector<int>{128});
}

TEST(PaletteApps, OnlyFileUrlsEndingExactlyInDesktop)
{
    Apps a;
    a.apps.add("/data/applications/X.DESKTOP", {"X", "X", "", ""});
    // One reason for refusal per URL: X.DESKTOP is registered, so only its upper-case suffix rules
    // it out; the next has the right suffix but no entry; then a remote URL, a trailing slash and
    // an empty URL.
    for (const QUrl& url : {QUrl::fromLocalFile("/data/applications/X.DESKTOP"),
             QUrl::fromLocalFile("/data/applications/missing.desktop"), QUrl("https://example.com/a.desktop"),
             QUrl::fromLocalFile("/data/applications/org.example.Editor.desktop/"), QUrl()}) {
        EXPECT_FALSE(Palette::openAppControl(url, a.apps)) << url.toString().toStdString();
        EXPECT_FALSE(Palette::appIconPNG(url, 128, a.apps)) << url.toString().toStdString();
    }
}

TEST(PaletteApps, AnIconThatCannotBeDrawnLeavesTheImageOut)
{
    Apps a;
    a.apps.add("/data/applications/broken.desktop", {"broken", "Broken", "missing-icon", ""});
    // Two ways to have no picture: an entry with an empty icon name, and one naming an icon the
    // fake does not hold. The button is still made with an icon of kind app; only its image is
    // left out.
    for (const char* path : {"/data/applications/noicon.desktop", "/data/applications/broken.desktop"}) {
        auto control = Palette::openAppControl(QUrl::fromLocalFile(path), a.apps);
        ASSERT_TRUE(control) << path;
        EXPECT_FALSE(control->icon->image) << path;
        EXPECT_EQ(control->icon->kind, PadConfig::Icon::Kind::app);
    }
}

TEST(PaletteApps, IconsAreSquareTruncatedAndTransparentAroundTheImage)
{
    Apps a;
    const QUrl wide = QUrl::fromLocalFile("/data/applications/wide.desktop");
    // 48.9 is cut to 48, not rounded to 49. The 64 × 32 picture then scales to 48 × 24 and sits in
    // rows 12 to 35, so row 24 is blue while rows 2 and 45 lie outside it.
    auto png = Palette::appIconPNG(wide, 48.9, a.apps);
    ASSERT_TRUE(png);
    const QImage image = decode(*png);
    ASSERT_EQ(image.size(), QSize(48, 48));
    EXPECT_EQ(image.pixelColor(24, 24), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(24, 2).alpha(), 0); // above the 48 × 24 picture: cleared, not garbage
    EXPECT_EQ(image.pixelColor(24, 45).alpha(), 0);

    EXPECT_TRUE(Palette::appIconPNG(wide, 1, a.apps));
    // 0.99 truncates to 0, so sizes below one pixel fail like zero and negative ones. NaN and
    // 1e300 must be refused before any conversion to int, where they have no defined result.
    for (double size : {0.99, 0.0, -5.0, std::nan(""), 1e300})
        EXPECT_FALSE(Palette::appIconPNG(wide, size, a.apps)) << size;
}

TEST(ToolboxResolver, ResolvesBuiltInCustomAndApplicationItems)
{
    Apps a;
    test::MemoryUserDefaults defaults;
    test::ManualWallClock clock;
    ToolboxCustom custom(defaults, clock);
    custom.upsert(Palette::folderControl(), "マイツール");
    ToolboxResolver resolver(custom, a.apps);

    // A scene id resolves only while its name is in the list passed along: "B" is found in {A, B},
    // "C" is not.
    auto scene = resolver.builtInControl("obsScene:B", {"A", "B"});
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->action->obs->target, "B");
    EXPECT_FALSE(resolver.builtInControl("obsScene:C", {"A", "B"}));
    EXPECT_NE(resolver.builtInControl("volUp", {})->id, resolver.builtInControl("volUp", {})->id);

    auto tool = resolver.customControl("custom:" + custom.tools()[0].id);
    ASSERT_TRUE(tool);
    // The resolved control is a copy with a new id, so placing one tool twice does not put two
    // controls with the same id on a pad.
    EXPECT_NE(tool->id, custom.tools()[0].control.id);
    EXPECT_FALSE(resolver.customControl("custom:nope"));

    EXPECT_EQ(resolver.appControl(QUrl::fromLocalFile("/data/applications/noicon.desktop"))->title, "No Icon");
    EXPECT_FALSE(resolver.appControl(QUrl::fromLocalFile("/data/applications/none.desktop")));
}
