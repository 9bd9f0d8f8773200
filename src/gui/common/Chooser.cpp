/*
 * Runs the modal file dialogs behind `Chooser` and holds the replaceable current chooser. Each
 * panel takes the same path: `startFolder` picks the folder to open on, `prepare` sets up the
 * dialog, and after an accepted choice `remember` stores the folder for the next time. The
 * application and file panels use helper classes, one showing application names in place of file
 * names, the other letting a folder be accepted. Both the application list and the user defaults
 * may be absent; the panels then show plain file names and open on their fallback folders.
 */
#include "gui/common/Chooser.h"

#include "model/LocalizedOrder.h"
#include "platform/Applications.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHash>
#include <QImageReader>
#include <QSortFilterProxyModel>
#include <QStandardPaths>

namespace corvane {

namespace {

// Not owned: whoever sets it must keep it alive until it is replaced or set back to nullptr.
Chooser* replaced = nullptr;

// QFileDialog chooses files or folders, never either: this one takes a file as usual and a
// folder when it is selected and "開く" is pressed (a double click still enters it).
class FileOrFolderDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    // Stays empty until a choice is accepted, so the caller reads this rather than
    // `selectedFiles()`.
    QString chosen;

    // `QFileDialog::accept` in a file mode enters a selected folder instead of closing. For a
    // single folder this goes straight to `QDialog::accept`, which closes the dialog with that
    // folder as the result.
    void accept() override
    {
        const QStringList files = selectedFiles();
        if (files.size() == 1 && QFileInfo(files.front()).isDir()) {
            chosen = files.front();
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
        // The base class may return with the dialog still open, for instance when the typed file
        // does not exist, so the result is checked before the choice is taken.
        if (result() == QDialog::Accepted && !selectedFiles().isEmpty())
            chosen = selectedFiles().front();
    }
};

// The file panel's list with each desktop entry shown by its application's name, sorted by what
// is shown (folders first). Entries that are no application keep their file names.
class ApplicationNames final : public QSortFilterProxyModel {
public:
    // Holds only a reference: `applications` must outlive this model.
    explicit ApplicationNames(const Applications& applications) : applications_(applications) { }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (index.column() == 0 && (role == Qt::DisplayRole || role == Qt::AccessibleTextRole))
            if (const QString name = nameOf(mapToSource(index)); !name.isEmpty())
                return name;
        return QSortFilterProxyModel::data(index, role);
    }

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override
    {
        // The cast relies on the model being installed in a `QFileDialog`, which puts its own
        // `QFileSystemModel` underneath.
        const auto* files = static_cast<const QFileSystemModel*>(sourceModel());
        const bool leftFolder = files->isDir(left), rightFolder = files->isDir(right);
        if (leftFolder != rightFolder)
            return leftFolder;
        // Only the name column shows replaced text; the other columns keep the standard
        // comparison, still with folders first.
        if (left.column() != 0)
            return QSortFilterProxyModel::lessThan(left, right);
        // Compares the text that `data` shows. An entry a.desktop named "Zebra" is therefore
        // placed by "Zebra", not by "a".
        auto shown = [&](const QModelIndex& i) {
            const QString name = nameOf(i);
            return (name.isEmpty() ? files->fileName(i) : name).toStdString();
        };
        return order_(shown(left), shown(right));
    }

private:
    // Gives the application's name for a desktop entry and an empty string for everything else,
    // which callers take as "use the file name". Takes an index of the source model, so `data` has
    // to map its own index first.
    QString nameOf(const QModelIndex& source) const
    {
        const QString path = source.data(QFileSystemModel::FilePathRole).toString();
        if (!path.endsWith(QStringLiteral(".desktop")))
            return {};
        auto cached = names_.constFind(path);
        // Sorting and painting ask for the same paths again and again, so each is looked up once.
        // Entries that are no application are stored as empty strings and are not looked up again
        // either.
        if (cached == names_.constEnd()) {
            const auto info = applications_.applicationAt(path.toStdString());
            cached = names_.insert(path, info ? QString::fromStdString(info->name) : QString());
        }
        return *cached;
    }

    const Applications& applications_;
    LocalizedOrder order_;
    mutable QHash<QString, QString> names_;
};

} // namespace

Chooser& Chooser::current()
{
    // Built without applications or defaults, so this fallback shows file names and remembers no
    // folders.
    static FileDialogChooser dialogs;
    return replaced != nullptr ? *replaced : dialogs;
}

void Chooser::setCurrent(Chooser* chooser) { replaced = chooser; }

QStringList FileDialogChooser::applicationsFolders()
{
    QStringList folders;
    // Paths are cleaned before comparing, so /usr/share/applications and /usr/share/applications/
    // count as one folder. The first occurrence keeps its place, which preserves the order of
    // precedence.
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
        if (QFileInfo(folder).isDir() && !folders.contains(QDir::cleanPath(folder)))
            folders << QDir::cleanPath(folder);
    return folders;
}

QString FileDialogChooser::applicationsFolder()
{
    const QStringList folders = applicationsFolders();
    return folders.isEmpty() ? QString() : folders.front();
}

QString FileDialogChooser::startFolder(const char* key, const QString& fallback) const
{
    // A stored folder that has since been removed, or is no folder, falls through to the fallback.
    if (defaults_ != nullptr)
        if (const auto stored = defaults_->stringValue(key))
            if (const QString folder = QString::fromStdString(*stored); QFileInfo(folder).isDir())
                return folder;
    return fallback;
}

void FileDialogChooser::remember(const char* key, const QString& folder)
{
    if (defaults_ != nullptr && !folder.isEmpty())
        defaults_->set(key, folder.toStdString());
}

namespace {

// Every panel is set up alike, from nothing Qt keeps for all of its file dialogs (QtProject.conf
// shares one last folder and one sidebar between them): its own folder and its own places.
void prepare(QFileDialog& dialog, const QString& folder, const QList<QUrl>& places)
{
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDirectory(folder);
    dialog.setSidebarUrls(places);
    dialog.setHistory({});
}

QList<QUrl> homePlaces()
{
    // Qt's own defaults: the computer and the home folder.
    return {QUrl(QStringLiteral("file:")), QUrl::fromLocalFile(QDir::homePath())};
}

} // namespace

std::optional<QUrl> FileDialogChooser::chooseApp(QWidget* parent)
{
    QFileDialog dialog(parent);
    const QStringList folders = applicationsFolders();
    QList<QUrl> places;
    for (const QString& folder : folders)
        places << QUrl::fromLocalFile(folder);
    prepare(dialog, startFolder(kAppFolderKey, folders.isEmpty() ? QDir::homePath() : folders.front()),
        places.isEmpty() ? homePlaces() : places);
    dialog.setNameFilter(QStringLiteral("*.desktop"));
    if (applications_ != nullptr) {
        // Names in place of file names: only Qt's own dialog shows them.
        auto* names = new ApplicationNames(*applications_);
        // The dialog takes ownership of the model, so it goes away with the dialog at the end of
        // this call.
        dialog.setProxyModel(names);
        // The proxy keeps the source order until it is told to sort; only then is `lessThan` used.
        names->sort(0);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString chosen = dialog.selectedFiles().front();
    remember(kAppFolderKey, QFileInfo(chosen).absolutePath());
    return QUrl::fromLocalFile(chosen);
}

std::optional<QUrl> FileDialogChooser::chooseFile(QWidget* parent)
{
    // A desktop's dialog takes a file or a folder, never either: this one stays Qt's own.
    FileOrFolderDialog dialog(parent);
    prepare(dialog, startFolder(kFileFolderKey, QDir::homePath()), homePlaces());
    dialog.setWindowTitle(QStringLiteral("ボタンで開くファイルかフォルダを選んでください"));
    if (dialog.exec() != QDialog::Accepted || dialog.chosen.isEmpty())
        return std::nullopt;
    QString path = dialog.chosen;
    // Cleaning drops a trailing slash, so for /data/music/ the folder kept is /data and not
    // /data/music itself. The panel then reopens where the chosen folder can be seen and selected.
    remember(kFileFolderKey, QFileInfo(QDir::cleanPath(path)).absolutePath());
    // A folder's URL ends in a slash, which tells it apart from a file's by its text alone. The
    // root folder already has one and gets no second.
    if (QFileInfo(path).isDir() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return QUrl::fromLocalFile(path);
}

std::optional<QString> FileDialogChooser::choosePicture(QWidget* parent)
{
    QStringList patterns;
    // The filter follows the image plugins installed: with only png and svg it would read "画像
    // (*.png *.svg)".
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    QFileDialog dialog(parent, QStringLiteral("アイコンにする画像を選んでください"));
    QList<QUrl> places = homePlaces();
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The pictures folder may be configured but not exist. It is then left out of the sidebar, and
    // the home folder becomes the fallback.
    if (QFileInfo(pictures).isDir())
        places << QUrl::fromLocalFile(pictures);
    else
        pictures = QDir::homePath();
    prepare(dialog, startFolder(kPictureFolderKey, pictures), places);
    dialog.setNameFilter(QStringLiteral("画像 (%1)").arg(patterns.join(QLatin1Char(' '))));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString chosen = dialog.selectedFiles().front();
    remember(kPictureFolderKey, QFileInfo(chosen).absolutePath());
    return chosen;
}

} // namespace corvane
