#include "gui/common/Chooser.h"
#include "support/FakeApplications.h"
#include "support/MemoryUserDefaults.h"
#include "support/ScopedDataFolders.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace corvane {
namespace {

// Runs `act` on the file dialog once it is up and has the focus (it runs modally inside the call
// under test).
void whenDialogOpens(std::function<void(QFileDialog&)> act)
{
    QTimer::singleShot(10, [act = std::move(act)]() mutable {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isActiveWindow()) {
            whenDialogOpens(std::move(act));
            return;
        }
        act(*dialog);
        // A dialog that did not close (it entered a folder instead) fails the test, not hangs it.
        QTimer::singleShot(10'000, dialog, [dialog] { dialog->reject(); });
    });
}

// As a person picks: the dialog shows the folder, the entry is clicked in its list once the list
// shows it, then "開く". Each step waits for what the person would see.
void pick(QFileDialog& dialog, const QString& path)
{
    dialog.setDirectory(QFileInfo(path).absolutePath());
    QAbstractItemView* list = nullptr;
    QPoint spot; // inside the entry's row, where the list shows it
    // Read from the rows the list shows, as a person reads them (asking the model for the path
    // would make it list the entry on the spot).
    const bool shown = QTest::qWaitFor([&] {
        for (auto* view : dialog.findChildren<QAbstractItemView*>()) {
            if (!view->isVisible() || qobject_cast<QFileSystemModel*>(view->model()) == nullptr)
                continue;
            const QModelIndex folder = view->rootIndex();
            for (int row = 0; row < view->model()->rowCount(folder); ++row) {
                const QModelIndex at = view->model()->index(row, 0, folder);
                const QRect seen = view->visualRect(at).intersected(view->viewport()->rect());
                if (at.data(QFileSystemModel::FilePathRole).toString() == path && !seen.isEmpty()) {
                    list = view;
                    spot = seen.center();
                    return true;
                }
            }
        }
        return false;
    }, 30'000);
    if (!shown) {
        QStringList seen;
        for (auto* view : dialog.findChildren<QAbstractItemView*>()) {
            if (!view->isVisible() || qobject_cast<QFileSystemModel*>(view->model()) == nullptr)
                continue;
            const QModelIndex folder = view->rootIndex();
            seen << view->objectName() + QStringLiteral(" in ") + folder.data(QFileSystemModel::FilePathRole).toString();
            for (int row = 0; row < view->model()->rowCount(folder); ++row)
                seen << view->model()->index(row, 0, folder).data(QFileSystemModel::FilePathRole).toString();
        }
        FAIL() << "the dialog never listed " << path.toStdString() << "; it showed: " << seen.join(", ").toStdString();
    }
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, spot);
    QPushButton* open = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
    ASSERT_NE(open, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.selectedFiles() == QStringList{path} && open->isEnabled(); }))
        << dialog.selectedFiles().join(',').toStdString();
    QTest::mouseClick(open, Qt::LeftButton);
}

void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// The real dialogs, driven as a user would: select, then "開く".
class FileDialogChooserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The dialogs keep their folder, history and column widths in Qt's user settings; each
        // test starts from none, and no test run changes the user's own.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path(QStringLiteral("settings")));
    }
    void TearDown() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    FileDialogChooser chooser;
};

TEST_F(FileDialogChooserTest, TheFilePanelTakesAFileOrAFolder)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("写真 #1")));
    touch(path(QStringLiteral("a b.txt")));

    whenDialogOpens([this](QFileDialog& d) { pick(d, path(QStringLiteral("写真 #1"))); });
    std::optional<QUrl> folder = chooser.chooseFile(nullptr);
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, QUrl::fromLocalFile(path(QStringLiteral("写真 #1")) + QLatin1Char('/')));
    EXPECT_TRUE(folder->toString(QUrl::FullyEncoded).endsWith(QStringLiteral("/%E5%86%99%E7%9C%9F%20%231/")));

    whenDialogOpens([this](QFileDialog& d) { pick(d, path(QStringLiteral("a b.txt"))); });
    EXPECT_EQ(chooser.chooseFile(nullptr), QUrl::fromLocalFile(path(QStringLiteral("a b.txt"))));

    whenDialogOpens([](QFileDialog& d) { d.reject(); });
    EXPECT_FALSE(chooser.chooseFile(nullptr));
}

TEST_F(FileDialogChooserTest, TheApplicationPanelOpensOnTheFirstApplicationsFolder)
{
    const QString share = path(QStringLiteral("share"));
    const QString apps = share + QStringLiteral("/applications");
    ASSERT_TRUE(QDir().mkpath(apps));
    touch(apps + QStringLiteral("/org.example.Editor.desktop"));
    touch(apps + QStringLiteral("/readme.txt"));
    // The user's folder comes first, but only when it exists.
    const test::ScopedDataFolders folders(path(QStringLiteral("home")), {path(QStringLiteral("missing")), share});
    EXPECT_EQ(FileDialogChooser::applicationsFolder(), apps);

    QString shownDir;
    QStringList filters;
    whenDialogOpens([&](QFileDialog& d) {
        shownDir = d.directory().absolutePath();
        filters = d.nameFilters();
        pick(d, apps + QStringLiteral("/org.example.Editor.desktop"));
    });
    EXPECT_EQ(chooser.chooseApp(nullptr), QUrl::fromLocalFile(apps + QStringLiteral("/org.example.Editor.desktop")));
    EXPECT_EQ(shownDir, apps);
    EXPECT_EQ(filters, QStringList{QStringLiteral("*.desktop")});

    whenDialogOpens([](QFileDialog& d) { d.reject(); });
    EXPECT_FALSE(chooser.chooseApp(nullptr));
}

// The user's own entries come first, each shown by its application's name as a person looks for
// it; the choice is still the entry's file.
TEST_F(FileDialogChooserTest, TheApplicationPanelShowsTheUsersApplicationsByName)
{
    const QString user = path(QStringLiteral("home/applications")), system = path(QStringLiteral("share/applications"));
    ASSERT_TRUE(QDir().mkpath(user));
    ASSERT_TRUE(QDir().mkpath(system));
    for (const char* name : {"a-viewer.desktop", "b-editor.desktop", "c-link.desktop", "notes.txt"})
        touch(user + QLatin1Char('/') + QLatin1String(name));
    touch(system + QStringLiteral("/other.desktop"));
    const test::ScopedDataFolders folders(path(QStringLiteral("home")), {path(QStringLiteral("share"))});
    EXPECT_EQ(FileDialogChooser::applicationsFolders(), (QStringList{user, system}));

    test::FakeApplications apps; // c-link.desktop is no application: it keeps its file name
    apps.add((user + QStringLiteral("/a-viewer.desktop")).toStdString(), {"a-viewer", "画像ビューア", "", ""});
    apps.add((user + QStringLiteral("/b-editor.desktop")).toStdString(), {"b-editor", "Editor", "", ""});
    FileDialogChooser named(apps);

    QString shownDir;
    QStringList shown, places;
    whenDialogOpens([&](QFileDialog& d) {
        shownDir = d.directory().absolutePath();
        for (const QUrl& url : d.sidebarUrls())
            places << url.toLocalFile();
        auto* list = d.findChild<QAbstractItemView*>(QStringLiteral("listView"));
        ASSERT_NE(list, nullptr);
        QAbstractItemModel& rows = *list->model();
        ASSERT_TRUE(QTest::qWaitFor([&] { return rows.rowCount(list->rootIndex()) == 3; }, 5000));
        QModelIndex editor;
        for (int row = 0; row < rows.rowCount(list->rootIndex()); ++row) {
            const QModelIndex index = rows.index(row, 0, list->rootIndex());
            shown << index.data().toString();
            if (index.data().toString() == QStringLiteral("Editor"))
                editor = index;
        }
        ASSERT_TRUE(editor.isValid());
        list->scrollTo(editor);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(editor).center());
        QMetaObject::invokeMethod(&d, "accept"); // the "開く" button
    });
    EXPECT_EQ(named.chooseApp(nullptr), QUrl::fromLocalFile(user + QStringLiteral("/b-editor.desktop")));
    EXPECT_EQ(shownDir, user);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("c-link.desktop"), QStringLiteral("Editor"), QStringLiteral("画像ビューア")}));
    EXPECT_EQ(places, (QStringList{user, system}));
}

// Each panel (application, picture, file) reopens where it was last used, kept in the program's own
// settings, also for a new chooser as after a restart; none opens where another one was used,
// whatever Qt's shared dialog settings remember, and none takes over another's sidebar.
TEST_F(FileDialogChooserTest, EachPanelReopensOnItsOwnLastFolder)
{
    const QString apps = path(QStringLiteral("share/applications")), pictures = path(QStringLiteral("写真")),
                  documents = path(QStringLiteral("docs")), home = QDir::homePath();
    for (const QString& folder : {apps, pictures, documents})
        ASSERT_TRUE(QDir().mkpath(folder));
    touch(apps + QStringLiteral("/org.example.Editor.desktop"));
    touch(pictures + QStringLiteral("/face.png"));
    touch(documents + QStringLiteral("/notes.txt"));
    const test::ScopedDataFolders folders(path(QStringLiteral("home")), {path(QStringLiteral("share"))});
    test::MemoryUserDefaults defaults;

    struct Seen {
        QString folder;
        QStringList places;
    };
    // Opens a panel, notes where it opened, and picks `file` (or cancels without one).
    auto open = [](const std::function<void()>& choose, const QString& file) {
        Seen seen;
        whenDialogOpens([&seen, file](QFileDialog& d) {
            seen.folder = d.directory().absolutePath();
            for (const QUrl& url : d.sidebarUrls())
                seen.places << url.toLocalFile();
            if (file.isEmpty())
                d.reject();
            else
                pick(d, file);
        });
        choose();
        return seen;
    };

    {
        FileDialogChooser chooser(defaults);
        EXPECT_EQ(open([&] { EXPECT_TRUE(chooser.chooseApp(nullptr)); }, apps + QStringLiteral("/org.example.Editor.desktop")).folder,
            apps);
        // After an application pick, the picture and file panels do not open among the applications.
        const Seen picture = open([&] { EXPECT_TRUE(chooser.choosePicture(nullptr)); }, pictures + QStringLiteral("/face.png"));
        EXPECT_NE(picture.folder, apps);
        EXPECT_FALSE(picture.places.contains(apps)) << picture.places.join(',').toStdString();
        const Seen file = open([&] { EXPECT_TRUE(chooser.chooseFile(nullptr)); }, documents + QStringLiteral("/notes.txt"));
        EXPECT_EQ(file.folder, home);
        EXPECT_FALSE(file.places.contains(apps)) << file.places.join(',').toStdString();
        EXPECT_FALSE(file.places.contains(pictures));

        // Each one again: where it was last used.
        EXPECT_EQ(open([&] { chooser.chooseApp(nullptr); }, {}).folder, apps);
        EXPECT_EQ(open([&] { chooser.choosePicture(nullptr); }, {}).folder, pictures);
        EXPECT_EQ(open([&] { chooser.chooseFile(nullptr); }, {}).folder, documents);
    }
    EXPECT_EQ(defaults.stringValue(FileDialogChooser::kAppFolderKey), apps.toStdString());
    EXPECT_EQ(defaults.stringValue(FileDialogChooser::kPictureFolderKey), pictures.toStdString());
    EXPECT_EQ(defaults.stringValue(FileDialogChooser::kFileFolderKey), documents.toStdString());

    // After a restart the same; a folder that is gone gives way to the panel's usual one.
    ASSERT_TRUE(QDir(documents).removeRecursively());
    FileDialogChooser restarted(defaults);
    EXPECT_EQ(open([&] { restarted.choosePicture(nullptr); }, {}).folder, pictures);
    EXPECT_EQ(open([&] { restarted.chooseFile(nullptr); }, {}).folder, home);
    // A cancelled panel changes nothing.
    EXPECT_EQ(defaults.stringValue(FileDialogChooser::kFileFolderKey), documents.toStdString());
}

} // namespace
} // namespace corvane
