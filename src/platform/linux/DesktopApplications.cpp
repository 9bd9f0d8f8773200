#include "platform/linux/DesktopApplications.h"

#include "platform/linux/PreferredLanguages.h"
#include "platform/linux/DesktopCommand.h"
#include "platform/linux/DesktopEntries.h"
#include "platform/linux/XdgPaths.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QStringList>

namespace corvane {

namespace {

ApplicationInfo infoOf(const DesktopEntry& entry)
{
    return {entry.id, entry.name, entry.icon, entry.path};
}

// The desktop-file id of a file under one of the applications folders: its path below that
// folder with "/" turned into "-"; else its file name. Without ".desktop" in both cases.
std::string desktopFileId(const QString& filePath)
{
    const QString clean = QDir::cleanPath(filePath);
    QString relative;
    for (const auto& dir : applicationDirectories()) {
        const QString folder = QDir::cleanPath(QString::fromStdString(dir)) + QLatin1Char('/');
        if (clean.startsWith(folder)) {
            relative = clean.mid(folder.size());
            relative.replace(QLatin1Char('/'), QLatin1Char('-'));
            break;
        }
    }
    if (relative.isEmpty())
        relative = QFileInfo(clean).fileName();
    relative.chop(int(sizeof(".desktop")) - 1);
    return relative.toStdString();
}

// Qt without a desktop platform theme (offscreen, a bare X session) looks only in ":/icons"
// and knows no theme; then the XDG folders' icon themes and pixmaps are what the desktop uses.
void prepareIconTheme()
{
    static const bool platformGivesPaths = [] {
        const QStringList paths = QIcon::themeSearchPaths();
        return !(paths.isEmpty() || paths == QStringList{QStringLiteral(":/icons")});
    }();
    static const bool platformGivesTheme = !QIcon::themeName().isEmpty();
    if (!platformGivesPaths) {
        // Read every time: the folders come from the environment, which tests change.
        QStringList icons, pixmaps;
        for (const auto& folder : xdgDataFolders()) {
            icons << QString::fromStdString(folder + "/icons");
            pixmaps << QString::fromStdString(folder + "/pixmaps");
        }
        if (QIcon::themeSearchPaths() != icons)
            QIcon::setThemeSearchPaths(icons);
        if (QIcon::fallbackSearchPaths() != pixmaps)
            QIcon::setFallbackSearchPaths(pixmaps);
    }
    if (!platformGivesTheme && QIcon::themeName().isEmpty())
        QIcon::setThemeName(QStringLiteral("hicolor"));
}

QImage imageFile(const QString& path, int size)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > DesktopApplications::kMaxIconFileBytes)
        return {};
    QImageReader reader(path);
    const QSize full = reader.size();
    if (full.isValid() && (full.width() > size || full.height() > size))
        reader.setScaledSize(full.scaled(size, size, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    return reader.read(); // null when it cannot be decoded
}

} // namespace

DesktopApplications::DesktopApplications() : DesktopApplications(preferredLanguages()) { }

DesktopApplications::DesktopApplications(std::vector<std::string> languages)
    : languages_(std::move(languages))
{
}

std::optional<ApplicationInfo> DesktopApplications::applicationAt(const std::string& path) const
{
    const QString filePath = QString::fromStdString(path);
    if (!filePath.endsWith(QStringLiteral(".desktop")))
        return std::nullopt;
    QFile file(filePath);
    const QFileInfo info(filePath);
    if (!info.isFile() || info.size() > kMaxEntryBytes || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = file.read(kMaxEntryBytes + 1);
    if (text.size() > kMaxEntryBytes)
        return std::nullopt; // grew while we looked
    auto entry = parseDesktopEntry(std::string_view(text.constData(), std::size_t(text.size())),
        desktopFileId(info.absoluteFilePath()), languages_);
    if (!entry)
        return std::nullopt;
    entry->path = info.absoluteFilePath().toStdString();
    return infoOf(*entry);
}

std::vector<ApplicationInfo> DesktopApplications::installed() const
{
    // What the desktop's own menu leaves out still opens and is still matched, but is not listed.
    const std::vector<std::string> desktops = currentDesktops();
    std::vector<ApplicationInfo> out;
    for (const auto& entry : readDesktopEntries(applicationDirectories(), languages_))
        if (!entry.noDisplay && shownIn(entry, desktops) && (entry.tryExec.empty() || findProgram(entry.tryExec)))
            out.push_back(infoOf(entry));
    return out;
}

namespace {

QImage iconImage(const std::string& icon, int size)
{
    if (icon.empty() || size < 1)
        return {};
    QString name = QString::fromStdString(icon);
    if (name.startsWith(QLatin1Char('/')))
        return imageFile(name, size);
    if (name.contains(QLatin1Char('/')))
        return {}; // neither a path nor a theme name
    // Entries sometimes name a theme icon with its file's extension.
    for (const char* ext : {".png", ".svg", ".xpm"})
        if (name.endsWith(QLatin1String(ext)))
            name.chop(4);
    prepareIconTheme();
    const QIcon themed = QIcon::fromTheme(name);
    if (themed.isNull())
        return {};
    return themed.pixmap(QSize(size, size)).toImage();
}

} // namespace

std::vector<std::uint8_t> DesktopApplications::iconPNG(const std::string& icon, int size) const
{
    const QImage image = iconImage(icon, size);
    QByteArray png;
    QBuffer buffer(&png);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return {};
    return std::vector<std::uint8_t>(png.begin(), png.end());
}

} // namespace corvane
