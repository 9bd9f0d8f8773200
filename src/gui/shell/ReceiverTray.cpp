#include "gui/shell/ReceiverTray.h"

#include "gui/shell/ReceiverMenu.h"

#include <QAction>
#include <QCursor>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWindow>

#include <algorithm>

namespace corvane {

ReceiverTray::ReceiverTray(ReceiverApp& app, QObject* parent)
    : QObject(parent), app_(app), icon_(std::make_unique<QSystemTrayIcon>()), menu_(std::make_unique<QMenu>()),
      window_(std::make_unique<ReceiverMenu>(app.receiver(), app.dock()))
{
    connect(window_.get(), &ReceiverMenu::settingsRequested, this, [this] {
        if (popup_)
            window_->hide();
        app_.reopen();
    });
    connect(window_.get(), &ReceiverMenu::quitRequested, this, &ReceiverTray::quitRequested);
    // Started again: without a tray the window is the only way to the receiver, so it comes
    // back in front of the settings window, which must not cover it.
    connect(&app_, &ReceiverApp::broughtForward, this, [this] {
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            showAsWindow();
    });
    window_->installEventFilter(this);
    connect(menu_.get(), &QMenu::aboutToShow, this, &ReceiverTray::rebuildDockMenu);
    connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason != QSystemTrayIcon::Trigger)
            return;
        // A click on the icon of the open window closes it, as a menu's would.
        if (popup_ && window_->isVisible()) {
            window_->hide();
        } else {
            clicked_ = true;
            openPopup();
            clicked_ = false;
        }
    });
    connect(&app_.receiver(), &Receiver::padsChanged, this, &ReceiverTray::updateIcon);
    icon_->setToolTip(QStringLiteral("Corvane 受信"));
    icon_->setContextMenu(menu_.get());
    rebuildDockMenu();
    updateIcon();
}

ReceiverTray::~ReceiverTray() = default;

void ReceiverTray::start()
{
    icon_->show();
    if (QSystemTrayIcon::isSystemTrayAvailable())
        return;
    // No tray to click: the window opens by itself, as a normal window that closing hides.
    showAsWindow();
    app_.receiver().logActivity(kNoTrayLine);
}

void ReceiverTray::showAsWindow()
{
    if (popup_ || window_->windowFlags() != Qt::WindowFlags(Qt::Window)) {
        window_->hide();
        popup_ = false;
        window_->setWindowFlags(Qt::Window);
        window_->setWindowTitle(QStringLiteral("Corvane 受信"));
    }
    window_->setHeightLimit(0); // its screen's
    window_->show();
    window_->raise();
    window_->activateWindow();
}

bool ReceiverTray::eventFilter(QObject* watched, QEvent* event)
{
    // The pointer can be taken once the window is on the screen.
    if (popup_ && !grabbing_ && watched == window_->windowHandle() && event->type() == QEvent::Expose
        && window_->windowHandle()->isExposed())
        grabbing_ = window_->windowHandle()->setMouseGrabEnabled(true);
    if (watched == window_.get() && popup_) {
        // Closed like a popup: by a click on another window (it loses activation), a click
        // anywhere outside it (reported to it while it holds the pointer, also where a window
        // manager leaves the activation as it was: on the desktop, on the tray icon) or Escape.
        switch (event->type()) {
        case QEvent::WindowDeactivate:
            window_->hide();
            break;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
                window_->hide();
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (!window_->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
                window_->hide();
                return true;
            }
            break;
        case QEvent::Hide:
            releasePointer();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ReceiverTray::releasePointer()
{
    if (!grabbing_)
        return;
    grabbing_ = false;
    if (QWindow* handle = window_->windowHandle())
        handle->setMouseGrabEnabled(false);
}

void ReceiverTray::openPopup()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable() && !popup_) {
        showAsWindow();
        return;
    }
    QRect at = icon_->geometry();
    // An icon embedded in an XEmbed tray does not know where it was put; the click does.
    if (clicked_ && !at.contains(QCursor::pos()))
        at = QRect(QCursor::pos() - QPoint(kIconSize / 2, kIconSize / 2), QSize(kIconSize, kIconSize));
    openPopupAt(at);
}

void ReceiverTray::openPopupAt(const QRect& at)
{
    if (!popup_ || window_->windowFlags() != kPopupFlags) {
        popup_ = true;
        window_->hide();
        window_->setWindowFlags(kPopupFlags);
    }
    QScreen* screen = at.isEmpty() ? QGuiApplication::primaryScreen() : QGuiApplication::screenAt(at.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    // It keeps to the screen it opens on, and off the icon: its height is capped by the room
    // on the icon's roomier side.
    const int below = at.isEmpty() ? area.height() : area.bottom() - at.bottom() - 4;
    const int above = at.isEmpty() ? 0 : at.top() - 4 - area.top();
    window_->setScreen(screen);
    window_->setHeightLimit(std::max({below, above, 1}));
    window_->bringUpToDate();
    window_->fitHeight();
    const QSize size = window_->size(); // as laid out: a fixed width can exceed the hint
    QPoint pos = at.isEmpty() ? area.topRight() - QPoint(size.width(), 0) : QPoint(at.center().x() - size.width() / 2, at.bottom() + 4);
    if (pos.y() + size.height() > area.bottom() + 1)
        pos.setY(at.top() - size.height() - 4); // a bar at the bottom: open upwards
    pos.setX(std::clamp(pos.x(), area.left(), std::max(area.left(), area.right() - size.width())));
    pos.setY(std::clamp(pos.y(), area.top(), std::max(area.top(), area.bottom() - size.height())));
    window_->move(pos);
    window_->show();
    if (QWindow* handle = window_->windowHandle()) {
        handle->installEventFilter(this);
        if (!grabbing_ && handle->isExposed())
            grabbing_ = handle->setMouseGrabEnabled(true);
    }
    window_->activateWindow();
}

void ReceiverTray::rebuildDockMenu()
{
    menu_->clear();
    const Receiver& receiver = app_.receiver();
    for (const auto& item : menutext::dockMenu(receiver.pairingCode(), receiver.clients())) {
        if (item.separator) {
            menu_->addSeparator();
            continue;
        }
        QAction* action = menu_->addAction(QString::fromStdString(item.text));
        action->setEnabled(item.enabled);
        if (item.enabled)
            connect(action, &QAction::triggered, this, [this] { app_.reopen(); });
    }
}

void ReceiverTray::updateIcon()
{
    const QString name = QString::fromStdString(menutext::iconResource(app_.receiver().clients()));
    if (name == iconName_)
        return;
    iconName_ = name;
    icon_->setIcon(QIcon(name));
}

} // namespace corvane
