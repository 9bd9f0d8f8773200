#pragma once
// The settings window: made once, on the first request, with the one editor model of the
// process; closing it only hides it, and every later request brings the same window (with the
// same model, selection and undo records) back to the front. Its place and size are kept in the
// user defaults as they change and restored when it is made again in a later run; each time it is
// shown it is fitted into its screen's available area.

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>

class QTimer;

namespace corvane {

class AdBannerStore;
class Applications;
class DockSetting;
class Receiver;
class Scheduler;
class SettingsModel;
class SettingsKeyMonitor;
class SettingsView;
class TaskbarEntries;
class ToolboxCustom;
class ToolboxItems;
class UserDefaults;
class Workspace;

class SettingsWindow : public QMainWindow {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("Corvaneの設定");
    static inline const std::string kFrameKey = "CorvaneSettings";
    static constexpr int kWidth = 1360;
    static constexpr int kHeight = 860;
    // Asked at quit when edits could not be saved.
    static inline const QString kUnsavedQuestion = QStringLiteral("保存できていない変更があります");
    static inline const QString kKeepRunning = QStringLiteral("終了しない");
    static inline const QString kQuitUnsaved = QStringLiteral("保存せずに終了");

    // `model` lives at least as long as the window.
    SettingsWindow(SettingsModel& model, Receiver& receiver, UserDefaults& defaults, QWidget* parent = nullptr);
    ~SettingsWindow() override;

    SettingsModel& model() const { return model_; }
    SettingsView& view() const { return *view_; }

    // Shows the window un-minimised, raised and active; alerts when the desktop keeps the focus
    // elsewhere.
    void bringToFront();
    // Stores the frame now.
    void saveFrame();
    // Makes the window fit inside the available area of its screen (done each time it is shown).
    void fitToScreen();
    // Keeps the taskbar entry as the "showInDock" switch says (from now on, and each time the
    // window is shown), and comes forward when the switch asks for it.
    void followDock(DockSetting& dock, TaskbarEntries& taskbar);
    // Comes forward and asks whether to quit without the edits that could not be saved;
    // `answer` gets true for "保存せずに終了", false for "終了しない" (or the question closed).
    // Asked again while open, the open question stays and the new answer replaces the old.
    void askToQuitUnsaved(std::function<void(bool quit)> answer);
    // The open question, if any.
    QMessageBox* quitQuestion() const { return quitQuestion_; }

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void restoreFrame();

    SettingsModel& model_;
    UserDefaults& defaults_;
    SettingsView* view_ = nullptr;
    std::unique_ptr<SettingsKeyMonitor> keyMonitor_;
    QTimer* frameSave_ = nullptr;
    bool restoring_ = false;
    DockSetting* dock_ = nullptr;
    TaskbarEntries* taskbar_ = nullptr;
    QPointer<QMessageBox> quitQuestion_;
    std::function<void(bool)> quitAnswer_;
};

// What the settings window is made with; the program hands it in with each request.
struct SettingsWindowSetup {
    Scheduler& scheduler;
    const ToolboxItems& toolbox;
    UserDefaults& defaults;
    // The "showInDock" switch and the taskbar it rules; without them the window keeps its entry.
    DockSetting* dock = nullptr;
    TaskbarEntries* taskbar = nullptr;
    // The user's own tools that the toolbox column lists; without them (or without the
    // applications) the column stays empty.
    ToolboxCustom* custom = nullptr;
    // The installed applications (toolbox rows, the scenes' applications), the desktop that opens
    // the adverts, and the adverts.
    const Applications* applications = nullptr;
    Workspace* workspace = nullptr;
    AdBannerStore* adverts = nullptr;
};

// A settings window on `model` with every pane the program gives it (not shown yet).
std::unique_ptr<SettingsWindow> makeSettingsWindow(SettingsModel& model, Receiver& receiver,
    const SettingsWindowSetup& setup);
// Makes the settings window and its model on the first call; on every call brings the window to
// the front. Main thread only.
void showSettingsWindow(Receiver& receiver, const SettingsWindowSetup& setup);
// The window, once made.
SettingsWindow* settingsWindow();
// Saves the editor's unsaved edits at once (at quit); nothing when the window was never made.
// False when some could not be saved.
bool flushPendingSave();
// The window asks whether to quit without them (see SettingsWindow::askToQuitUnsaved); without
// a window the answer is to quit.
void askToQuitUnsaved(std::function<void(bool quit)> answer);
// What the editor holds unsaved (SettingsModel::unsavedEdits).
std::string unsavedEdits();

} // namespace corvane
