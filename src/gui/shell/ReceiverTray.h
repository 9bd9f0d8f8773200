#pragma once
// The tray icon: its picture shows whether a pad is connected, a click opens the menu window at
// the icon (closed again by a click elsewhere, on the icon again, or Escape), and its context menu is the Dock menu.
// Without a tray the menu window opens as a normal window at start, and again whenever the
// program is started a second time, so its "終了" is never out of reach.

#include "core/ReceiverApp.h"

#include <QObject>
#include <QRect>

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
    // Opens it as a popup next to `icon` (the icon's place on the screen; empty: the top right).
    void openPopupAt(const QRect& icon);
    // Refills the Dock menu (as when it is about to show).
    void rebuildDockMenu();
    // Whether the menu window is open at the icon (else it is a normal window, or closed).
    bool isPopup() const { return popup_; }

    // The menu window's flags at the icon: a frameless utility window above the others, not a
    // Qt::Popup, which screen readers do not list among the application's windows.
    static constexpr Qt::WindowFlags kPopupFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;

signals:
    void quitRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateIcon();
    // Shows the menu window as a normal window, in front.
    void showAsWindow();
    // Gives back the pointer the open window held.
    void releasePointer();

    ReceiverApp& app_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<ReceiverMenu> window_;
    QString iconName_;
    bool popup_ = false;
    bool clicked_ = false; // opening because the icon was clicked
    // At the icon the window holds the pointer, so that a click anywhere else reaches it and
    // closes it, whether or not a window manager takes the activation away.
    bool grabbing_ = false;
    static constexpr int kIconSize = 22;
};

} // namespace corvane
