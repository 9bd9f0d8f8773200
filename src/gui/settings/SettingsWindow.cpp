#include "gui/settings/SettingsWindow.h"

#include "core/DockSetting.h"
#include "core/Receiver.h"
#include "editor/SettingsModel.h"
#include "gui/common/DarkAppearance.h"
#include "gui/settings/SceneViews.h"
#include "gui/settings/SettingsKeyMonitor.h"
#include "gui/settings/PaneSlot.h"
#include "gui/settings/SettingsView.h"
#include "gui/toolbox/PaletteView.h"
#include "model/ShortcutCatalog.h"
#include "platform/TaskbarEntries.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QHideEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

#include <type_traits>

namespace corvane {

namespace {

// Made on the first request and never released: they live as long as the process, and are
// not torn down after the services they use at exit.
struct SettingsEditor {
    SettingsModel* model = nullptr;
    QPointer<SettingsWindow> window;
};

SettingsEditor& editor()
{
    static SettingsEditor instance;
    return instance;
}

// How long moves and resizes are gathered before the frame is stored.
constexpr int kFrameSaveDelayMs = 300;

} // namespace

SettingsWindow::SettingsWindow(SettingsModel& model, Receiver& receiver, UserDefaults& defaults, QWidget* parent)
    : QMainWindow(parent), model_(model), defaults_(defaults)
{
    setWindowTitle(kTitle);
    setAttribute(Qt::WA_DeleteOnClose, false);
    applyDarkAppearance(*this);

    view_ = new SettingsView(model_, receiver);
    setCentralWidget(view_);

    SettingsKeyCommands commands;
    commands.selectedControl = [this] { return model_.controlId(); };
    commands.removeControlWithNotice = [this](const std::string& id) { model_.removeControlWithNotice(id); };
    commands.undoRemove = [this] { return model_.undoRemove(); };
    commands.closeWindow = [this] { close(); };
    keyMonitor_ = std::make_unique<SettingsKeyMonitor>(*this, std::move(commands));

    frameSave_ = new QTimer(this);
    frameSave_->setSingleShot(true);
    frameSave_->setInterval(kFrameSaveDelayMs);
    connect(frameSave_, &QTimer::timeout, this, &SettingsWindow::saveFrame);

    restoreFrame();
}

SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::restoreFrame()
{
    restoring_ = true;
    resize(kWidth, kHeight);
    // Centred first, so the first opening ever is centred at its full size.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), QSize(kWidth, kHeight));
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    if (auto stored = defaults_.bytesValue(kFrameKey)) {
        const QByteArray bytes(reinterpret_cast<const char*>(stored->data()), static_cast<qsizetype>(stored->size()));
        restoreGeometry(bytes); // unreadable bytes leave the centred frame
    }
    restoring_ = false;
}

void SettingsWindow::fitToScreen()
{
    QScreen* screen = QGuiApplication::screenAt(frameGeometry().center());
    if (screen == nullptr)
        screen = this->screen();
    if (screen == nullptr)
        return;
    const QRect room = screen->availableGeometry();
    // The desktop's frame around the window, once it is known (none before the first showing).
    const QRect inner = geometry();
    const QRect outer = frameGeometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
        outer.bottom() - inner.bottom());
    const QSize size = inner.size().boundedTo(room.size().shrunkBy(frame)).expandedTo(minimumSizeHint());
    QRect placed(outer.topLeft(), size.grownBy(frame));
    // Moved in from the right and the bottom first: a window larger than the room (at its
    // minimum size) keeps its title bar and left edge on the screen.
    if (placed.right() > room.right())
        placed.moveRight(room.right());
    if (placed.bottom() > room.bottom())
        placed.moveBottom(room.bottom());
    if (placed.left() < room.left())
        placed.moveLeft(room.left());
    if (placed.top() < room.top())
        placed.moveTop(room.top());
    resize(size);
    move(placed.topLeft());
}

void SettingsWindow::saveFrame()
{
    frameSave_->stop();
    const QByteArray bytes = saveGeometry();
    defaults_.set(kFrameKey, UserDefaults::Bytes(bytes.begin(), bytes.end()));
}

void SettingsWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    if (!restoring_ && isVisible())
        frameSave_->start();
}

void SettingsWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (!restoring_ && isVisible())
        frameSave_->start();
}

void SettingsWindow::hideEvent(QHideEvent* event)
{
    // Closing only hides the window; its frame is stored as it was.
    if (!event->spontaneous())
        saveFrame();
    QMainWindow::hideEvent(event);
}

void SettingsWindow::followDock(DockSetting& dock, TaskbarEntries& taskbar)
{
    if (dock_ != nullptr)
        return;
    dock_ = &dock;
    taskbar_ = &taskbar;
    taskbar.setShown(winId(), dock.showInDock());
    connect(&dock, &DockSetting::policyApplied, this, [this](bool show) { taskbar_->setShown(winId(), show); });
    connect(&dock, &DockSetting::activateRequested, this, [this] {
        if (isVisible()) {
            raise();
            activateWindow();
        }
    });
}

void SettingsWindow::showEvent(QShowEvent* event)
{
    if (!event->spontaneous()) {
        // A hidden window loses its state to the window manager; it is set again before it is mapped.
        if (dock_ != nullptr)
            taskbar_->setShown(winId(), dock_->showInDock());
        // The stored or centred frame may be of another screen, or larger than this one.
        fitToScreen();
    }
    QMainWindow::showEvent(event);
}

void SettingsWindow::bringToFront()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    // A window manager may keep the focus where it is; then the window asks for attention.
    QPointer<SettingsWindow> self(this);
    QTimer::singleShot(250, this, [self] {
        if (self && self->isVisible() && !self->isActiveWindow())
            QApplication::alert(self);
    });
}

std::unique_ptr<SettingsWindow> makeSettingsWindow(SettingsModel& model, Receiver& receiver,
    const SettingsWindowSetup& setup)
{
    auto window = std::make_unique<SettingsWindow>(model, receiver, setup.defaults);
    SettingsView& view = window->view();
    installSceneViews(view, receiver, {setup.dock, setup.applications, setup.workspace, setup.adverts});
    if (setup.dock != nullptr && setup.taskbar != nullptr)
        window->followDock(*setup.dock, *setup.taskbar);
    if (setup.custom != nullptr && setup.applications != nullptr) {
        auto* palette = new PaletteView(model, *setup.custom, *setup.applications, ShortcutCatalog::shared(),
            ActionEditorServices::of(receiver, setup.toolbox));
        palette->setScenes(view.obsScenes());
        QObject::connect(&view, &SettingsView::obsListsChanged, palette,
            [palette, &view] { palette->setScenes(view.obsScenes()); });
        view.paletteSlot().setContent(palette);
    }
    return window;
}

void showSettingsWindow(Receiver& receiver, const SettingsWindowSetup& setup)
{
    SettingsEditor& e = editor();
    if (!e.window) {
        if (!e.model)
            e.model = new SettingsModel(receiver, setup.scheduler, setup.toolbox);
        e.window = makeSettingsWindow(*e.model, receiver, setup).release();
    }
    e.window->bringToFront();
}

SettingsWindow* settingsWindow()
{
    return editor().window;
}

bool flushPendingSave()
{
    return !editor().model || editor().model->flushPendingSave();
}

void askToQuitUnsaved(std::function<void(bool quit)> answer)
{
    if (editor().window)
        editor().window->askToQuitUnsaved(std::move(answer));
    else
        answer(true);
}

std::string unsavedEdits()
{
    return editor().model ? editor().model->unsavedEdits() : std::string();
}

void SettingsWindow::askToQuitUnsaved(std::function<void(bool quit)> answer)
{
    quitAnswer_ = std::move(answer);
    bringToFront();
    if (quitQuestion_) {
        quitQuestion_->raise();
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, kTitle, kUnsavedQuestion, QMessageBox::NoButton, this);
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* keep = box->addButton(kKeepRunning, QMessageBox::RejectRole);
    QPushButton* quit = box->addButton(kQuitUnsaved, QMessageBox::DestructiveRole);
    keep->setAccessibleName(kKeepRunning);
    quit->setAccessibleName(kQuitUnsaved);
    // Staying is the safe choice, also for Return and Escape.
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    quitQuestion_ = box;
    connect(box, &QMessageBox::finished, this, [this, box, quit] {
        auto answer = std::exchange(quitAnswer_, nullptr);
        if (answer)
            answer(box->clickedButton() == quit);
    });
    box->open();
}

} // namespace corvane
