/*
 * Builds the views that need more than the settings window's own model and hands each to its slot,
 * which takes it over. The sheet is the exception: only a factory is installed, and a new sheet is
 * made at each call.
 */
#include "gui/settings/SceneViews.h"

#include "core/Receiver.h"
#include "gui/settings/AdBanner.h"
#include "gui/settings/AddProfileMenu.h"
#include "gui/settings/DevicePicker.h"
#include "gui/settings/PairingBanner.h"
#include "gui/settings/PaneSlot.h"
#include "gui/settings/ProfileSettingsSheet.h"
#include "gui/settings/SettingsView.h"
#include "gui/settings/SidebarView.h"

namespace corvane {

void installSceneViews(SettingsView& view, Receiver& receiver, const SceneViewServices& services)
{
    SettingsModel& model = view.model();
    SidebarView& sidebar = view.sidebar();
    sidebar.addMenuSlot().setContent(new AddProfileMenu(model));
    sidebar.devicePickerSlot().setContent(new DevicePicker(model, receiver, services.dock));
    const Applications* applications = services.applications;
    // `applications` is copied out because `services` may not outlive this call; the model and
    // sidebar are captured by reference and must outlive the factory.
    sidebar.setSheetFactory([&model, &sidebar, applications](const std::string& profileId, std::function<void()> close) {
        return new ProfileSettingsSheet(model, applications, profileId, std::move(close), &sidebar);
    });
    view.pairingBannerSlot().setContent(new PairingBanner(receiver));
    if (services.adverts)
        view.adBannerSlot().setContent(new AdBanner(*services.adverts, services.workspace));
}

} // namespace corvane
