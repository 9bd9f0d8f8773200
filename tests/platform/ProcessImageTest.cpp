#include "platform/linux/ProcessImage.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvane;

TEST(ProcessImage, NamesTheProgramAndArgumentsAlsoAfterTheProgramWasReplaced)
{
    QTemporaryDir dir;
    const QString program = dir.filePath("dozer");
    ASSERT_TRUE(QFile::copy(QFileInfo("/bin/sleep").canonicalFilePath(), program));
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
    QProcess process;
    process.start(program, {"30"});
    ASSERT_TRUE(process.waitForStarted());
    const auto pid = static_cast<pid_t>(process.processId());
    const std::string real = QFileInfo(program).canonicalFilePath().toStdString(); // as the kernel names it

    ProcessImage image = processImage(pid);
    EXPECT_EQ(image.exe, real);
    EXPECT_EQ(image.args, (std::vector<std::string>{program.toStdString(), "30"}));

    // An update removes the file under the running program.
    ASSERT_TRUE(QFile::remove(program));
    EXPECT_EQ(processImage(pid).exe, real);

    process.kill();
    process.waitForFinished();
    image = processImage(pid);
    EXPECT_TRUE(image.exe.empty());
    EXPECT_TRUE(image.args.empty());
}
