#pragma once
// The modal open panels of the editor: an application, a file or folder for a button to open,
// and a picture for a control's face. Views reach them through `Chooser::current()`, which tests
// replace with a scripted one.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class QWidget;

namespace corvane {

class Applications;
class UserDefaults;

class Chooser {
public:
    virtual ~Chooser() = default;

    // An application's desktop entry file, as a file URL; nothing when cancelled.
    virtual std::optional<QUrl> chooseApp(QWidget* parent) = 0;
    // An existing file or folder, as a file URL; nothing when cancelled.
    virtual std::optional<QUrl> chooseFile(QWidget* parent) = 0;
    // A picture file's path for a control's face; nothing when cancelled.
    virtual std::optional<QString> choosePicture(QWidget* parent) = 0;

    // The panels in use: the desktop's file dialogs unless replaced.
    static Chooser& current();
    // Replaces the panels (tests); nullptr goes back to the file dialogs. The chooser is not owned.
    static void setCurrent(Chooser* chooser);
};

// The desktop's file dialogs (GTK's or the portal's where the desktop offers them, else Qt's).
// With user defaults, each panel opens where it was last used, kept under its own key.
class FileDialogChooser final : public Chooser {
public:
    FileDialogChooser() = default;
    // The application panel shows each entry by its application's name.
    explicit FileDialogChooser(const Applications& applications) : applications_(&applications) { }
    FileDialogChooser(const Applications& applications, UserDefaults& defaults)
        : applications_(&applications), defaults_(&defaults)
    {
    }
    explicit FileDialogChooser(UserDefaults& defaults) : defaults_(&defaults) { }

    // The user-defaults keys of each panel's last folder.
    static constexpr const char* kAppFolderKey = "appChooserFolder";
    static constexpr const char* kFileFolderKey = "fileChooserFolder";
    static constexpr const char* kPictureFolderKey = "pictureChooserFolder";

    std::optional<QUrl> chooseApp(QWidget* parent) override;
    std::optional<QUrl> chooseFile(QWidget* parent) override;
    std::optional<QString> choosePicture(QWidget* parent) override;

    // The applications folders that exist, the user's ($XDG_DATA_HOME) first, then those of the
    // data directories in their order.
    static QStringList applicationsFolders();
    // The first of them, else empty: where the application panel opens.
    static QString applicationsFolder();

private:
    // The folder a panel opens on: its own last one while it exists, else `fallback`.
    QString startFolder(const char* key, const QString& fallback) const;
    void remember(const char* key, const QString& folder);

    const Applications* applications_ = nullptr;
    UserDefaults* defaults_ = nullptr;
};

} // namespace corvane
