#pragma once
// The toolbox column over a settings model, a custom tools store in memory, fake installed
// applications and the shipped shortcut catalogues, for the tests and pictures of the toolbox.

#include "gui/toolbox/PaletteView.h"
#include "model/ShortcutCatalog.h"
#include "support/FakeApplications.h"
#include "support/PanelPage.h"
#include "support/ManualWallClock.h"
#include "support/MemoryUserDefaults.h"
#include "toolbox/ToolboxCustom.h"

#include <QPainter>

#include <memory>

namespace corvane::test {

// A flat coloured square with a letter, as an application icon.
inline QImage letterIcon(QColor color, QChar letter, int size = 48)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(color);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(2, 2, size - 4, size - 4), size * 0.2, size * 0.2);
    QFont f = p.font();
    f.setPixelSize(size / 2);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString(letter));
    return image;
}

struct PaletteFixture {
    PanelPage page;
    MemoryUserDefaults defaults;
    ManualWallClock clock{std::chrono::system_clock::time_point()};
    ToolboxCustom custom{defaults, clock};
    FakeApplications apps;
    std::unique_ptr<PaletteView> view;

    PaletteFixture()
    {
        apps.add("/usr/share/applications/com.obsproject.Studio.desktop", {"com.obsproject.Studio", "OBS Studio", "obs", ""});
        apps.add("/usr/share/applications/firefox-esr.desktop", {"firefox-esr", "Firefox ESR", "firefox-esr", ""});
        apps.add("/usr/share/applications/org.gnome.Calculator.desktop", {"org.gnome.Calculator", "電卓", "calc", ""});
        apps.add("/usr/share/applications/noicon.desktop", {"noicon", "アイコンなし", "", ""});
        apps.icons["obs"] = letterIcon(QColor(0x30, 0x30, 0x38), QLatin1Char('O'));
        apps.icons["firefox-esr"] = letterIcon(QColor(0xE6, 0x60, 0x00), QLatin1Char('F'));
        apps.icons["calc"] = letterIcon(QColor(0x35, 0x84, 0xE4), QLatin1Char('='));
    }

    PaletteView& make(int width = 280, int height = 640)
    {
        view = std::make_unique<PaletteView>(*page.model, custom, apps, ShortcutCatalog::shared(),
            ActionEditorServices{});
        view->resize(width, height);
        return *view;
    }

    PadConfig::Control button(const std::string& title, const std::string& symbol = "star.fill")
    {
        PadConfig::Control c;
        c.title = title;
        c.icon = PadConfig::Icon{PadConfig::Icon::Kind::symbol, symbol, std::nullopt};
        PadConfig::Action a;
        a.kind = PadConfig::ActionKind::shortcut;
        a.keys = PadConfig::KeyStroke{8, {PadModifier::command}};
        c.action = a;
        return c;
    }
};

} // namespace corvane::test
