#pragma once
// The "Dock に表示する" switch on the one shared Dock setting: every switch shows its value.

#include "core/DockSetting.h"

#include <QCheckBox>

namespace corvane {

class DockToggle : public QCheckBox {
    Q_OBJECT
public:
    explicit DockToggle(DockSetting& setting, QWidget* parent = nullptr);

private:
    DockSetting& setting_;
};

} // namespace corvane
