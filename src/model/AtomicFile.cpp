#include "model/AtomicFile.h"

#include "model/Uuid.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <filesystem>
#include <system_error>

namespace corvane {

namespace {
QString q(const std::string& text) { return QString::fromStdString(text); }
} // namespace

std::optional<std::string> readWholeFile(const std::string& path)
{
    QFile file(q(path));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes.toStdString();
}

bool writeFileAtomically(const std::string& path, std::string_view bytes, FileAccess access, std::string* error)
{
    return writeFileAtomically(path, std::vector<std::string_view>{bytes}, access, error);
}

bool writeFileAtomically(const std::string& path, const std::vector<std::string_view>& pieces, FileAccess access,
                         std::string* error)
{
    QFileInfo info(q(path));
    QDir().mkpath(info.absolutePath()); // a failure shows up when the file is opened
    QSaveFile file(info.absoluteFilePath());
    auto fail = [&] {
        if (error)
            *error = file.errorString().toStdString();
        file.cancelWriting();
        return false;
    };
    // Unbuffered: QSaveFile misses a write that fails when its buffer is flushed at commit (a
    // full disk), and would put an empty file in place of the old one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail();
    // Set on the temporary file, so the replaced file never exists with wider access.
    if (access == FileAccess::ownerOnly && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return fail();
    for (const auto piece : pieces) {
        const auto size = static_cast<qint64>(piece.size());
        if (file.write(piece.data(), size) != size)
            return fail();
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString().toStdString();
        return false;
    }
    return true;
}

std::string fileStamp(std::chrono::system_clock::time_point when)
{
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    // A fixed numeric format: independent of the process locale.
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
}

std::optional<std::string> moveAside(const std::string& path, const std::string& stamp)
{
    const std::string base = path + ".unreadable-" + stamp;
    for (int n = 1; n < 1000; ++n) {
        std::string candidate = n == 1 ? base : base + "-" + std::to_string(n);
        QFileInfo target(q(candidate));
        if (target.exists() || target.isSymLink())
            continue;
        if (QFile::rename(q(path), q(candidate)))
            return candidate;
        return std::nullopt;
    }
    return std::nullopt;
}

std::string resolveLinks(const std::string& path)
{
    namespace fs = std::filesystem;
    fs::path at(path);
    std::error_code error;
    // As many hops as the kernel follows before it calls it a loop.
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(at, error)); ++hops) {
        const fs::path next = fs::read_symlink(at, error);
        if (error)
            break;
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    return at.lexically_normal().string();
}

HeldFile::~HeldFile()
{
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

std::shared_ptr<HeldFile> holdFile(const std::string& file)
{
    const std::string name = file + ".replaced-" + newUuid();
    std::error_code error;
    std::filesystem::create_hard_link(file, name, error);
    if (error)
        return nullptr;
    return std::make_shared<HeldFile>(name);
}

} // namespace corvane
