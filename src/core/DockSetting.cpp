/*
 * Keeps the switch in the user defaults and turns it into signals. setShow() stores first, because
 * applyDockPolicy() reads the value back; changed is emitted only when the value differs,
 * policyApplied on every call.
 */
#include "core/DockSetting.h"

#include <chrono>

namespace corvane {

DockSetting::DockSetting(UserDefaults& defaults, Scheduler& scheduler, QObject* parent)
    : QObject(parent), defaults_(defaults), scheduler_(scheduler)
{
}

DockSetting::~DockSetting()
{
    scheduler_.cancel(pendingActivate_);
}

bool DockSetting::showInDock() const
{
    return defaults_.boolValue(kKey).value_or(true);
}

void DockSetting::setShow(bool show)
{
    const bool before = showInDock();
    defaults_.set(kKey, show);
    if (before != show)
        emit changed(show);
    applyDockPolicy();
}

void DockSetting::applyDockPolicy()
{
    const bool show = showInDock();
    emit policyApplied(show);
    if (show)
        return;
    // Replaces a request still waiting, so repeated calls while off end in one activation.
    scheduler_.cancel(pendingActivate_);
    pendingActivate_ = scheduler_.schedule(std::chrono::milliseconds(0), [this] {
        pendingActivate_ = 0;
        emit activateRequested();
    });
}

} // namespace corvane
