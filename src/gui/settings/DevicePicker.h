#pragma once
// The bottom of the scene sidebar: which device class the canvas edits, the grid size of the
// current page for that class, how many pads are connected, the pairing code and the Dock switch.
// It follows the editor model and the receiver; showing a value never writes one.

#include "model/PadConfig.h"

#include <QWidget>

#include <cstddef>

class QComboBox;
class QLabel;
class QSpinBox;

namespace corvane {

class DockSetting;
class PairingCodeRow;
class Receiver;
class SettingsModel;

class DevicePicker : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("端末");
    static constexpr std::int64_t kMinSize = 1;
    static constexpr std::int64_t kMaxSize = 10;

    static QString deviceLabel(PadConfig::DeviceClass device);
    // The line under the grid size, for `connected` authorised pads.
    static QString statusText(std::size_t connected);
    // The classes offered, in order (never `unknown`).
    static const std::vector<PadConfig::DeviceClass>& offeredClasses();

    // `dock`: the Dock switch's setting (none: no switch).
    DevicePicker(SettingsModel& model, Receiver& receiver, DockSetting* dock, QWidget* parent = nullptr);

    QComboBox* devices() const { return devices_; }
    QWidget* gridSize() const { return gridSize_; }
    QSpinBox* columns() const { return columns_; }
    QSpinBox* rows() const { return rows_; }
    QLabel* status() const { return status_; }
    PairingCodeRow* codeRow() const { return codeRow_; }
    QWidget* dockToggle() const { return dockToggle_; }

private:
    void refresh();
    void refreshStatus();
    void stepped();

    SettingsModel& model_;
    Receiver& receiver_;
    QComboBox* devices_ = nullptr;
    QWidget* gridSize_ = nullptr;
    QSpinBox* columns_ = nullptr;
    QSpinBox* rows_ = nullptr;
    QLabel* status_ = nullptr;
    PairingCodeRow* codeRow_ = nullptr;
    QWidget* dockToggle_ = nullptr;
};

} // namespace corvane
