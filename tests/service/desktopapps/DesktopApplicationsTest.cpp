#include "platform/linux/DesktopApplications.h"

#include "toolbox/Palette.h"
#include "toolbox/ToolEntry.h"
#include "gui/common/DarkAppearance.h"
#include "gui/toolbox/PaletteView.h"
#include "support/PaletteFixture.h"
#include "support/Screenshot.h"

#include <QTreeView>
#include <QVBoxLayout>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace corvane;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray png(int w, int h, QColor color)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

QByteArray entry(const QString& body)
{
    return ("[Desktop Entry]\nType=Application\nExec=true\n" + body).toUtf8();
}

// Application buttons made over the real desktop entries and icon theme (a GUI application object
// draws the icons). A user data folder and a system data folder with desktop entries and icons, set as the XDG
// folders for the life of the fixture.
class DesktopApplicationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        home = dir.path() + "/home";
        system = dir.path() + "/system";
        savedHome = qgetenv("XDG_DATA_HOME");
        savedDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_HOME", home.toUtf8());
        qputenv("XDG_DATA_DIRS", system.toUtf8());

        const QString apps = home + "/applications/";
        writeFile(apps + "org.example.Editor.desktop",
            entry("Name=Editor\nName[ja]=エディター\nName[de]=Bearbeiter\nIcon=org.example.editor\n"));
        writeFile(apps + "sub/name.desktop", entry("Name= Spaced name.app \nIcon=" + dir.path() + "/abs/icon.png\n"));
        writeFile(apps + "hidden.desktop", entry("Name=Hidden\nHidden=true\n"));
        writeFile(apps + "link.desktop", "[Desktop Entry]\nType=Link\nName=Link\nURL=https://example.com\n");
        writeFile(apps + "X.DESKTOP", entry("Name=Upper\n"));
        QDir().mkpath(apps + "folder.desktop");
        writeFile(apps + "broken.desktop", entry("Name=Broken\nIcon=" + dir.path() + "/abs/broken.png\n"));
        writeFile(apps + "big.desktop", entry("Name=Big\nIcon=" + dir.path() + "/abs/big.png\n"));
        writeFile(apps + "pixmap.desktop", entry("Name=Pixmap\nIcon=old-style.png\n"));
        writeFile(apps + "unknown-icon.desktop", entry("Name=Unknown\nIcon=no-such-icon\n"));
        writeFile(dir.path() + "/elsewhere/loose.desktop", entry("Name=Loose\n"));
        QByteArray huge = QByteArray(int(DesktopApplications::kMaxEntryBytes), '#');
        writeFile(apps + "huge.desktop", entry("Name=Huge\n") + "\n" + huge);

        writeFile(home + "/icons/hicolor/index.theme",
            "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Threshold\n");
        writeFile(home + "/icons/hicolor/48x48/apps/org.example.editor.png", png(48, 48, Qt::green));
        writeFile(system + "/pixmaps/old-style.png", png(32, 32, Qt::yellow));
        writeFile(dir.path() + "/abs/icon.png", png(300, 150, Qt::blue));
        writeFile(dir.path() + "/abs/broken.png", "\x89PNG\r\n\x1a\n not really");
        // A picture that decodes, but a file past the size limit.
        writeFile(dir.path() + "/abs/big.png",
            png(16, 16, Qt::red) + QByteArray(int(DesktopApplications::kMaxIconFileBytes), '\0'));
    }

    void TearDown() override
    {
        qputenv("XDG_DATA_HOME", savedHome);
        qputenv("XDG_DATA_DIRS", savedDirs);
    }

    std::optional<PadConfig::Control> control(const QString& path) const
    {
        return Palette::openAppControl(QUrl::fromLocalFile(path), apps);
    }

    QTemporaryDir dir;
    QString home, system;
    QByteArray savedHome, savedDirs;
    DesktopApplications apps{{"ja"}};
};

QImage decode(const std::vector<std::uint8_t>& bytes)
{
    QImage image;
    image.loadFromData(bytes.data(), int(bytes.size()), "PNG");
    return image;
}

} // namespace

TEST_F(DesktopApplicationsTest, AnEntryGivesItsIdJapaneseNameAndThemeIcon)
{
    auto info = apps.applicationAt((home + "/applications/org.example.Editor.desktop").toStdString());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->id, "org.example.Editor");
    EXPECT_EQ(info->name, "エディター");
    EXPECT_EQ(info->icon, "org.example.editor");

    auto c = control(home + "/applications/org.example.Editor.desktop");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->title, "エディター");
    EXPECT_EQ(c->icon->value, "org.example.Editor");
    EXPECT_EQ(c->action->app->bundleId, "org.example.Editor");
    EXPECT_EQ(c->action->app->name, "エディター");
    ASSERT_TRUE(c->icon->image);
    const QImage icon = decode(*c->icon->image);
    EXPECT_EQ(icon.size(), QSize(128, 128));
    EXPECT_EQ(icon.pixelColor(64, 64), QColor(Qt::green));
}

TEST_F(DesktopApplicationsTest, SubfolderEntriesGetThePrefixedIdAndAbsoluteIcons)
{
    auto c = control(home + "/applications/sub/name.desktop");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->icon->value, "sub-name");
    EXPECT_EQ(c->title, "Spaced name.app "); // as written, after the blanks the format drops
    ASSERT_TRUE(c->icon->image);
    const QImage icon = decode(*c->icon->image);
    ASSERT_EQ(icon.size(), QSize(128, 128));
    EXPECT_EQ(icon.pixelColor(64, 64), QColor(Qt::blue));
    EXPECT_EQ(icon.pixelColor(64, 5).alpha(), 0); // a 2:1 picture leaves the top clear

    // Outside every applications folder: the file name.
    auto loose = apps.applicationAt((dir.path() + "/elsewhere/loose.desktop").toStdString());
    ASSERT_TRUE(loose);
    EXPECT_EQ(loose->id, "loose");
}

TEST_F(DesktopApplicationsTest, OnlyVisibleApplicationEntriesGiveAControl)
{
    for (const char* name : {"X.DESKTOP", "folder.desktop", "hidden.desktop", "link.desktop", "missing.desktop",
             "huge.desktop"})
        EXPECT_FALSE(control(home + "/applications/" + name)) << name;
}

TEST_F(DesktopApplicationsTest, IconsThatCannotBeReadLeaveTheImageOut)
{
    for (const char* name : {"broken.desktop", "big.desktop", "unknown-icon.desktop"}) {
        auto c = control(home + "/applications/" + name);
        ASSERT_TRUE(c) << name;
        EXPECT_FALSE(c->icon->image) << name;
    }
    // An old-style name with its extension is found among the pixmaps.
    auto pixmap = control(home + "/applications/pixmap.desktop");
    ASSERT_TRUE(pixmap && pixmap->icon->image);
    EXPECT_EQ(decode(*pixmap->icon->image).pixelColor(64, 64), QColor(Qt::yellow));
}

TEST_F(DesktopApplicationsTest, InstalledListsEveryVisibleApplication)
{
    std::vector<std::string> ids;
    for (const auto& app : apps.installed())
        ids.push_back(app.id);
    EXPECT_NE(std::find(ids.begin(), ids.end(), "org.example.Editor"), ids.end());
    EXPECT_NE(std::find(ids.begin(), ids.end(), "sub-name"), ids.end());
    EXPECT_EQ(std::find(ids.begin(), ids.end(), "hidden"), ids.end());
    EXPECT_EQ(std::find(ids.begin(), ids.end(), "link"), ids.end());
}

// The toolbox's list over a user folder and a system folder of their own.
TEST(InstalledApps, ListsWhatMenusShowOnceEachSortedByName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString user = dir.path() + "/user/applications/", system = dir.path() + "/system/applications/";
    const QByteArray savedHome = qgetenv("XDG_DATA_HOME"), savedDirs = qgetenv("XDG_DATA_DIRS"),
                     savedDesktop = qgetenv("XDG_CURRENT_DESKTOP"), savedPath = qgetenv("PATH");
    qputenv("XDG_DATA_HOME", (dir.path() + "/user").toUtf8());
    qputenv("XDG_DATA_DIRS", (dir.path() + "/system").toUtf8());
    qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    const QString bin = dir.path() + "/bin";
    qputenv("PATH", (bin + ":" + savedPath).toUtf8());
    writeFile(bin + "/present-tool", "#!/bin/sh\n");
    QFile(bin + "/present-tool").setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    writeFile(bin + "/plain-file", "not a program\n");

    writeFile(user + "my-editor.desktop", entry("Name=Editor\nName[ja]=エディター\nIcon=ed\n"));
    writeFile(system + "editor.desktop", entry("Name=Editor\nName[ja]=エディター\n")); // same name: the user's wins
    writeFile(system + "app10.desktop", entry("Name=app 10\n"));
    writeFile(system + "vendor/app2.desktop", entry("Name=App 2\n")); // id "vendor-app2"
    writeFile(system + "nodisplay.desktop", entry("Name=Helper\nNoDisplay=true\n"));
    writeFile(system + "hidden.desktop", entry("Name=Gone\nHidden=true\n"));
    writeFile(system + "link.desktop", "[Desktop Entry]\nType=Link\nName=Web\nURL=https://example.com\n");
    writeFile(system + "dir.directory", "[Desktop Entry]\nType=Directory\nName=Folder\n");
    // The user's NoDisplay copy takes the system's entry of that id off the list.
    writeFile(system + "masked.desktop", entry("Name=Masked\n"));
    writeFile(user + "masked.desktop", entry("Name=Masked\nNoDisplay=true\n"));
    // What the desktop's own menu leaves out.
    writeFile(system + "gnome.desktop", entry("Name=Gnome Only\nOnlyShowIn=GNOME;\n"));
    writeFile(system + "kde.desktop", entry("Name=KDE Only\nOnlyShowIn=KDE;\n"));
    writeFile(system + "not-ubuntu.desktop", entry("Name=Not Here\nNotShowIn=ubuntu;\n"));
    writeFile(system + "tool.desktop", entry("Name=Tool\nTryExec=present-tool\n"));
    writeFile(system + "missing-tool.desktop", entry("Name=Missing\nTryExec=no-such-tool-here\n"));
    writeFile(system + "absolute-tool.desktop", entry("Name=Absolute\nTryExec=" + bin + "/present-tool\n"));
    writeFile(system + "not-a-program.desktop", entry("Name=Not a program\nTryExec=" + bin + "/plain-file\n"));
    writeFile(system + "nameless.desktop", entry("Icon=blank\n"));
    writeFile(system + "SHOUT.DESKTOP", entry("Name=Shout\n"));

    const DesktopApplications apps{{"ja"}};
    const auto list = Palette::installedApps(apps);
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    const auto kdeList = Palette::installedApps(apps);
    qputenv("XDG_DATA_HOME", savedHome);
    qputenv("XDG_DATA_DIRS", savedDirs);
    qputenv("XDG_CURRENT_DESKTOP", savedDesktop);
    qputenv("PATH", savedPath);

    std::vector<std::string> names;
    for (const auto& app : list)
        names.push_back(app.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Absolute", "App 2", "app 10", "Gnome Only", "Tool", "エディター"}));
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[1].id, "vendor-app2");
    EXPECT_EQ(list[5].url, QUrl::fromLocalFile(user + "my-editor.desktop"));
    EXPECT_EQ(list[5].icon, "ed");

    names.clear();
    for (const auto& app : kdeList)
        names.push_back(app.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Absolute", "App 2", "app 10", "KDE Only", "Not Here", "Tool", "エディター"}));
}

// The toolbox's application rows and a catalogue's header with icons from an icon theme of their
// own, as a person sees them.
TEST(InstalledApps, RowsShowIconsFromTheIconTheme)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.path() + "/data";
    const QByteArray savedHome = qgetenv("XDG_DATA_HOME"), savedDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_HOME", data.toUtf8());
    qputenv("XDG_DATA_DIRS", (dir.path() + "/none").toUtf8());
    writeFile(data + "/icons/hicolor/index.theme",
        "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Threshold\n");
    struct App {
        const char* id;
        const char* name;
        QColor color;
    } apps[] = {{"firefox-esr", "Firefox ESR", QColor(0xE6, 0x60, 0x00)}, {"gimp", "GNU 画像編集プログラム", QColor(0x6E, 0x5D, 0x4A)},
        {"org.gnome.Calculator", "電卓", QColor(0x35, 0x84, 0xE4)}, {"org.gnome.Terminal", "端末", QColor(0x24, 0x24, 0x24)}};
    for (const auto& app : apps) {
        writeFile(data + "/applications/" + app.id + ".desktop",
            entry(QStringLiteral("Name=%1\nIcon=%2\n").arg(QString::fromUtf8(app.name), QString::fromLatin1(app.id))));
        writeFile(data + "/icons/hicolor/48x48/apps/" + app.id + ".png", png(48, 48, app.color));
    }
    writeFile(data + "/applications/plain.desktop", entry("Name=アイコンのないアプリ\n"));

    {
        test::PaletteFixture f; // only its model and store: the applications are the real ones
        const DesktopApplications real{{"ja"}};
        QWidget window;
        applyDarkAppearance(window);
        fillBackground(window, sidebarColor());
        auto* box = new QVBoxLayout(&window);
        box->setContentsMargins(0, 0, 0, 0);
        auto* view = new PaletteView(*f.page.model, f.custom, real, ShortcutCatalog::shared(), ActionEditorServices{});
        box->addWidget(view);
        window.resize(280, 520);
        window.show();
        ASSERT_EQ(view->apps().size(), 5u);
        EXPECT_FALSE(view->appIcon("gimp").isNull());
        EXPECT_EQ(view->appIcon("gimp").toImage().pixelColor(20, 20), QColor(0x6E, 0x5D, 0x4A));
        view->activate(view->groupIndex("ツールボックス"));
        view->activate(view->groupIndex("PC の基本"));
        view->activate(view->groupIndex(PaletteRules::kAppsTitle));
        view->list()->scrollTo(view->groupIndex(PaletteRules::kAppsTitle), QAbstractItemView::PositionAtTop);
        test::saveScreenshot(window, QStringLiteral("palette-applications-icon-theme"));
    }
    qputenv("XDG_DATA_HOME", savedHome);
    qputenv("XDG_DATA_DIRS", savedDirs);
}
