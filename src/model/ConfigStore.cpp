#include "model/ConfigStore.h"

#include "model/AtomicFile.h"

#include <QDir>
#include <QFileInfo>

#include <limits>

namespace corvane {

namespace {

bool isJapanese(const std::vector<std::string>& languages)
{
    return languages.empty() || languages.front().compare(0, 2, "ja") == 0;
}

PadConfig builtInStarter(bool japanese)
{
    PadConfig::Page page;
    page.name = "1";
    PadConfig::Profile profile;
    profile.name = japanese ? "シーン 1" : "Scene 1";
    profile.pages.push_back(std::move(page));
    PadConfig config;
    config.schemaVersion = 1;
    config.revision = 1;
    config.autoSwitch = false;
    config.defaultProfileId = profile.id;
    config.profiles.push_back(std::move(profile));
    return config;
}

} // namespace

ConfigStore::ConfigStore(Setup setup, QObject* parent)
    : QObject(parent)
    , log(std::move(setup.log))
    , url_(std::move(setup.file))
    , preferredLanguages_(std::move(setup.preferredLanguages))
    , wallClock_(setup.wallClock ? std::move(setup.wallClock) : std::chrono::system_clock::now)
    , starterFolder_(std::move(setup.starterFolder))
{
    load();
}

void ConfigStore::load()
{
    config_ = PadConfig{}; // schema 1, revision 0, no scenes
    // A folder that cannot be made shows up as a failed write.
    QDir().mkpath(QFileInfo(QString::fromStdString(url_)).absolutePath());

    if (auto text = readWholeFile(url_)) {
        if (auto document = json::decodeText<PadConfig>(*text))
            config_ = std::move(*document); // as read: any schema, the file's revision
        else
            unreadableInPlace_ = true;
    } else {
        unreadableInPlace_ = QFileInfo::exists(QString::fromStdString(url_));
    }

    if (config_.revision != 0 || !config_.profiles.empty())
        return;
    // The starter is used even when it cannot be written: a restart would make the same one.
    config_ = starterConfig();
    if (!write(config_))
        report("設定ファイルを書き込めませんでした: " + url_);
}

bool ConfigStore::save(PadConfig document)
{
    // On disk first: no one may see a revision that a restart would lose.
    if (!write(document))
        return false;
    config_ = std::move(document);
    emit configChanged();
    return true;
}

bool ConfigStore::write(const PadConfig& document)
{
    writeError_.clear();
    if (unreadableInPlace_ && !setAsideUnreadable()) {
        writeError_ = "unreadable file in the way";
        return false;
    }
    if (!writeFileAtomically(url_, json::dumpPretty(document.encode()) + "\n", FileAccess::ordinary, &writeError_)) {
        if (writeError_.empty())
            writeError_ = "unknown error";
        return false;
    }
    return true;
}

bool ConfigStore::setAsideUnreadable()
{
    auto aside = moveAside(url_, fileStamp(wallClock_()));
    if (!aside) {
        report("読めない設定ファイルを退避できないため、保存しません: " + url_);
        return false;
    }
    unreadableInPlace_ = false;
    report("読めない設定ファイルを退避しました: " + *aside);
    return true;
}

ConfigStore::ApplyResult ConfigStore::apply(const PadConfig& edit, std::optional<std::int64_t> baseRevision)
{
    if (!baseRevision || *baseRevision != config_.revision)
        return ApplyResult::refused;
    auto next = successor(edit);
    if (!next)
        return ApplyResult::refused;
    return save(std::move(*next)) ? ApplyResult::saved : ApplyResult::notWritten;
}

std::optional<PadConfig> ConfigStore::successor(const PadConfig& draft) const
{
    if (config_.revision == std::numeric_limits<std::int64_t>::max())
        return std::nullopt;
    PadConfig next;
    next.schemaVersion = 1;
    next.revision = config_.revision + 1;
    next.autoSwitch = draft.autoSwitch;
    next.defaultProfileId = draft.defaultProfileId;
    next.profiles = draft.profiles;
    return next;
}

PadConfig ConfigStore::starterConfig(const std::vector<std::string>& preferredLanguages,
                                     const std::string& starterFolder)
{
    bool japanese = isJapanese(preferredLanguages);
    std::string folder = starterFolder;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    auto text = readWholeFile(folder + "receiver-starter-" + (japanese ? "ja" : "en") + ".json");
    if (text) {
        if (auto resource = json::decodeText<PadConfig>(*text); resource && !resource->profiles.empty()) {
            PadConfig starter;
            starter.schemaVersion = 1;
            starter.revision = 1;
            starter.autoSwitch = resource->autoSwitch;
            starter.defaultProfileId = std::move(resource->defaultProfileId);
            starter.profiles = std::move(resource->profiles);
            return starter;
        }
    }
    return builtInStarter(japanese);
}

void ConfigStore::report(const std::string& line) const
{
    if (log)
        log(line);
}

} // namespace corvane
