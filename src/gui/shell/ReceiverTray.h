#pragma once
// The tray icon: its picture shows whether a pad is connected, a click opens the menu window at
// the icon, and its context menu is the Dock menu. Without a tray the menu window opens as a
// normal window at start.

#include "core/ReceiverApp.h"

#include <QObject>

#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace corvane {

class ReceiverMenu;

class ReceiverTray : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kNoTrayLine = "システムトレイが無いため、メニューを普通のウィンドウで開きました";

    explicit ReceiverTray(ReceiverApp& app, QObject* parent = nullptr);
    ~ReceiverTray() override;

    // Shows the icon, or without a tray the menu window with its activity line.
    void start();

    QSystemTrayIcon& icon() { return *icon_; }
    QMenu& dockMenu() { return *menu_; }
    ReceiverMenu& menuWindow() { return *window_; }
    // The icon's resource name now.
    const QString& iconName() const { return iconName_; }
    // Opens the menu window as a popup at the icon.
    void openPopup();
    // Refills the Dock menu (as when it is about to show).
    void rebuildDockMenu();

signals:
    void quitRequested();

private:
    void updateIcon();

    ReceiverApp& app_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<ReceiverMenu> window_;
    QString iconName_;
    bool popup_ = false;
    bool clicked_ = false; // opening because the icon was clicked
    static constexpr int kIconSize = 22;
};

} // namespace corvane
