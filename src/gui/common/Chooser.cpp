#include "gui/common/Chooser.h"

#include "model/LocalizedOrder.h"
#include "platform/Applications.h"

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

Chooser* replaced = nullptr;

// QFileDialog chooses files or folders, never either: this one takes a file as usual and a
// folder when it is selected and "開く" is pressed (a double click still enters it).
class FileOrFolderDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    QString chosen;

    void accept() override
    {
        const QStringList files = selectedFiles();
        if (files.size() == 1 && QFileInfo(files.front()).isDir()) {
            chosen = files.front();
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
        if (result() == QDialog::Accepted && !selectedFiles().isEmpty())
            chosen = selectedFiles().front();
    }
};

// The file panel's list with each desktop entry shown by its application's name, sorted by what
// is shown (folders first). Entries that are no application keep their file names.
class ApplicationNames final : public QSortFilterProxyModel {
public:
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
        const auto* files = static_cast<const QFileSystemModel*>(sourceModel());
        const bool leftFolder = files->isDir(left), rightFolder = files->isDir(right);
        if (leftFolder != rightFolder)
            return leftFolder;
        if (left.column() != 0)
            return QSortFilterProxyModel::lessThan(left, right);
        auto shown = [&](const QModelIndex& i) {
            const QString name = nameOf(i);
            return (name.isEmpty() ? files->fileName(i) : name).toStdString();
        };
        return order_(shown(left), shown(right));
    }

private:
    QString nameOf(const QModelIndex& source) const
    {
        const QString path = source.data(QFileSystemModel::FilePathRole).toString();
        if (!path.endsWith(QStringLiteral(".desktop")))
            return {};
        auto cached = names_.constFind(path);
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
    static FileDialogChooser dialogs;
    return replaced != nullptr ? *replaced : dialogs;
}

void Chooser::setCurrent(Chooser* chooser) { replaced = chooser; }

QStringList FileDialogChooser::applicationsFolders()
{
    QStringList folders;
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

std::optional<QUrl> FileDialogChooser::chooseApp(QWidget* parent)
{
    QFileDialog dialog(parent);
    // Qt's own: a desktop's native dialog would need GLib's event loop, which this program does not run.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    const QStringList folders = applicationsFolders();
    if (!folders.isEmpty())
        dialog.setDirectory(folders.front());
    dialog.setNameFilter(QStringLiteral("*.desktop"));
    if (applications_ != nullptr) {
        // Names in place of file names need the dialog's own list.
        auto* names = new ApplicationNames(*applications_);
        dialog.setProxyModel(names);
        names->sort(0);
        QList<QUrl> places;
        for (const QString& folder : folders)
            places << QUrl::fromLocalFile(folder);
        dialog.setSidebarUrls(places);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QUrl::fromLocalFile(dialog.selectedFiles().front());
}

std::optional<QUrl> FileDialogChooser::chooseFile(QWidget* parent)
{
    FileOrFolderDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setWindowTitle(QStringLiteral("ボタンで開くファイルかフォルダを選んでください"));
    if (dialog.exec() != QDialog::Accepted || dialog.chosen.isEmpty())
        return std::nullopt;
    QString path = dialog.chosen;
    if (QFileInfo(path).isDir() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return QUrl::fromLocalFile(path);
}

std::optional<QString> FileDialogChooser::choosePicture(QWidget* parent)
{
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    QFileDialog dialog(parent, QStringLiteral("アイコンにする画像を選んでください"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("画像 (%1)").arg(patterns.join(QLatin1Char(' '))));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

} // namespace corvane
