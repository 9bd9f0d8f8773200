#include "model/ConfigStore.h"

#include "model/AtomicFile.h"
#include "model/JsonWriter.h"
#include "model/PadWire.h"
#include "model/Parallel.h"
#include "model/Uuid.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <filesystem>
#include <future>
#include <initializer_list>
#include <limits>
#include <system_error>
#include <utility>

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
    documentChanged();
    config_ = std::make_shared<const PadConfig>(); // schema 1, revision 0, no scenes
    // A folder that cannot be made shows up as a failed write.
    const QFileInfo info(QString::fromStdString(url_));
    QDir().mkpath(info.absolutePath());
    // Texts staged for edits that a previous run never stored, and files it held while
    // replacing them: beside the file and beside where its links lead.
    for (const std::string& path : {url_, resolveLinks(url_)}) {
        const QFileInfo at(QString::fromStdString(path));
        QDir folder(at.absolutePath());
        for (const QString& name : folder.entryList({at.fileName() + ".incoming-*", at.fileName() + ".replaced-*"},
                                                    QDir::Files | QDir::Hidden))
            folder.remove(name);
    }

    if (auto text = readWholeFile(url_)) {
        if (auto document = json::decodeText<PadConfig>(*text)) {
            config_ = std::make_shared<const PadConfig>(std::move(*document)); // as read: any schema, the file's revision
            fileSize_ = text->size();
        }
        else
            unreadableInPlace_ = true;
    } else {
        unreadableInPlace_ = QFileInfo::exists(QString::fromStdString(url_));
    }

    if (config_->revision != 0 || !config_->profiles.empty())
        return;
    // The starter is used even when it cannot be written: a restart would make the same one.
    auto starter = prepare(starterConfig());
    if (!write(starter))
        report(writeFailure_ && writeFailure_->folder ? "設定フォルダに書き込めませんでした: " + writeFailure_->path
                                                      : "設定ファイルを書き込めませんでした: " + url_);
    config_ = std::make_shared<const PadConfig>(std::move(starter.document));
    fileSize_ = starter.fileText.size();
    configLine_ = std::move(starter.line);
}

namespace {

// The config message for pads, {"config": …, "kind": "config"}, with its line feed, in parts as
// PadConfig::writePart makes them.
void writeLinePart(json::Writer& out, const PadConfig& document, std::size_t from, std::size_t to, bool head, bool tail)
{
    if (head) {
        out.beginObject();
        out.key("config");
    }
    document.writePart(out, from, to, head, tail);
    if (tail) {
        json::enumField(out, "kind", HostMessage::Kind::config);
        out.endObject();
    }
}

// Written straight from the records with no JSON tree in between; a part after the first goes on
// inside the profiles of the config inside the message.
QByteArray linePart(const PadConfig& document, std::size_t from, std::size_t to, bool head, bool tail,
                    std::size_t expected = 0)
{
    using Writer = json::TextWriter<QByteArray>;
    QByteArray line;
    line.reserve(static_cast<qsizetype>(expected));
    {
        std::optional<Writer> out;
        if (head)
            out.emplace(line, Writer::Style::compact);
        else
            out.emplace(line, Writer::Style::compact, std::initializer_list<bool>{true, true, false});
        writeLinePart(*out, document, from, to, head, tail);
    }
    if (tail)
        line.append('\n');
    return line;
}

// The file's text: pretty, keys sorted, with a line feed at the end; in parts likewise.
std::string filePart(const PadConfig& document, std::size_t from, std::size_t to, bool head, bool tail,
                     std::size_t expected = 0)
{
    using Writer = json::TextWriter<std::string>;
    std::string text;
    text.reserve(expected);
    {
        std::optional<Writer> out;
        if (head)
            out.emplace(text, Writer::Style::pretty);
        else
            out.emplace(text, Writer::Style::pretty, std::initializer_list<bool>{true, false});
        document.writePart(*out, from, to, head, tail);
    }
    if (tail)
        text += '\n';
    return text;
}

template <typename Buffer>
Buffer joined(const std::vector<Buffer>& parts)
{
    std::size_t size = 0;
    for (const auto& part : parts)
        size += static_cast<std::size_t>(part.size());
    Buffer whole;
    whole.reserve(static_cast<decltype(whole.size())>(size));
    for (const auto& part : parts)
        whole.append(part);
    return whole;
}

// Documents with fewer controls than this at the top of their pages are written on one thread.
constexpr std::size_t kParallelControls = 4096;

// Where a large document is cut into runs of profiles of about equal size, so that each run's part
// of a text can be written on a thread of its own; none when it is written whole on one thread.
std::optional<std::vector<std::size_t>> partsOf(const PadConfig& document, std::size_t threads)
{
    std::vector<std::size_t> weights;
    std::size_t controls = 0;
    weights.reserve(document.profiles.size());
    for (const auto& profile : document.profiles) {
        std::size_t weight = 1;
        for (const auto& page : profile.pages)
            weight += 1 + page.controls.size();
        weights.push_back(weight);
        controls += weight;
    }
    if (controls < kParallelControls || threads < 2 || weights.size() < 2)
        return std::nullopt;
    return parallel::split(weights, threads * 2);
}

std::string filePartOf(const PadConfig& document, const std::vector<std::size_t>& bounds, std::size_t r)
{
    return filePart(document, bounds[r], bounds[r + 1], r == 0, r + 2 == bounds.size());
}

QByteArray linePartOf(const PadConfig& document, const std::vector<std::size_t>& bounds, std::size_t r)
{
    return linePart(document, bounds[r], bounds[r + 1], r == 0, r + 2 == bounds.size());
}

void writeWhole(ConfigStore::Prepared& p, std::size_t lineBytes)
{
    const std::size_t all = p.document.profiles.size();
    p.line = linePart(p.document, 0, all, true, true, lineBytes);
    p.fileText = filePart(p.document, 0, all, true, true, static_cast<std::size_t>(p.line.size()) * 3 / 2);
}

} // namespace

ConfigStore::Prepared ConfigStore::prepare(PadConfig document)
{
    Prepared p;
    p.document = std::move(document);
    const std::size_t threads = parallel::threads();
    const auto bounds = partsOf(p.document, threads);
    if (!bounds) {
        writeWhole(p, 0);
        return p;
    }
    const std::size_t parts = bounds->size() - 1;
    std::vector<std::string> fileParts(parts);
    std::vector<QByteArray> lineParts(parts);
    parallel::forEach(2 * parts, threads, [&](std::size_t i) {
        if (i < parts)
            fileParts[i] = filePartOf(p.document, *bounds, i);
        else
            lineParts[i - parts] = linePartOf(p.document, *bounds, i - parts);
    });
    parallel::forEach(2, 2, [&](std::size_t i) {
        if (i == 0)
            p.fileText = joined(fileParts);
        else
            p.line = joined(lineParts);
    });
    return p;
}

ConfigStore::Prepared ConfigStore::prepareStaged(PadConfig document, const std::string& file, std::size_t lineBytes)
{
    Prepared p;
    p.document = std::move(document);
    const std::size_t threads = parallel::threads();
    const auto bounds = partsOf(p.document, threads);
    if (!bounds) {
        writeWhole(p, lineBytes);
        stage(p, file, {p.fileText});
        return p;
    }
    // The file's text first, on every thread: writing and syncing it takes longest. The pads'
    // line is written meanwhile, and the file's text is put together for the record.
    const std::size_t parts = bounds->size() - 1;
    std::vector<std::string> fileParts(parts);
    parallel::forEach(parts, threads, [&](std::size_t i) { fileParts[i] = filePartOf(p.document, *bounds, i); });
    std::vector<QByteArray> lineParts(parts);
    auto rest = [&] {
        parallel::forEach(parts, threads - 1, [&](std::size_t i) { lineParts[i] = linePartOf(p.document, *bounds, i); });
        p.line = joined(lineParts);
    };
    std::future<void> aside;
    try {
        aside = std::async(std::launch::async, rest);
    } catch (const std::system_error&) {
        // No thread to be had: after the file.
    }
    stage(p, file, std::vector<std::string_view>(fileParts.begin(), fileParts.end()));
    if (aside.valid())
        aside.get();
    else
        rest();
    // The text is needed whole only where it was not staged and is written when stored.
    if (p.stagedFile.empty())
        p.fileText = joined(fileParts);
    else
        p.fileParts = std::move(fileParts);
    return p;
}

std::size_t ConfigStore::Prepared::fileSize() const
{
    std::size_t size = fileText.size();
    for (const auto& part : fileParts)
        size += part.size();
    return size;
}

PadConfig ConfigStore::successorOf(PadConfig&& draft, std::int64_t storedRevision)
{
    PadConfig next;
    next.schemaVersion = 1;
    next.revision = storedRevision + 1;
    next.autoSwitch = draft.autoSwitch;
    next.defaultProfileId = std::move(draft.defaultProfileId);
    next.profiles = std::move(draft.profiles);
    return next;
}

bool ConfigStore::save(PadConfig document)
{
    return save(prepare(std::move(document)));
}

namespace {

// The mode bits of a file; none when it cannot be looked at.
std::optional<std::filesystem::perms> modeOf(const std::string& path)
{
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status))
        return std::nullopt;
    return status.permissions();
}

} // namespace

void ConfigStore::stage(Prepared& prepared, const std::string& file, const std::vector<std::string_view>& pieces)
{
    // A link stays a link: the file it leads to is the one replaced.
    std::string target = resolveLinks(file);
    std::string staged = target + ".incoming-" + newUuid();
    if (!writeFileAtomically(staged, pieces))
        return;
    if (auto mode = modeOf(target)) {
        std::error_code error;
        std::filesystem::permissions(staged, *mode, std::filesystem::perm_options::replace, error);
        if (error) {
            std::filesystem::remove(staged, error);
            return;
        }
    }
    prepared.stagedFile = std::move(staged);
    // Linked here, so that the rename on the event loop frees nothing.
    if (auto held = holdFile(target))
        prepared.replacedFiles.push_back(std::move(held));
    prepared.stagedTarget = std::move(target);
}

void ConfigStore::discard(Prepared& prepared)
{
    if (prepared.stagedFile.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove(prepared.stagedFile, ignored);
    prepared.stagedFile.clear();
    prepared.stagedTarget.clear();
}

bool ConfigStore::commitStaged(Prepared& prepared)
{
    if (prepared.stagedFile.empty())
        return false;
    if (unreadableInPlace_ && !setAsideUnreadable()) {
        discard(prepared);
        return false;
    }
    // The links may have been pointed elsewhere since: then it is written where they lead now.
    const std::string target = resolveLinks(url_);
    if (target != prepared.stagedTarget) {
        discard(prepared);
        return false;
    }
    std::error_code error;
    const auto mode = modeOf(target);
    if (mode && modeOf(prepared.stagedFile) != mode)
        std::filesystem::permissions(prepared.stagedFile, *mode, std::filesystem::perm_options::replace, error);
    // Replaced since it was linked: linking is cheap, freeing is not.
    if (mode && (prepared.replacedFiles.empty()
                 || !std::filesystem::equivalent(prepared.replacedFiles.back()->path(), target, error)))
        if (auto held = holdFile(target))
            prepared.replacedFiles.push_back(std::move(held));
    std::filesystem::rename(prepared.stagedFile, target, error);
    if (error) {
        discard(prepared);
        return false;
    }
    prepared.stagedFile.clear();
    prepared.stagedTarget.clear();
    writeError_.clear();
    writeFailure_.reset();
    return true;
}

bool ConfigStore::save(Prepared prepared)
{
    // On disk first: no one may see a revision that a restart would lose. A staged text only
    // needs its rename; when that cannot be done, it is written here after all.
    if (!commitStaged(prepared)) {
        // Replaced here after all: a large old file is held aside all the same, so that its
        // blocks are freed where the rest of it is.
        if (fileSize_ > kLargeDocument && releaseLarge && prepared.replacedFiles.empty())
            if (auto held = holdFile(resolveLinks(url_)))
                prepared.replacedFiles.push_back(std::move(held));
        if (!write(prepared)) {
            letGo(std::move(prepared));
            return false;
        }
    }
    // The old document, its line and the new one's file text are taken apart here only when
    // small: large ones are handed on whole, moved, never walked on this thread.
    const std::size_t written = prepared.fileSize();
    const bool large = fileSize_ > kLargeDocument || written > kLargeDocument;
    replaceDocument(std::move(prepared.document), large);
    Prepared dropped;
    dropped.line = std::exchange(configLine_, std::move(prepared.line));
    fileSize_ = written;
    dropped.fileText = std::move(prepared.fileText);
    dropped.fileParts = std::move(prepared.fileParts);
    dropped.replacedFiles = std::move(prepared.replacedFiles);
    if ((large || !dropped.replacedFiles.empty()) && releaseLarge)
        releaseLarge(std::move(dropped));
    emit configChanged();
    return true;
}

void ConfigStore::letGo(Prepared&& prepared)
{
    if (releaseLarge && (prepared.fileSize() > kLargeDocument || !prepared.replacedFiles.empty()))
        releaseLarge(std::move(prepared));
}

const QByteArray& ConfigStore::configLine() const
{
    if (configLine_.isEmpty()) { // a document read from the file: encoded on first use, not copied
        Json message = Json::object();
        message["kind"] = rawValue(HostMessage::Kind::config);
        message["config"] = config_->encode();
        configLine_ = PadWire::lineBytes(message);
    }
    return configLine_;
}

bool ConfigStore::write(const Prepared& prepared)
{
    writeError_.clear();
    writeFailure_.reset();
    if (unreadableInPlace_ && !setAsideUnreadable()) {
        writeError_ = "unreadable file in the way";
        writeFailure_ = WriteFailure{false, url_, writeError_};
        return false;
    }
    const bool written = prepared.fileParts.empty()
        ? writeFileAtomically(url_, prepared.fileText, FileAccess::ordinary, &writeError_)
        : writeFileAtomically(url_, std::vector<std::string_view>(prepared.fileParts.begin(), prepared.fileParts.end()),
                              FileAccess::ordinary, &writeError_);
    if (!written) {
        if (writeError_.empty())
            writeError_ = "unknown error";
        diagnoseWriteFailure(prepared.fileSize());
        return false;
    }
    return true;
}

namespace {

// Why nothing can be made in `folder`, in the system's words (a read-only file system, no
// permission, no room); none when something can.
std::optional<std::error_code> cannotMakeIn(const std::string& folder, const std::string& name)
{
    const std::string probe = folder + "/." + name + ".probe-" + newUuid();
    std::error_code error;
    if (!std::filesystem::create_directory(probe, error))
        return error ? error : std::make_error_code(std::errc::file_exists);
    std::filesystem::remove(probe, error);
    return std::nullopt;
}

} // namespace

void ConfigStore::diagnoseWriteFailure(std::size_t bytes)
{
    // The saver's own words name the temporary file whichever was at fault, and a write that
    // broke off at its end has none: the folder is looked at first, since a file cannot be
    // written in a folder that cannot take it, then the room left there.
    const std::string target = resolveLinks(url_);
    const QFileInfo file(QString::fromStdString(target));
    const QFileInfo folder(file.absolutePath());
    const std::string folderPath = folder.absoluteFilePath().toStdString();
    auto reason = [](int code) { return std::generic_category().message(code); };
    std::error_code error;
    const auto room = std::filesystem::space(folderPath, error);
    if (!folder.exists() && !folder.isSymLink())
        writeFailure_ = WriteFailure{true, folderPath, reason(ENOENT)};
    else if (!folder.isDir())
        writeFailure_ = WriteFailure{true, folderPath, reason(ENOTDIR)};
    else if (auto cause = cannotMakeIn(folderPath, file.fileName().toStdString()))
        writeFailure_ = WriteFailure{true, folderPath, cause->message()};
    else if (file.isDir())
        writeFailure_ = WriteFailure{false, target, reason(EISDIR)};
    else if (file.exists() && !file.isWritable())
        writeFailure_ = WriteFailure{false, target, reason(EACCES)};
    else if (!error && room.available < bytes)
        writeFailure_ = WriteFailure{true, folderPath, reason(ENOSPC)};
    else
        writeFailure_ = WriteFailure{false, target, writeError_};
    writeError_ = writeFailure_->reason;
}

void ConfigStore::documentChanged()
{
    controlIndex_.clear();
    controlIndexBuilt_ = false;
}

void ConfigStore::replaceDocument(PadConfig document, bool large)
{
    documentChanged();
    std::shared_ptr<const PadConfig> old = std::exchange(config_, std::make_shared<const PadConfig>(std::move(document)));
    if (large && dispose)
        dispose(std::move(old));
}

namespace {

void indexControls(const std::vector<PadConfig::Control>& controls,
                   std::unordered_map<std::string_view, const PadConfig::Control*>& index)
{
    for (const auto& c : controls) {
        index.try_emplace(c.id, &c); // an id seen before keeps its earlier control
        if (c.children)
            indexControls(*c.children, index);
    }
}

} // namespace

const PadConfig::Control* ConfigStore::findControl(const std::string& id) const
{
    if (!controlIndexBuilt_) {
        for (const auto& profile : config_->profiles)
            for (const auto& page : profile.pages)
                indexControls(page.controls, controlIndex_);
        controlIndexBuilt_ = true;
    }
    auto it = controlIndex_.find(std::string_view(id));
    return it == controlIndex_.end() ? nullptr : it->second;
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

ConfigStore::ApplyResult ConfigStore::apply(PadConfig edit, std::optional<std::int64_t> baseRevision)
{
    if (!baseRevision || *baseRevision != config_->revision || !successor(PadConfig{}))
        return ApplyResult::refused;
    return apply(prepare(successorOf(std::move(edit), config_->revision)), baseRevision);
}

ConfigStore::ApplyResult ConfigStore::apply(Prepared edit, std::optional<std::int64_t> baseRevision)
{
    if (!baseRevision || *baseRevision != config_->revision || !successor(PadConfig{})
        || edit.document.revision != config_->revision + 1) {
        discard(edit);
        letGo(std::move(edit));
        return ApplyResult::refused;
    }
    return save(std::move(edit)) ? ApplyResult::saved : ApplyResult::notWritten;
}

std::optional<PadConfig> ConfigStore::successor(const PadConfig& draft) const
{
    if (config_->revision == std::numeric_limits<std::int64_t>::max())
        return std::nullopt;
    PadConfig next;
    next.schemaVersion = 1;
    next.revision = config_->revision + 1;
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
