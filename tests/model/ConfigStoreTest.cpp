#include "model/ConfigStore.h"

#include "model/AtomicFile.h"
#include "model/KeyDef.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <limits>
#include <regex>
#include <set>

using namespace corvane;
using namespace std::chrono_literals;

namespace {

std::string readText(const std::string& path) { return readWholeFile(path).value_or("<missing>"); }

void writeText(const std::string& path, const std::string& text)
{
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.data(), static_cast<qint64>(text.size()));
}

PadConfig resourceStarter(const char* language)
{
    auto text = readWholeFile(std::string(":/receiver-starter-") + language + ".json");
    EXPECT_TRUE(text.has_value());
    auto config = json::decodeText<PadConfig>(text.value_or(""));
    EXPECT_TRUE(config.has_value());
    return config.value_or(PadConfig{});
}

const char* kOneProfile = R"({"schemaVersion": %S, "revision": %R, "autoSwitch": true, "defaultProfileId": "P",
  "profiles": [{"id": "P", "name": "Mine", "apps": [], "pages": [{"id": "G", "name": "1", "controls": [], "layouts": []}]}]})";

std::string document(std::int64_t schema, std::int64_t revision, bool withProfile)
{
    if (!withProfile)
        return R"({"schemaVersion": )" + std::to_string(schema) + R"(, "revision": )" + std::to_string(revision)
            + R"(, "autoSwitch": false, "profiles": []})";
    std::string text = kOneProfile;
    text.replace(text.find("%S"), 2, std::to_string(schema));
    text.replace(text.find("%R"), 2, std::to_string(revision));
    return text;
}

class ConfigStoreTest : public ::testing::Test {
protected:
    std::string folder() const { return dir.path().toStdString() + "/CorvaneReceiver"; }
    std::string file() const { return folder() + "/config.json"; }

    std::unique_ptr<ConfigStore> open(std::vector<std::string> languages = {"ja-JP"})
    {
        ConfigStore::Setup setup;
        setup.file = file();
        setup.preferredLanguages = std::move(languages);
        setup.log = [this](const std::string& line) { logged.push_back(line); };
        setup.wallClock = [] { return std::chrono::system_clock::time_point(1700000000s); };
        return std::make_unique<ConfigStore>(std::move(setup));
    }

    void seed(const std::string& text)
    {
        QDir().mkpath(QString::fromStdString(folder()));
        writeText(file(), text);
    }

    std::vector<std::string> setAsideFiles() const
    {
        std::vector<std::string> out;
        for (const auto& name : QDir(QString::fromStdString(folder())).entryList(QDir::Files, QDir::Name))
            if (name.startsWith("config.json.unreadable-"))
                out.push_back(name.toStdString());
        return out;
    }

    QTemporaryDir dir;
    std::vector<std::string> logged;
    const std::string stamp = fileStamp(std::chrono::system_clock::time_point(1700000000s));
};

// What the file holds after start-up, for each kind of file found there.
TEST_F(ConfigStoreTest, StartUpTable)
{
    struct Case {
        const char* name;
        std::optional<std::string> file; // none: no file
        bool starter;                    // the starter replaces it
        std::int64_t revision;           // of the published document
        bool setAside;                   // the old bytes are kept under the set-aside name
    };
    const Case cases[] = {
        {"no file", std::nullopt, true, 1, false},
        {"revision 0, no scenes", document(1, 0, false), true, 1, false},
        {"revision 7, no scenes", document(1, 7, false), false, 7, false},
        {"revision 0, one scene", document(1, 0, true), false, 0, false},
        {"schema 5", document(5, 3, true), false, 3, false},
        {"not JSON", std::string("{\"schemaVersion\": 1, \"revis"), true, 1, true},
        {"unknown modifier", std::string(R"({"schemaVersion":1,"revision":4,"autoSwitch":false,"profiles":[{"id":"P","name":"x","apps":[],"pages":[{"id":"G","name":"1","layouts":[],"controls":[{"id":"C","kind":"button","title":"t","action":{"kind":"shortcut","keys":{"keyCode":8,"modifiers":["hyper"]}}}]}]}]})"), true, 1, true},
        {"missing field", std::string(R"({"schemaVersion":1,"revision":4,"profiles":[]})"), true, 1, true},
    };
    const PadConfig jaStarter = resourceStarter("ja");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(QString::fromStdString(folder())).removeRecursively();
        logged.clear();
        if (c.file)
            seed(*c.file);

        auto store = open();
        const PadConfig& config = store->config();
        EXPECT_EQ(config.revision, c.revision);
        if (c.starter) {
            EXPECT_EQ(config.schemaVersion, 1);
            EXPECT_EQ(config.profiles, jaStarter.profiles);
            EXPECT_EQ(config.defaultProfileId, jaStarter.defaultProfileId);
            // Written as published.
            EXPECT_EQ(json::decodeText<PadConfig>(readText(file())), config);
        } else {
            // Used as read, the file left alone.
            EXPECT_EQ(json::decodeText<PadConfig>(*c.file), config);
            EXPECT_EQ(readText(file()), *c.file);
        }
        if (c.setAside) {
            ASSERT_EQ(setAsideFiles(), std::vector<std::string>{"config.json.unreadable-" + stamp});
            EXPECT_EQ(readText(folder() + "/" + setAsideFiles()[0]), *c.file);
            ASSERT_EQ(logged.size(), 1u);
            EXPECT_EQ(logged[0], "読めない設定ファイルを退避しました: " + folder() + "/config.json.unreadable-" + stamp);
        } else {
            EXPECT_TRUE(setAsideFiles().empty());
            EXPECT_TRUE(logged.empty());
        }
    }
}

TEST_F(ConfigStoreTest, SetAsideNeverReplacesAnEarlierOne)
{
    seed("garbage one");
    open();
    seed("garbage two");
    open();
    auto files = setAsideFiles();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(readText(folder() + "/config.json.unreadable-" + stamp), "garbage one");
    EXPECT_EQ(readText(folder() + "/config.json.unreadable-" + stamp + "-2"), "garbage two");
    EXPECT_EQ(json::decodeText<PadConfig>(readText(file()))->revision, 1);
}

// When the unreadable file cannot be moved aside, nothing is written over it.
TEST_F(ConfigStoreTest, UnreadableFileThatCannotBeMovedIsNeverOverwritten)
{
    // Long enough that the set-aside name is over the file-name limit.
    const std::string name = std::string(240, 'c') + ".json";
    const std::string path = folder() + "/" + name;
    QDir().mkpath(QString::fromStdString(folder()));
    writeText(path, "precious but unreadable");

    ConfigStore::Setup setup;
    setup.file = path;
    setup.log = [this](const std::string& line) { logged.push_back(line); };
    ConfigStore store(std::move(setup));
    EXPECT_EQ(store.config().revision, 1);
    EXPECT_FALSE(store.config().profiles.empty());
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0], "読めない設定ファイルを退避できないため、保存しません: " + path);
    EXPECT_EQ(logged[1], "設定ファイルを書き込めませんでした: " + path);

    EXPECT_FALSE(store.save(*store.successor(store.config())));
    EXPECT_EQ(store.config().revision, 1);
    EXPECT_EQ(readText(path), "precious but unreadable");
}

TEST(ConfigStoreFiles, SetAsideNameCarriesTheLocalTime)
{
    const QByteArray saved = qgetenv("TZ");
    qputenv("TZ", "JST-9"); // a POSIX rule: needs no time-zone database
    EXPECT_EQ(fileStamp(std::chrono::system_clock::time_point(1700000000s)), "20231115-071320");
    qputenv("TZ", "UTC");
    EXPECT_EQ(fileStamp(std::chrono::system_clock::time_point(1700000000s)), "20231114-221320");
    if (saved.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", saved);
}

TEST_F(ConfigStoreTest, DocumentReadKeepsItsNumbersUntilTheNextSave)
{
    seed(document(5, 0, true));
    auto store = open();
    EXPECT_EQ(store->config().schemaVersion, 5);
    auto next = store->successor(store->config());
    ASSERT_TRUE(next);
    EXPECT_TRUE(store->save(*next));
    auto written = json::decodeText<PadConfig>(readText(file()));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->schemaVersion, 1);
    EXPECT_EQ(written->revision, 1);
    EXPECT_EQ(written->profiles[0].name, "Mine");
}

TEST_F(ConfigStoreTest, ApplyOnlyOnTheStoredRevision)
{
    seed(document(1, 4, true));
    auto store = open();
    int announced = 0;
    QObject::connect(store.get(), &ConfigStore::configChanged, [&] { ++announced; });
    const std::string before = readText(file());

    PadConfig edit = store->config();
    edit.schemaVersion = 9;
    edit.revision = 99;
    edit.autoSwitch = false;
    edit.profiles[0].name = "Edited";
    edit.defaultProfileId.reset();

    for (std::optional<std::int64_t> base : {std::optional<std::int64_t>(3), std::optional<std::int64_t>(5),
                                             std::optional<std::int64_t>()}) {
        EXPECT_EQ(store->apply(edit, base), ConfigStore::ApplyResult::refused);
        EXPECT_EQ(store->config().revision, 4);
        EXPECT_EQ(readText(file()), before);
    }
    EXPECT_EQ(announced, 0);

    EXPECT_EQ(store->apply(edit, 4), ConfigStore::ApplyResult::saved);
    EXPECT_EQ(announced, 1);
    const PadConfig& stored = store->config();
    EXPECT_EQ(stored.schemaVersion, 1);
    EXPECT_EQ(stored.revision, 5);
    EXPECT_FALSE(stored.autoSwitch);
    EXPECT_FALSE(stored.defaultProfileId);
    EXPECT_EQ(stored.profiles[0].name, "Edited");
    EXPECT_EQ(json::decodeText<PadConfig>(readText(file())), stored);

    // The old base is now stale.
    EXPECT_EQ(store->apply(edit, 4), ConfigStore::ApplyResult::refused);
}

// What a save lets go of: a large document goes whole to dispose and the rest of a large save to
// releaseLarge (to be freed away from the event loop); a small one is freed in place.
TEST_F(ConfigStoreTest, LargeDocumentsLetGoOfAreHandedOnWhole)
{
    seed(document(1, 4, true));
    auto store = open();
    std::vector<std::shared_ptr<const PadConfig>> disposed;
    std::vector<ConfigStore::Prepared> released;
    store->dispose = [&](std::shared_ptr<const PadConfig> old) { disposed.push_back(std::move(old)); };
    store->releaseLarge = [&](ConfigStore::Prepared dropped) { released.push_back(std::move(dropped)); };

    // Large: well over kLargeDocument as written.
    PadConfig large = store->config();
    large.profiles[0].name = std::string(ConfigStore::kLargeDocument + 1000, 'L');
    PadConfig small = store->config();
    small.profiles[0].name = "Small";

    ASSERT_TRUE(store->save(small));
    EXPECT_TRUE(disposed.empty() && released.empty()); // small replaced small

    ASSERT_TRUE(store->save(ConfigStore::prepare(large)));
    ASSERT_EQ(released.size(), 1u); // the large text it was written from
    EXPECT_GT(released[0].fileText.size(), ConfigStore::kLargeDocument);
    ASSERT_EQ(disposed.size(), 1u);
    EXPECT_EQ(disposed[0]->profiles[0].name, "Small");

    // Replaced: the large document goes whole, and its line for pads with the rest.
    const QByteArray largeLine = store->configLine();
    const std::shared_ptr<const PadConfig> largeDocument = store->document();
    ASSERT_TRUE(store->save(small));
    ASSERT_EQ(disposed.size(), 2u);
    EXPECT_EQ(disposed[1], largeDocument) << "handed on, not copied";
    ASSERT_EQ(released.size(), 2u);
    EXPECT_EQ(released[1].line, largeLine);
    EXPECT_EQ(store->config().profiles[0].name, "Small");

    // A large edit that is refused goes there too, with its staged text removed.
    auto edit = ConfigStore::prepareStaged(ConfigStore::successorOf(PadConfig(large), 1), file(), 0);
    ASSERT_FALSE(edit.stagedFile.empty());
    const std::string staged = edit.stagedFile;
    EXPECT_EQ(store->apply(std::move(edit), 1), ConfigStore::ApplyResult::refused);
    ASSERT_EQ(released.size(), 3u);
    EXPECT_EQ(released[2].document.profiles[0].name, large.profiles[0].name);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(staged)));
    EXPECT_EQ(store->config().profiles[0].name, "Small");
}

// Scenes of many controls, each different: folders, escapes and non-ASCII text, scenes without
// pages, so that any part boundary that drops or doubles a separator shows.
PadConfig manyScenes(int scenes, int controlsPerPage)
{
    PadConfig config;
    config.revision = 3;
    config.autoSwitch = true;
    config.defaultProfileId = "S1";
    int n = 0;
    for (int s = 0; s < scenes; ++s) {
        PadConfig::Profile profile("S" + std::to_string(s));
        profile.name = "シーン \"" + std::to_string(s) + "\"\n";
        if (s % 7 == 3) {
            config.profiles.push_back(std::move(profile)); // no pages, no apps
            continue;
        }
        profile.apps = {"app" + std::to_string(s)};
        for (int g = 0; g < 2; ++g) {
            PadConfig::Page page("G" + std::to_string(s) + "-" + std::to_string(g));
            page.name = std::to_string(g);
            for (int i = 0; i < controlsPerPage; ++i, ++n) {
                PadConfig::Control c("C" + std::to_string(n));
                c.title = n % 5 == 0 ? "タイトル\t" + std::to_string(n) : "B" + std::to_string(n);
                PadConfig::Action a;
                a.kind = PadConfig::ActionKind::shortcut;
                a.keys = PadConfig::KeyStroke{static_cast<std::uint16_t>(n % 100), {PadModifier::command}};
                c.action = a;
                if (n % 11 == 0) {
                    c.kind = PadConfig::ControlKind::folder;
                    c.children = std::vector<PadConfig::Control>{PadConfig::Control("K" + std::to_string(n))};
                }
                page.controls.push_back(std::move(c));
            }
            if (g == 0)
                page.layouts.push_back(PadConfig::Layout{PadConfig::DeviceClass::phonePortrait, 3, 4, {{"C0", 0, 0, 2, 1}}});
            profile.pages.push_back(std::move(page));
        }
        config.profiles.push_back(std::move(profile));
    }
    return config;
}

// Where two long texts first differ, with a little of each from there; empty when they are equal.
std::string difference(std::string_view a, std::string_view b)
{
    if (a == b)
        return {};
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    const std::size_t from = at > 40 ? at - 40 : 0;
    return "at " + std::to_string(at) + ": «" + std::string(a.substr(from, 80)) + "» vs «" + std::string(b.substr(from, 80))
        + "»";
}

// A large document is written and read in parts on several threads: the texts are the bytes the
// whole-document writers give, and what is read back is the same document.
TEST_F(ConfigStoreTest, LargeDocumentsWrittenAndReadInPartsAreTheSameBytes)
{
    PadConfig large = manyScenes(60, 90); // over 9,000 controls, read back from over 100,000 values
    Json message = Json::object();
    message["config"] = large.encode();
    message["kind"] = "config";
    const std::string pretty = json::dumpPretty(large.encode()) + "\n";
    const std::string compact = json::dumpCompact(message) + "\n";

    const auto prepared = ConfigStore::prepare(large);
    EXPECT_EQ(difference(prepared.fileText, pretty), "");
    EXPECT_EQ(difference(prepared.line.toStdString(), compact), "");
    EXPECT_TRUE(prepared.document == large);

    auto staged = ConfigStore::prepareStaged(PadConfig(large), file(), 0);
    ASSERT_FALSE(staged.stagedFile.empty());
    EXPECT_EQ(difference(readText(staged.stagedFile), pretty), "");
    // Staged, the text stays in its parts: nothing but a failed rename needs it whole.
    std::string parts;
    for (const auto& part : staged.fileParts)
        parts += part;
    EXPECT_TRUE(staged.fileText.empty());
    EXPECT_GT(staged.fileParts.size(), 1u);
    EXPECT_EQ(difference(parts, pretty), "");
    EXPECT_EQ(staged.fileSize(), pretty.size());
    EXPECT_EQ(difference(staged.line.toStdString(), compact), "");
    ConfigStore::discard(staged);

    EXPECT_TRUE(json::decodeText<PadConfig>(pretty) == large);
    EXPECT_TRUE(json::decodeText<PadConfig>(json::dumpCompact(large.encode())) == large);
    // A rule broken in any scene refuses the whole document.
    for (const char* broken : {R"("id": "C0")", R"("id": "C9000")"}) {
        std::string text = pretty;
        const auto at = text.find(broken);
        ASSERT_NE(at, std::string::npos) << broken;
        text.replace(at, std::string_view(broken).size(), R"("id": 5)");
        EXPECT_FALSE(json::decodeText<PadConfig>(text).has_value()) << broken;
    }
}

// A staged text that is gone by the time the document is stored is written from its parts.
TEST_F(ConfigStoreTest, AStagedDocumentWhoseFileWentIsWrittenFromItsParts)
{
    seed(document(1, 4, true));
    auto store = open();
    PadConfig large = manyScenes(60, 90);
    large.schemaVersion = 1;
    large.revision = 5;
    const std::string pretty = json::dumpPretty(large.encode()) + "\n";
    auto staged = ConfigStore::prepareStaged(PadConfig(large), file(), 0);
    ASSERT_FALSE(staged.stagedFile.empty());
    ASSERT_FALSE(staged.fileParts.empty());
    ASSERT_TRUE(QFile::remove(QString::fromStdString(staged.stagedFile)));

    ASSERT_EQ(store->apply(std::move(staged), 4), ConfigStore::ApplyResult::saved);
    EXPECT_EQ(difference(readText(file()), pretty), "");
    EXPECT_EQ(store->fileSize(), pretty.size());
    EXPECT_EQ(store->config().revision, 5);
}

TEST_F(ConfigStoreTest, TheLargestRevisionHasNoSuccessor)
{
    const auto max = std::numeric_limits<std::int64_t>::max();
    seed(document(1, max, true));
    auto store = open();
    const std::string before = readText(file());
    EXPECT_FALSE(store->successor(store->config()));
    EXPECT_EQ(store->apply(store->config(), max), ConfigStore::ApplyResult::refused);
    EXPECT_EQ(store->config().revision, max);
    EXPECT_EQ(readText(file()), before);
}

// Every object's keys in ascending order, as the text has them.
void expectSortedKeys(const nlohmann::ordered_json& value, const std::string& where)
{
    if (value.is_object()) {
        std::string previous;
        for (auto it = value.begin(); it != value.end(); ++it) {
            EXPECT_LT(previous, it.key()) << "at " << where;
            previous = it.key();
            expectSortedKeys(it.value(), where + "/" + it.key());
        }
    } else if (value.is_array()) {
        for (const auto& item : value)
            expectSortedKeys(item, where + "[]");
    }
}

TEST_F(ConfigStoreTest, WrittenFileIsSortedPrettyAndHasNoNulls)
{
    auto store = open({"en-US"});
    PadConfig doc = *store->successor(store->config());
    doc.defaultProfileId.reset();
    doc.profiles[0].color.reset();
    ASSERT_TRUE(store->save(doc));

    const std::string text = readText(file());
    EXPECT_EQ(text.find("null"), std::string::npos);
    EXPECT_EQ(text.find("defaultProfileId"), std::string::npos);
    EXPECT_NE(text.find("\n  \"autoSwitch\": false,\n"), std::string::npos) << text.substr(0, 200);
    auto ordered = nlohmann::ordered_json::parse(text);
    EXPECT_EQ(ordered.begin().key(), "autoSwitch");
    expectSortedKeys(ordered, "");
    EXPECT_EQ(json::decodeText<PadConfig>(text), store->config());
    // Nothing left behind by the atomic replace.
    EXPECT_EQ(QDir(QString::fromStdString(folder())).entryList(QDir::Files), QStringList{"config.json"});
}

TEST_F(ConfigStoreTest, AFailedWriteIsReportedAndNothingIsPublished)
{
    // The configuration folder's place is taken by a file: nothing can be written below it.
    writeText(folder(), "not a folder");
    auto store = open();
    ASSERT_EQ(logged.size(), 1u);
    // The folder is to blame, not the file.
    EXPECT_EQ(logged[0], "設定フォルダに書き込めませんでした: " + folder());
    ASSERT_TRUE(store->writeFailure());
    EXPECT_TRUE(store->writeFailure()->folder);
    EXPECT_EQ(store->writeFailure()->path, folder());
    EXPECT_EQ(store->writeFailure()->reason, std::generic_category().message(ENOTDIR));
    EXPECT_EQ(store->config().revision, 1);
    EXPECT_FALSE(store->config().profiles.empty());

    // A document that cannot be written is neither kept nor announced.
    int announced = 0;
    QObject::connect(store.get(), &ConfigStore::configChanged, [&] { ++announced; });
    const PadConfig starter = store->config();
    PadConfig next = *store->successor(store->config());
    next.autoSwitch = true;
    EXPECT_FALSE(store->save(next));
    EXPECT_EQ(store->apply(next, 1), ConfigStore::ApplyResult::notWritten);
    EXPECT_EQ(announced, 0);
    EXPECT_EQ(store->config(), starter);
    EXPECT_EQ(readText(folder()), "not a folder");

    // Once the folder can be written again, the same edit is stored as the next revision.
    QFile::remove(QString::fromStdString(folder()));
    EXPECT_EQ(store->apply(next, 1), ConfigStore::ApplyResult::saved);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(store->config().revision, 2);
    EXPECT_FALSE(store->writeFailure());
}

TEST_F(ConfigStoreTest, AFileThatCannotBeReplacedIsBlamedNotItsFolder)
{
    auto store = open();
    // A folder where the file belongs: the folder itself takes files.
    QFile::remove(QString::fromStdString(file()));
    QDir().mkpath(QString::fromStdString(file()));
    EXPECT_FALSE(store->save(*store->successor(store->config())));
    ASSERT_TRUE(store->writeFailure());
    EXPECT_FALSE(store->writeFailure()->folder);
    EXPECT_EQ(store->writeFailure()->path, file());
    EXPECT_EQ(store->writeFailure()->reason, std::generic_category().message(EISDIR));
}

TEST_F(ConfigStoreTest, LastOfTwoSavesWins)
{
    auto store = open();
    std::vector<std::int64_t> seen;
    QObject::connect(store.get(), &ConfigStore::configChanged, [&] { seen.push_back(store->config().revision); });
    PadConfig first = *store->successor(store->config());
    ASSERT_TRUE(store->save(first));
    PadConfig second = *store->successor(store->config());
    second.autoSwitch = true;
    ASSERT_TRUE(store->save(second));
    EXPECT_EQ(seen, (std::vector<std::int64_t>{2, 3}));
    EXPECT_EQ(store->config(), second);
    EXPECT_EQ(json::decodeText<PadConfig>(readText(file())), second);

    // A new store reads what the last save left.
    auto reopened = open();
    EXPECT_EQ(reopened->config(), second);
}

TEST(ConfigStoreStarter, LanguagePicksTheStarter)
{
    const PadConfig ja = resourceStarter("ja");
    const PadConfig en = resourceStarter("en");
    ASSERT_NE(ja.profiles, en.profiles);
    struct Case {
        std::vector<std::string> languages;
        const PadConfig& expected;
    };
    const Case cases[] = {
        {{"ja-JP", "en-US"}, ja}, {{"ja"}, ja}, {{}, ja},
        {{"en-US", "ja-JP"}, en}, {{"fr"}, en}, {{"JA"}, en}, {{""}, en},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.languages.empty() ? "(none)" : c.languages.front());
        PadConfig starter = ConfigStore::starterConfig(c.languages);
        EXPECT_EQ(starter.schemaVersion, 1);
        EXPECT_EQ(starter.revision, 1);
        EXPECT_EQ(starter.autoSwitch, c.expected.autoSwitch);
        EXPECT_EQ(starter.defaultProfileId, c.expected.defaultProfileId);
        EXPECT_EQ(starter.profiles, c.expected.profiles);
    }
}

TEST(ConfigStoreStarter, UnusableResourceGivesTheBuiltInStarter)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    // ja: decodes but holds no scene; en: does not decode. Their own numbers never show.
    writeText(folder + "/receiver-starter-ja.json",
              R"({"schemaVersion": 3, "revision": 8, "autoSwitch": true, "profiles": []})");
    writeText(folder + "/receiver-starter-en.json", R"({"schemaVersion": 1, "revision": 1})");
    QTemporaryDir empty;

    const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    struct Case {
        std::vector<std::string> languages;
        std::string folder;
        const char* scene;
    };
    const Case cases[] = {
        {{"ja-JP"}, folder, "シーン 1"},
        {{"en-GB"}, folder, "Scene 1"},
        {{}, empty.path().toStdString(), "シーン 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scene);
        PadConfig starter = ConfigStore::starterConfig(c.languages, c.folder);
        EXPECT_EQ(starter.schemaVersion, 1);
        EXPECT_EQ(starter.revision, 1);
        EXPECT_FALSE(starter.autoSwitch);
        ASSERT_EQ(starter.profiles.size(), 1u);
        const auto& profile = starter.profiles[0];
        EXPECT_EQ(profile.name, c.scene);
        EXPECT_TRUE(std::regex_match(profile.id, uuid));
        EXPECT_EQ(starter.defaultProfileId, profile.id);
        EXPECT_FALSE(profile.icon);
        EXPECT_FALSE(profile.color);
        EXPECT_TRUE(profile.apps.empty());
        ASSERT_EQ(profile.pages.size(), 1u);
        EXPECT_EQ(profile.pages[0].name, "1");
        EXPECT_TRUE(std::regex_match(profile.pages[0].id, uuid));
        EXPECT_NE(profile.pages[0].id, profile.id);
        EXPECT_TRUE(profile.pages[0].controls.empty());
        EXPECT_TRUE(profile.pages[0].layouts.empty());
    }
}

// The shipped starters: usable scenes whose grids a pad can show as they stand.
TEST(ConfigStoreStarter, ShippedStartersAreSound)
{
    const std::map<std::string, std::pair<std::int64_t, std::int64_t>> grids{
        {"phonePortrait", {3, 5}}, {"phoneLandscape", {5, 3}}, {"padPortrait", {4, 5}}, {"padLandscape", {6, 3}}};
    std::set<std::uint16_t> knownKeys;
    for (const auto& key : KeyDef::all())
        knownKeys.insert(key.code);

    for (const char* language : {"ja", "en"}) {
        SCOPED_TRACE(language);
        PadConfig config = resourceStarter(language);
        ASSERT_FALSE(config.profiles.empty());
        ASSERT_TRUE(config.defaultProfileId);
        EXPECT_EQ(config.profiles[0].id, *config.defaultProfileId);
        for (const auto& profile : config.profiles) {
            ASSERT_FALSE(profile.pages.empty());
            for (const auto& page : profile.pages) {
                ASSERT_FALSE(page.controls.empty());
                std::set<std::string> ids;
                for (const auto& control : page.controls) {
                    EXPECT_TRUE(ids.insert(control.id).second) << "duplicate " << control.id;
                    EXPECT_FALSE(control.title.empty());
                    EXPECT_NE(control.kind, PadConfig::ControlKind::unknown);
                    if (control.kind == PadConfig::ControlKind::button) {
                        ASSERT_TRUE(control.action) << control.title;
                        EXPECT_NE(control.action->kind, PadConfig::ActionKind::unknown);
                        if (control.action->keys) {
                            EXPECT_TRUE(knownKeys.count(control.action->keys->keyCode)) << control.title;
                            // Everyday shortcuts on Linux use Control, not the Super key.
                            EXPECT_EQ(std::count(control.action->keys->modifiers.begin(),
                                                 control.action->keys->modifiers.end(), PadModifier::command),
                                      0)
                                << control.title;
                        }
                        if (control.action->system) {
                            EXPECT_NE(*control.action->system, PadConfig::SystemKey::unknown);
                        }
                    }
                }
                ASSERT_TRUE(page.layout(PadConfig::DeviceClass::phonePortrait));
                for (const auto& layout : page.layouts) {
                    const std::string device = rawValue(layout.device);
                    SCOPED_TRACE(device);
                    ASSERT_TRUE(grids.count(device));
                    EXPECT_EQ(std::make_pair(layout.columns, layout.rows), grids.at(device));
                    std::set<std::pair<std::int64_t, std::int64_t>> taken;
                    std::set<std::string> placed;
                    for (const auto& p : layout.placements) {
                        EXPECT_TRUE(ids.count(p.controlId)) << p.controlId;
                        EXPECT_TRUE(placed.insert(p.controlId).second) << p.controlId;
                        const auto* control = findControl(page.controls, p.controlId);
                        if (!control)
                            continue;
                        const bool fader = control->kind == PadConfig::ControlKind::fader;
                        using Span = std::pair<std::int64_t, std::int64_t>;
                        const Span span(p.spanW(), p.spanH());
                        if (fader) {
                            EXPECT_TRUE(span == Span(1, 2) || span == Span(1, 3));
                        } else {
                            EXPECT_EQ(span, Span(1, 1)) << control->title;
                        }
                        EXPECT_GE(p.x, 0);
                        EXPECT_GE(p.y, 0);
                        EXPECT_LE(p.x + p.spanW(), layout.columns) << control->title;
                        EXPECT_LE(p.y + p.spanH(), layout.rows) << control->title;
                        for (auto x = p.x; x < p.x + p.spanW(); ++x)
                            for (auto y = p.y; y < p.y + p.spanH(); ++y)
                                EXPECT_TRUE(taken.insert({x, y}).second) << control->title << " overlaps";
                    }
                    EXPECT_EQ(placed.size(), ids.size()) << "every control has a place";
                }
            }
        }
    }
}

// The two starters are the same controls in two languages.
TEST(ConfigStoreStarter, StartersDifferOnlyInTexts)
{
    PadConfig ja = resourceStarter("ja");
    PadConfig en = resourceStarter("en");
    ASSERT_EQ(ja.profiles.size(), en.profiles.size());
    EXPECT_NE(ja.profiles[0].name, en.profiles[0].name);
    for (std::size_t i = 0; i < ja.profiles.size(); ++i) {
        ASSERT_EQ(ja.profiles[i].pages.size(), en.profiles[i].pages.size());
        for (std::size_t j = 0; j < ja.profiles[i].pages.size(); ++j) {
            auto& jp = ja.profiles[i].pages[j];
            auto& ep = en.profiles[i].pages[j];
            ASSERT_EQ(jp.controls.size(), ep.controls.size());
            for (std::size_t k = 0; k < jp.controls.size(); ++k) {
                EXPECT_NE(jp.controls[k].title, ep.controls[k].title);
                jp.controls[k].title = ep.controls[k].title;
            }
            EXPECT_EQ(jp, ep);
        }
        ja.profiles[i].name = en.profiles[i].name;
    }
    EXPECT_EQ(ja, en);
}

} // namespace

// The store's lookup agrees with a walk of the document: the first control in document order,
// a folder's controls coming right after the folder, and it follows every new document.
TEST_F(ConfigStoreTest, FindControlTakesTheFirstInDocumentOrderAndFollowsSaves)
{
    seed(R"({"schemaVersion": 1, "revision": 3, "autoSwitch": false, "profiles": [
      {"id": "P1", "name": "a", "apps": [], "pages": [
        {"id": "G1", "name": "1", "layouts": [], "controls": [
          {"id": "F", "kind": "folder", "title": "folder", "children": [
            {"id": "X", "kind": "button", "title": "in folder"},
            {"id": "F", "kind": "button", "title": "child named like its folder"}]},
          {"id": "X", "kind": "button", "title": "after folder"},
          {"id": "Y", "kind": "toggle", "title": "first page"}]}]},
      {"id": "P2", "name": "b", "apps": [], "pages": [
        {"id": "G2", "name": "1", "layouts": [], "controls": [
          {"id": "Y", "kind": "button", "title": "second scene"},
          {"id": "Z", "kind": "fader", "title": "only here"}]}]}]})");
    auto store = open();
    ASSERT_EQ(store->config().revision, 3);
    for (const char* id : {"F", "X", "Y", "Z", "missing"}) {
        const auto* walked = store->config().findControl(id);
        EXPECT_EQ(store->findControl(id), walked) << id;
    }
    EXPECT_EQ(store->findControl("X")->title, "in folder");
    EXPECT_EQ(store->findControl("F")->title, "folder");

    PadConfig next = *store->successor(store->config());
    next.profiles.erase(next.profiles.begin());
    next.profiles.front().pages.front().controls.front().title = "now first";
    ASSERT_TRUE(store->save(std::move(next)));
    ASSERT_NE(store->findControl("Y"), nullptr);
    EXPECT_EQ(store->findControl("Y")->title, "now first");
    EXPECT_EQ(store->findControl("X"), nullptr);
}

namespace {

// Names in a folder that begin with `prefix`.
std::vector<std::string> filesStartingWith(const std::string& folder, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const auto& name : QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (name.startsWith(QString::fromStdString(prefix)))
            out.push_back(name.toStdString());
    return out;
}

} // namespace

// A user who keeps the file elsewhere (dotfiles) links it in, private to them: every way a
// document is stored writes where the link leads and keeps the mode, and only once the old
// file's last holder lets go are its blocks freed.
TEST_F(ConfigStoreTest, SavesWriteThroughASymbolicLinkAndKeepTheFilesMode)
{
    namespace fs = std::filesystem;
    enum class Way { small, largeWhole, largeStaged, largeStagedTargetReplacedSince };
    for (Way way : {Way::small, Way::largeWhole, Way::largeStaged, Way::largeStagedTargetReplacedSince}) {
        SCOPED_TRACE(static_cast<int>(way));
        QTemporaryDir home;
        const std::string dotfiles = home.path().toStdString() + "/dotfiles";
        const std::string target = dotfiles + "/corvane.json";
        const std::string link = home.path().toStdString() + "/CorvaneReceiver/config.json";
        fs::create_directories(dotfiles);
        fs::create_directories(fs::path(link).parent_path());
        writeText(target, document(1, 4, true));
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
        fs::create_symlink("../dotfiles/corvane.json", link);

        ConfigStore::Setup setup;
        setup.file = link;
        auto store = std::make_unique<ConfigStore>(std::move(setup));
        ASSERT_EQ(store->config().revision, 4);
        std::vector<ConfigStore::Prepared> released;
        store->releaseLarge = [&](ConfigStore::Prepared dropped) { released.push_back(std::move(dropped)); };

        PadConfig next = *store->successor(store->config());
        if (way != Way::small)
            next.profiles[0].name = std::string(ConfigStore::kLargeDocument + 1000, 'L');
        const std::string pretty = json::dumpPretty(next.encode()) + "\n";
        const auto oldInode = fs::hard_link_count(target);
        EXPECT_EQ(oldInode, 1u);
        bool saved = false;
        if (way == Way::small || way == Way::largeWhole) {
            saved = store->save(next);
        } else {
            auto staged = ConfigStore::prepareStaged(PadConfig(next), link, 0);
            ASSERT_FALSE(staged.stagedFile.empty());
            EXPECT_EQ(fs::path(staged.stagedFile).parent_path(), fs::path(dotfiles));
            // Staging holds the file it replaces under a second name.
            EXPECT_EQ(fs::hard_link_count(target), 2u);
            if (way == Way::largeStagedTargetReplacedSince) {
                // Another save replaced the file meanwhile: the new one is held instead.
                fs::remove(target);
                writeText(target, document(1, 4, true));
                fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
            }
            saved = store->apply(std::move(staged), 4) == ConfigStore::ApplyResult::saved;
        }
        ASSERT_TRUE(saved);
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), fs::path("../dotfiles/corvane.json"));
        EXPECT_EQ(readText(target), pretty);
        EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(store->config().revision, 5);
        EXPECT_TRUE(filesStartingWith(fs::path(link).parent_path().string(), "config.json.").empty());
        EXPECT_TRUE(filesStartingWith(dotfiles, "corvane.json.incoming-").empty());

        if (way == Way::largeStaged || way == Way::largeStagedTargetReplacedSince) {
            // The old file still has a name: the rename freed none of its blocks. They go with
            // what was handed on to be freed elsewhere.
            auto held = filesStartingWith(dotfiles, "corvane.json.replaced-");
            ASSERT_EQ(held.size(), way == Way::largeStaged ? 1u : 2u);
            for (const auto& name : held)
                EXPECT_EQ(readText(dotfiles + "/" + name), document(1, 4, true));
            ASSERT_FALSE(released.empty());
            released.clear();
        }
        EXPECT_TRUE(filesStartingWith(dotfiles, "corvane.json.replaced-").empty());
    }
}

// A staged edit whose links were pointed elsewhere after staging is written where they lead now.
TEST_F(ConfigStoreTest, AStagedDocumentFollowsALinkPointedElsewhereSince)
{
    namespace fs = std::filesystem;
    QTemporaryDir home;
    const std::string base = home.path().toStdString();
    fs::create_directories(base + "/a");
    fs::create_directories(base + "/b");
    fs::create_directories(base + "/CorvaneReceiver");
    writeText(base + "/a/c.json", document(1, 4, true));
    writeText(base + "/b/c.json", document(1, 4, true));
    const std::string link = base + "/CorvaneReceiver/config.json";
    fs::create_symlink(base + "/a/c.json", link);
    ConfigStore::Setup setup;
    setup.file = link;
    ConfigStore store(std::move(setup));
    PadConfig next = *store.successor(store.config());
    next.profiles[0].name = "Moved";
    auto staged = ConfigStore::prepareStaged(PadConfig(next), link, 0);
    ASSERT_FALSE(staged.stagedFile.empty());
    fs::remove(link);
    fs::create_symlink(base + "/b/c.json", link);
    ASSERT_EQ(store.apply(std::move(staged), 4), ConfigStore::ApplyResult::saved);
    EXPECT_EQ(readText(base + "/b/c.json"), json::dumpPretty(next.encode()) + "\n");
    EXPECT_EQ(readText(base + "/a/c.json"), document(1, 4, true));
    EXPECT_TRUE(filesStartingWith(base + "/a", "c.json.").empty());
    EXPECT_TRUE(fs::is_symlink(link));
}
