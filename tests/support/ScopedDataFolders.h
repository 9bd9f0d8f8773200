#pragma once

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>

namespace corvane::test {

// Points XDG_DATA_HOME and XDG_DATA_DIRS at a test's own folders for the life of the object, and
// links the system's MIME database into the last of the folders, as every desktop has one. Qt's
// file dialog needs it: without file types, a folder's entries become rows only on a later
// re-sort, and a folder listed after that sort stays empty.
class ScopedDataFolders {
public:
    ScopedDataFolders(const QString& home, const QStringList& folders)
        : savedHome_(qgetenv("XDG_DATA_HOME")), savedFolders_(qgetenv("XDG_DATA_DIRS")),
          hadHome_(qEnvironmentVariableIsSet("XDG_DATA_HOME")), hadFolders_(qEnvironmentVariableIsSet("XDG_DATA_DIRS"))
    {
        const QString mime = QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("mime"),
                                                    QStandardPaths::LocateDirectory);
        if (mime.isEmpty()) {
            ADD_FAILURE() << "this machine has no MIME database (package shared-mime-info)";
        } else if (!folders.isEmpty() && !QDir(folders.last() + QStringLiteral("/mime")).exists()) {
            EXPECT_TRUE(QDir().mkpath(folders.last()) && QFile::link(mime, folders.last() + QStringLiteral("/mime")));
        }
        qputenv("XDG_DATA_HOME", home.toUtf8());
        qputenv("XDG_DATA_DIRS", folders.join(QLatin1Char(':')).toUtf8());
    }
    ~ScopedDataFolders()
    {
        restore("XDG_DATA_HOME", hadHome_, savedHome_);
        restore("XDG_DATA_DIRS", hadFolders_, savedFolders_);
    }
    ScopedDataFolders(const ScopedDataFolders&) = delete;
    ScopedDataFolders& operator=(const ScopedDataFolders&) = delete;

private:
    static void restore(const char* name, bool had, const QByteArray& value)
    {
        if (had)
            qputenv(name, value);
        else
            qunsetenv(name);
    }

    QByteArray savedHome_, savedFolders_;
    bool hadHome_, hadFolders_;
};

} // namespace corvane::test
