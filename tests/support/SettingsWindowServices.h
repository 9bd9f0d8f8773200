#pragma once
// What the program hands the settings window, on fakes over a receiver harness: the toolbox with
// two installed applications, the Dock switch and its taskbar, the user's own tools, the desktop
// and the adverts (no feed answers: the built-in ones). With it, `makeSettingsWindow` builds the
// whole window as the program does, and `showSettingsWindow` the program's one window.

#include "core/DockSetting.h"
#include "editor/AdBannerStore.h"
#include "gui/settings/SettingsWindow.h"
#include "support/FakeApplications.h"
#include "support/FakeHttpGet.h"
#include "support/FakeTaskbarEntries.h"
#include "support/PaletteFixture.h"
#include "support/ReceiverHarness.h"
#include "toolbox/ToolboxCustom.h"
#include "toolbox/ToolboxResolver.h"

namespace corvane::test {

struct SettingsWindowServices {
    explicit SettingsWindowServices(ReceiverHarness& harness) : h(harness)
    {
        apps.add("/usr/share/applications/com.obsproject.Studio.desktop", {"com.obsproject.Studio", "OBS Studio", "obs", ""});
        apps.add("/usr/share/applications/org.gnome.Calculator.desktop", {"org.gnome.Calculator", "電卓", "calc", ""});
        apps.icons["obs"] = letterIcon(QColor(0x30, 0x30, 0x38), QLatin1Char('O'));
        apps.icons["calc"] = letterIcon(QColor(0x35, 0x84, 0xE4), QLatin1Char('='));
    }

    SettingsWindowSetup setup()
    {
        return SettingsWindowSetup{h.time, toolbox, h.defaults, &dock, &taskbar, &custom, &apps, &h.workspace, &adverts};
    }

    // The feed gives nothing: the footer shows the built-in adverts.
    void noFeed() { http.answer(std::nullopt); }

    ReceiverHarness& h;
    ToolboxCustom custom{h.defaults, h.wall};
    FakeApplications apps;
    ToolboxResolver toolbox{custom, apps};
    DockSetting dock{h.defaults, h.time};
    FakeTaskbarEntries taskbar;
    FakeHttpGet http;
    AdBannerStore adverts{http, h.time, AdBannerStore::feedURL("ads.example")};
};

} // namespace corvane::test
