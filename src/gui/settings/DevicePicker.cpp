/*
 * Builds the panel that picks the device class being edited and sets the grid size of the current
 * page, and keeps it in step with the model and the receiver. User input goes to the model through
 * setDevice() and updateLayout(); the model's signals come back to refresh(), which fills the
 * controls with their signals blocked, so that showing a value does not write it again. The count
 * of connected pads also has its own path, through refreshStatus(), which leaves the other
 * controls alone.
 */
#include "gui/settings/DevicePicker.h"

#include "core/Receiver.h"
#include "editor/GridLayout.h"
#include "editor/SettingsModel.h"
#include "gui/settings/PairingCodeRow.h"
#include "gui/common/FrameRefresh.h"
#include "gui/common/TextStyles.h"
#include "gui/common/DockToggle.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane {

namespace {

using Device = PadConfig::DeviceClass;

// Stored sizes come from pads too: clamped before they become an int.
int shownSize(std::int64_t stored)
{
    // Clamping in 64 bits comes before the cast: 25 is shown as 10 and 0 as 1, while 4294967297
    // cast first would turn into 1 instead of 10.
    return static_cast<int>(std::clamp(stored, DevicePicker::kMinSize, DevicePicker::kMaxSize));
}

QSpinBox* stepper(const QString& prefix, const QFont& font)
{
    auto* box = new QSpinBox;
    box->setRange(static_cast<int>(DevicePicker::kMinSize), static_cast<int>(DevicePicker::kMaxSize));
    box->setSingleStep(1);
    box->setPrefix(prefix);
    box->setFont(font);
    // Without keyboard tracking a typed number is reported once it is finished, by Return or by
    // leaving the box; typing 10 would otherwise store a grid size of 1 on the way.
    box->setKeyboardTracking(false);
    box->setAccessibleName(prefix.trimmed());
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return box;
}

} // namespace

// `unknown`, or a value outside the enum, ends at the question mark. With no default case the
// compiler can point out a class added later.
QString DevicePicker::deviceLabel(Device device)
{
    switch (device) {
    case Device::phonePortrait: return QStringLiteral("iPhone 縦");
    case Device::phoneLandscape: return QStringLiteral("iPhone 横");
    case Device::padPortrait: return QStringLiteral("iPad 縦");
    case Device::padLandscape: return QStringLiteral("iPad 横");
    case Device::unknown: break;
    }
    return QStringLiteral("?");
}

QString DevicePicker::statusText(std::size_t connected)
{
    if (connected == 0)
        return QStringLiteral("iPhone/iPad はつながっていません");
    return QStringLiteral("直すと、つながっている %1 台にすぐ送ります").arg(static_cast<qulonglong>(connected));
}

const std::vector<PadConfig::DeviceClass>& DevicePicker::offeredClasses()
{
    static const std::vector<Device> classes(std::begin(grid::kEditedClasses), std::end(grid::kEditedClasses));
    return classes;
}

DevicePicker::DevicePicker(SettingsModel& model, Receiver& receiver, DockSetting* dock, QWidget* parent)
    : QWidget(parent), model_(model), receiver_(receiver)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);

    QLabel* title = textStyle::label(kTitle, textStyle::headline(font()));
    title->setAlignment(Qt::AlignHCenter);
    stack->addWidget(title);

    devices_ = new QComboBox;
    devices_->setAccessibleName(kTitle);
    // The heading names the box (a box's own name is its current row on this platform).
    title->setBuddy(devices_);
    // The class travels as the row's data, as an int, so the order of the rows does not matter;
    // refresh() finds the row by the same int.
    for (Device device : offeredClasses())
        devices_->addItem(deviceLabel(device), static_cast<int>(device));
    stack->addWidget(devices_);

    gridSize_ = new QWidget;
    auto* sizes = new QHBoxLayout(gridSize_);
    sizes->setContentsMargins(0, 0, 0, 0);
    sizes->setSpacing(10);
    columns_ = stepper(QStringLiteral("横 "), textStyle::caption(font()));
    rows_ = stepper(QStringLiteral("縦 "), textStyle::caption(font()));
    sizes->addWidget(columns_);
    sizes->addWidget(rows_);
    stack->addWidget(gridSize_);

    status_ = textStyle::label(QString(), textStyle::caption2(font()));
    status_->setAlignment(Qt::AlignHCenter);
    status_->setWordWrap(true);
    textStyle::makeSecondary(*status_);
    stack->addWidget(status_);

    codeRow_ = new PairingCodeRow(receiver_);
    stack->addWidget(codeRow_, 0, Qt::AlignHCenter);

    // Without a dock setting dockToggle_ stays null, so users of dockToggle() have to check it.
    if (dock) {
        auto* toggle = new DockToggle(*dock);
        toggle->setFont(textStyle::caption(font()));
        dockToggle_ = toggle;
        stack->addWidget(toggle, 0, Qt::AlignHCenter);
    }

    // Only a user's choice sets the class; the row shown changes nothing.
    connect(devices_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            model_.setDevice(static_cast<Device>(devices_->itemData(index).toInt()));
    });
    connect(columns_, &QSpinBox::valueChanged, this, [this] { stepped(); });
    connect(rows_, &QSpinBox::valueChanged, this, [this] { stepped(); });
    for (auto signal : {&SettingsModel::deviceChanged, &SettingsModel::draftChanged, &SettingsModel::profileIdChanged,
             &SettingsModel::pageIdChanged})
        connect(&model_, signal, this, &DevicePicker::refresh);
    // Pads come and go at their pace, not the editor's: their count follows once per frame.
    auto* padsRefresh = new FrameRefresh(*this, [this] { refreshStatus(); });
    connect(&receiver_, &Receiver::padsChanged, padsRefresh, &FrameRefresh::request);

    // Comes last: it fills widgets that all have to exist by now.
    refresh();
}

void DevicePicker::stepped()
{
    // All three are read before updateLayout(), because the model's change signals can run
    // refresh(), which sets the boxes. Both sizes are written together: going from 5 to 6 columns
    // with 3 rows passes 6 and 3, and a stored 25 rows, shown as 10, is passed as 10.
    const Device device = model_.device();
    const std::int64_t columns = columns_->value();
    const std::int64_t rows = rows_->value();
    // The stepped value with the other one as shown.
    model_.updateLayout(device, [=](PadConfig::Layout& layout) {
        grid::setGridSize(layout, columns, rows);
    });
}

void DevicePicker::refresh()
{
    {
        const QSignalBlocker blocker(devices_);
        // A class that is not offered gives -1 from findData(), which leaves the box without a
        // chosen row.
        devices_->setCurrentIndex(devices_->findData(static_cast<int>(model_.device())));
    }
    const bool hasPage = model_.currentPage() != nullptr;
    gridSize_->setVisible(hasPage);
    if (hasPage) {
        const PadConfig::Layout layout = model_.effectiveLayout(model_.device());
        // A shown value is no edit: the boxes' change signals would store a layout.
        const QSignalBlocker columnsBlocker(columns_);
        const QSignalBlocker rowsBlocker(rows_);
        columns_->setValue(shownSize(layout.columns));
        rows_->setValue(shownSize(layout.rows));
    }
    refreshStatus();
}

void DevicePicker::refreshStatus()
{
    const QString text = statusText(receiver_.clients().size());
    // A pads change that keeps the count leaves the label untouched.
    if (status_->text() != text)
        status_->setText(text);
}

} // namespace corvane
