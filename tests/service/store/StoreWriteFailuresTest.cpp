// The settings window's saves on file systems that refuse them for real: the failure line names
// the system's cause once per streak, and the save that succeeds again says so once.
#include "editor/SettingsModel.h"
#include "support/FakeToolboxItems.h"
#include "support/ReceiverHarness.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace corvane {
namespace {

using namespace std::chrono_literals;

// The lines about the configuration file's writes, without the time.
std::vector<std::string> writeLines(const test::ReceiverHarness& h)
{
    std::vector<std::string> out;
    for (const auto& line : h.logLines())
        if (line.find("保存できませんでした") != std::string::npos || line.starts_with("設定ファイルにまた書き込めました"))
            out.push_back(line);
    return out;
}

struct StoreWriteFailures : ::testing::Test {
    // The harness's configuration folder is the one the fixture mounted under `mount`.
    void startOn(const char* variable)
    {
        const char* mount = std::getenv(variable);
        ASSERT_NE(mount, nullptr) << variable << " is set by tests/fixtures/with-small-mounts.sh";
        folder = std::string(mount) + "/CorvaneReceiver";
        const std::filesystem::path config = std::filesystem::path(h.configFile()).parent_path();
        std::filesystem::create_directories(config.parent_path());
        std::filesystem::create_symlink(folder, config);
        receiver = &h.start();
        ASSERT_EQ(receiver->config().revision, 3);
        model = std::make_unique<SettingsModel>(*receiver, h.time, toolbox);
    }

    // An edit saved, then retried three times.
    void editAndRetry()
    {
        model->renameProfile("P", "Edited");
        h.time.advance(SettingsModel::kSaveDelay);
        for (auto wait : {1s, 2s, 4s})
            h.time.advance(wait);
        EXPECT_TRUE(model->saveFailing());
        EXPECT_EQ(receiver->config().revision, 3);
    }

    test::ReceiverHarness h;
    test::FakeToolboxItems toolbox;
    Receiver* receiver = nullptr;
    std::unique_ptr<SettingsModel> model;
    std::string folder;
};

TEST_F(StoreWriteFailures, AReadOnlyFileSystemIsNamedOnce)
{
    startOn("CORVANE_READ_ONLY_DIR");
    editAndRetry();
    const std::string why = std::generic_category().message(EROFS);
    EXPECT_EQ(writeLines(h), (std::vector<std::string>{
        "設定画面の内容を保存できませんでした（設定フォルダに書き込めません: " + h.configFile().substr(0, h.configFile().rfind('/'))
            + ": " + why + "）"}));
}

TEST_F(StoreWriteFailures, AFullDiskIsNamedOnceAndTheNextSaveSaysItIsOver)
{
    startOn("CORVANE_FULL_DIR");
    const std::string mount = std::getenv("CORVANE_FULL_DIR");
    editAndRetry();
    const std::string why = std::generic_category().message(ENOSPC);
    auto lines = writeLines(h);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "設定画面の内容を保存できませんでした（設定フォルダに書き込めません: "
                            + h.configFile().substr(0, h.configFile().rfind('/')) + ": " + why + "）");

    // Room is made: the next retry stores the edit and says so once.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(mount + "/filler")));
    h.time.advance(8s);
    EXPECT_FALSE(model->saveFailing());
    EXPECT_EQ(receiver->config().revision, 4);
    model->renameProfile("P", "Again");
    h.time.advance(SettingsModel::kSaveDelay);
    lines = writeLines(h);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "設定ファイルにまた書き込めました: " + h.configFile());
}

} // namespace
} // namespace corvane
