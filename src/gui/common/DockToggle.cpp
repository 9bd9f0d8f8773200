/*
 * Ties a check box to the shared setting in both directions: toggling writes to the setting, and
 * the setting's change signal updates the box.
 */
#include "gui/common/DockToggle.h"

#include <QSignalBlocker>

namespace corvane {

DockToggle::DockToggle(DockSetting& setting, QWidget* parent)
    : QCheckBox(QStringLiteral("Dock に表示する"), parent), setting_(setting)
{
    setObjectName(QStringLiteral("dockToggle"));
    setToolTip(QStringLiteral("Dock にアイコンを出し、押すと設定画面を開きます。メニューバーのアイコンはいつも出ます"));
    setChecked(setting_.showInDock());
    connect(this, &QCheckBox::toggled, this, [this](bool on) { setting_.setShow(on); });
    connect(&setting_, &DockSetting::changed, this, [this](bool on) {
        // Keeps `toggled` silent, so the value is not written back to the setting.
        const QSignalBlocker blocker(this);
        setChecked(on);
    });
}

} // namespace corvane
