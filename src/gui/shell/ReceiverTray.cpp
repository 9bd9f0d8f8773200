#include "gui/shell/ReceiverTray.h"

#include "gui/shell/ReceiverMenu.h"

#include <QAction>
#include <QCursor>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>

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
    // back with the settings window.
    connect(&app_, &ReceiverApp::reopened, this, [this] {
        if (!QSystemTrayIcon::isSystemTrayAvailable() && !window_->isVisible())
            showAsWindow();
    });
    window_->installEventFilter(this);
    connect(menu_.get(), &QMenu::aboutToShow, this, &ReceiverTray::rebuildDockMenu);
    connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) {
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
        popup_ = false;
        window_->hide();
        window_->setWindowFlags(Qt::Window);
        window_->setWindowTitle(QStringLiteral("Corvane 受信"));
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

bool ReceiverTray::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_.get() && popup_) {
        // Closed like a popup: by a click on another window (it loses activation) or Escape.
        if (event->type() == QEvent::WindowDeactivate)
            window_->hide();
        else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            window_->hide();
    }
    return QObject::eventFilter(watched, event);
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
    window_->bringUpToDate();
    QScreen* screen = at.isEmpty() ? QGuiApplication::primaryScreen() : QGuiApplication::screenAt(at.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    const QSize size = window_->size(); // as laid out: a fixed width can exceed the hint
    QPoint pos = at.isEmpty() ? area.topRight() - QPoint(size.width(), 0) : QPoint(at.center().x() - size.width() / 2, at.bottom() + 4);
    if (pos.y() + size.height() > area.bottom())
        pos.setY(at.top() - size.height() - 4); // a bar at the bottom: open upwards
    pos.setX(std::clamp(pos.x(), area.left(), std::max(area.left(), area.right() - size.width())));
    pos.setY(std::clamp(pos.y(), area.top(), std::max(area.top(), area.bottom() - size.height())));
    window_->move(pos);
    window_->show();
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
