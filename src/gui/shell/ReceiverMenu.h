#pragma once
// The tray's window: the receiver's state at a glance (pads, addresses, the pairing code, paired
// devices, input permission, OBS link, recent activity) and its few direct controls. It keeps no
// state of its own; every change of the receiver or the Dock switch redraws it.

#include "core/DockSetting.h"
#include "core/Receiver.h"

#include <QWidget>

#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace corvane {

class ReceiverMenu : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 340;
    static constexpr int kLabelWidth = 90;

    ReceiverMenu(Receiver& receiver, DockSetting& dock, QWidget* parent = nullptr);

    // The window's children from top to bottom (some hidden in the current state).
    const std::vector<QWidget*>& sections() const { return sections_; }
    // Reads everything anew from the receiver.
    void refresh();

signals:
    void settingsRequested();
    void quitRequested();

private:
    void refreshDevices();
    void refreshObs();
    void refreshRecent();
    void commitPort();

    Receiver& receiver_;
    std::vector<QWidget*> sections_;
    QLabel* pads_ = nullptr;
    QLabel* frontApp_ = nullptr;
    QLabel* addresses_ = nullptr;
    QLabel* code_ = nullptr;
    QLabel* waiting_ = nullptr;
    QWidget* devices_ = nullptr;
    QVBoxLayout* devicesLayout_ = nullptr;
    QLabel* settings_ = nullptr;
    QWidget* trustedBox_ = nullptr;
    QWidget* untrustedBox_ = nullptr;
    QCheckBox* obsSwitch_ = nullptr;
    QWidget* obsBox_ = nullptr;
    QLabel* obsSummary_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLineEdit* port_ = nullptr;
    QWidget* recent_ = nullptr;
    QVBoxLayout* recentLayout_ = nullptr;
};

} // namespace corvane
