#include "platform/linux/DesktopApplications.h"

#include "toolbox/Palette.h"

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
