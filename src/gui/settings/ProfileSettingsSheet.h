#pragma once
// The settings of one scene, as a sheet over the settings window: its name (stored as it is
// typed), the applications that switch to it, whether it is the default scene, and the switch
// for changing scenes by the front application (shared by all scenes). Every change goes to the
// editor model at once; there is nothing to cancel. The sheet closes by itself when its scene
// goes away (a pad's edit removed it).

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace corvane {

class Applications;
class SettingsModel;

class ProfileSettingsSheet : public QDialog {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("シーンの設定");
    static inline const QString kName = QStringLiteral("名前");
    static inline const QString kApps = QStringLiteral("切り替えるアプリ");
    static inline const QString kAddApp = QStringLiteral("アプリを選んで足す…");
    static inline const QString kAppsNote = QStringLiteral("このアプリが手前に来たら、このシーンに切り替えます");
    static inline const QString kDefault = QStringLiteral("合うアプリが無い時はこのシーン");
    static inline const QString kAutoSwitch = QStringLiteral("手前のアプリでシーンを切り替える（全部のシーン）");
    static inline const QString kClose = QStringLiteral("閉じる");
    static constexpr int kWidth = 460;
    static constexpr int kAppIconSize = 16;

    // `applications` names and draws the listed applications (none: ids only); `close` ends the
    // editing (the sidebar's editing state).
    ProfileSettingsSheet(SettingsModel& model, const Applications* applications, std::string profileId,
                         std::function<void()> close, QWidget* parent = nullptr);

    const std::string& profileId() const { return profileId_; }

    // What the application rows show, in order.
    struct AppRow {
        std::string id;
        QString name;
        bool hasIcon = false;
    };
    std::vector<AppRow> appRows() const { return rows_; }
    // The remove button of the row for `appId`; null when not listed.
    QPushButton* removeButton(const std::string& appId) const;

    QLineEdit* nameField() const { return name_; }
    QPushButton* addAppButton() const { return addApp_; }
    QCheckBox* defaultSwitch() const { return default_; }
    QCheckBox* autoSwitch() const { return autoSwitch_; }
    QPushButton* closeButton() const { return close_; }

    // Picks an application and adds it to the scene (cancel or no application: nothing).
    void chooseAndAddApp();
    // Escape ends the editing like "閉じる".
    void reject() override;

private:
    void refresh();
    void rebuildAppRows(const std::vector<std::string>& apps);
    void finish();

    SettingsModel& model_;
    const Applications* applications_;
    std::string profileId_;
    std::function<void()> closeAction_;
    bool closing_ = false;
    QLineEdit* name_ = nullptr;
    QVBoxLayout* appsLayout_ = nullptr;
    QWidget* appsBox_ = nullptr;
    QPushButton* addApp_ = nullptr;
    QCheckBox* default_ = nullptr;
    QCheckBox* autoSwitch_ = nullptr;
    QPushButton* close_ = nullptr;
    std::vector<std::string> shownApps_;
    bool appsShown_ = false;
    std::vector<AppRow> rows_;
    std::vector<std::pair<std::string, QPushButton*>> removeButtons_;
};

} // namespace corvane
