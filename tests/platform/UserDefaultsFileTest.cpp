#include "platform/linux/FileUserDefaults.h"
#include "platform/linux/SystemServices.h"

#include "model/AtomicFile.h"
#include "support/TempAppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

using Bytes = UserDefaults::Bytes;

void writeText(const std::string& path, const std::string& text)
{
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.data(), static_cast<qint64>(text.size()));
}

Json readJson(const std::string& path)
{
    auto value = json::parse(readWholeFile(path).value_or(""));
    return value.value_or(Json());
}

class UserDefaultsFileTest : public ::testing::Test {
protected:
    std::string file() const { return paths.defaultsFolder() + "/jp.brenmoor.corvane.receiver.json"; }
    std::unique_ptr<UserDefaults> open() { return openUserDefaults(paths, "jp.brenmoor.corvane.receiver"); }

    test::TempAppPaths paths;
};

TEST_F(UserDefaultsFileTest, TypesStayApartAcrossRestarts)
{
    {
        auto defaults = open();
        EXPECT_TRUE(defaults->set("flag", true));
        EXPECT_TRUE(defaults->set("number", std::int64_t(1)));
        EXPECT_TRUE(defaults->set("big", std::int64_t(-9007199254740993)));
        EXPECT_TRUE(defaults->set("text", std::string("1")));
        EXPECT_TRUE(defaults->set("data", Bytes{0x00, 0xFF, 0x10}));
        EXPECT_TRUE(defaults->set("empty", Bytes{}));
    }
    auto defaults = open();
    EXPECT_EQ(defaults->keys(), (std::vector<std::string>{"big", "data", "empty", "flag", "number", "text"}));
    EXPECT_EQ(defaults->boolValue("flag"), true);
    EXPECT_EQ(defaults->intValue("number"), 1);
    EXPECT_EQ(defaults->intValue("big"), -9007199254740993);
    EXPECT_EQ(defaults->stringValue("text"), "1");
    EXPECT_EQ(defaults->bytesValue("data"), (Bytes{0x00, 0xFF, 0x10}));
    EXPECT_EQ(defaults->bytesValue("empty"), Bytes{});
    // Read as another type, a value is absent.
    EXPECT_FALSE(defaults->boolValue("number"));
    EXPECT_FALSE(defaults->intValue("flag"));
    EXPECT_FALSE(defaults->intValue("text"));
    EXPECT_FALSE(defaults->stringValue("data"));
    EXPECT_FALSE(defaults->bytesValue("text"));
    EXPECT_FALSE(defaults->contains("missing"));

    EXPECT_TRUE(defaults->remove("flag"));
    EXPECT_TRUE(defaults->remove("never there"));
    EXPECT_FALSE(open()->contains("flag"));

    // Private to the user: pairing hashes live here.
    auto permissions = QFileInfo(QString::fromStdString(file())).permissions();
    EXPECT_TRUE(permissions.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_FALSE(permissions & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                                | QFileDevice::WriteOther));
}

TEST_F(UserDefaultsFileTest, EntriesOfOtherFormsAreKept)
{
    writeText(file(), R"({"port": 4455.0, "ratio": 2.5, "list": [1, 2], "nothing": null,
                          "odd": {"data": "***"}, "huge": 18446744073709551615, "ok": "yes"})");
    auto defaults = open();
    EXPECT_EQ(defaults->keys(),
              (std::vector<std::string>{"huge", "list", "nothing", "odd", "ok", "port", "ratio"}));
    EXPECT_EQ(defaults->intValue("port"), 4455);
    // Seen, and read whole, but never as one of the four typed kinds.
    EXPECT_EQ(defaults->value("ratio"), UserDefaults::Value(UserDefaults::Other{2.5}));
    EXPECT_EQ(defaults->value("list"), UserDefaults::Value(UserDefaults::Other{Json::array({1, 2})}));
    EXPECT_TRUE(defaults->contains("nothing"));
    EXPECT_FALSE(defaults->intValue("ratio"));
    EXPECT_FALSE(defaults->bytesValue("odd"));
    EXPECT_TRUE(defaults->set("new", true));
    Json written = readJson(file());
    EXPECT_EQ(written["ratio"], 2.5);
    EXPECT_EQ(written["list"], Json::array({1, 2}));
    EXPECT_TRUE(written.contains("nothing"));
    EXPECT_EQ(written["odd"], Json({{"data", "***"}}));
    EXPECT_EQ(written["huge"], Json(18446744073709551615u));
    EXPECT_EQ(written["new"], true);
    // Setting such a key replaces it.
    EXPECT_TRUE(defaults->set("ratio", std::int64_t(3)));
    EXPECT_EQ(readJson(file())["ratio"], 3);
}

TEST_F(UserDefaultsFileTest, UnreadableFileIsMovedAsideBeforeItIsReplaced)
{
    writeText(file(), "{ not json");
    auto defaults = open();
    EXPECT_TRUE(defaults->keys().empty());
    // Reading alone moves nothing.
    EXPECT_EQ(readWholeFile(file()), "{ not json");

    EXPECT_TRUE(defaults->set("hostId", std::string("A")));
    QStringList aside = QDir(QString::fromStdString(paths.defaultsFolder()))
                            .entryList({"jp.brenmoor.corvane.receiver.json.unreadable-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readWholeFile(paths.defaultsFolder() + "/" + aside[0].toStdString()), "{ not json");
    EXPECT_EQ(open()->stringValue("hostId"), "A");
}

TEST_F(UserDefaultsFileTest, FailedWriteIsReportedAndKeptInMemory)
{
    // The defaults folder's place is taken by a file.
    QDir().mkpath(QString::fromStdString(paths.root()));
    writeText(paths.defaultsFolder(), "file");
    auto defaults = open();
    EXPECT_FALSE(defaults->set("showInDock", false));
    EXPECT_EQ(defaults->boolValue("showInDock"), false);
    EXPECT_FALSE(defaults->remove("showInDock"));
    EXPECT_FALSE(defaults->contains("showInDock"));
}

TEST_F(UserDefaultsFileTest, DomainsByIdentifier)
{
    EXPECT_EQ(openStoredUserDefaults(paths, "com.ostrel.corvane.receiver"), nullptr);
    ASSERT_TRUE(openUserDefaults(paths, "com.ostrel.corvane.receiver")->set("obsPort", std::int64_t(4456)));
    auto former = openStoredUserDefaults(paths, "com.ostrel.corvane.receiver");
    ASSERT_NE(former, nullptr);
    EXPECT_EQ(former->intValue("obsPort"), 4456);
    EXPECT_FALSE(open()->contains("obsPort"));

    // Names that would leave the folder or hide the file are never used as file names.
    for (const char* bad : {"", "../escape", ".hidden", "a/b"}) {
        SCOPED_TRACE(bad);
        auto defaults = openUserDefaults(paths, bad);
        EXPECT_FALSE(defaults->set("k", true));
        EXPECT_EQ(defaults->boolValue("k"), true);
        EXPECT_EQ(openStoredUserDefaults(paths, bad), nullptr);
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(paths.root() + "/escape.json")));
}

} // namespace
