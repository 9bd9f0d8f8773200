#include "platform/linux/LinuxLocalFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace corvane;

namespace {

// A folder of real files.
struct Files {
    QTemporaryDir dir;

    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }

    void write(const char* name, const QByteArray& content, bool executable = false)
    {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        ::chmod(f.fileName().toLocal8Bit().constData(), executable ? 0755 : 0644);
    }
    void link(const char* name, const char* target) { ASSERT_EQ(::symlink(path(target).c_str(), path(name).c_str()), 0); }
};

} // namespace

TEST(LinuxLocalFiles, FilesAreToldApartByModeAndFirstBytesThroughLinks)
{
    Files f;
    ASSERT_TRUE(f.dir.isValid());
    f.write("notes.txt", "hello\n");
    f.write("run.desktop", "[Desktop Entry]\nExec=true\n");
    f.write("readme", "# comment\n\n[Desktop Entry]\nType=Application\n");
    f.write("bom", "\xEF\xBB\xBF[Desktop Entry]\n");
    f.write("later", "[Other]\n[Desktop Entry]\n");
    f.write("tool", "plain text but executable\n", true);
    f.write("script", "#!/bin/sh\necho hi\n");
    ASSERT_TRUE(QFile::copy("/bin/true", f.dir.filePath("prog")));
    ::chmod(f.path("prog").c_str(), 0644);
    ASSERT_TRUE(QDir(f.dir.path()).mkdir("folder"));
    f.link("doc", "notes.txt");
    f.link("innocent.txt", "script");
    f.link("dangling.txt", "missing.txt");
    ASSERT_EQ(::mkfifo(f.path("pipe").c_str(), 0644), 0);

    const LinuxLocalFiles files;
    struct Case {
        const char* name;
        FileKind kind;
        const char* resolved; // "" when missing
    };
    const Case cases[] = {
        {"notes.txt", FileKind::document, "notes.txt"},
        {"run.desktop", FileKind::runnable, "run.desktop"},
        {"readme", FileKind::runnable, "readme"},
        {"bom", FileKind::runnable, "bom"},
        {"later", FileKind::document, "later"},
        {"tool", FileKind::runnable, "tool"},
        {"script", FileKind::runnable, "script"},
        {"prog", FileKind::runnable, "prog"},
        {"folder", FileKind::folder, "folder"},
        {"doc", FileKind::document, "notes.txt"},
        {"innocent.txt", FileKind::runnable, "script"},
        {"dangling.txt", FileKind::missing, ""},
        {"missing.txt", FileKind::missing, ""},
        {"pipe", FileKind::special, "pipe"},
    };
    const std::string real = QDir(f.dir.path()).canonicalPath().toStdString() + "/";
    for (const auto& c : cases) {
        const FileFacts facts = files.inspect(f.path(c.name));
        EXPECT_EQ(facts.kind, c.kind) << c.name;
        EXPECT_EQ(facts.resolved, *c.resolved ? real + c.resolved : std::string()) << c.name;
    }
}
