// The toolbox column at every keystroke: the scan of 500 installed applications (done once, when
// the column is first shown), the groups with the user's changes merged in and the search filter
// over them, the shipped catalogues and 50 custom tools, and the whole refresh of the offscreen
// column (filter, model reset, painting the visible rows).
#include "editor/SettingsModel.h"
#include "gui/toolbox/PaletteView.h"
#include "model/ShortcutCatalog.h"
#include "platform/linux/DesktopApplications.h"
#include "support/FakeToolboxItems.h"
#include "support/ManualWallClock.h"
#include "support/MemoryUserDefaults.h"
#include "support/ReceiverHarness.h"
#include "toolbox/PaletteRules.h"
#include "toolbox/ToolboxCustom.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

using namespace corvane;

namespace {

constexpr int kApps = 500;
constexpr int kTools = 50;

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: a widget application torn down among the program's other statics crashes.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

// 500 desktop entries under a data folder of their own, set as the only XDG data folders.
struct Desktop {
    QTemporaryDir dir;

    Desktop()
    {
        const QString apps = dir.path() + "/data/applications/";
        QDir().mkpath(apps + "vendor");
        for (int i = 0; i < kApps; ++i) {
            QFile file(apps + (i % 10 == 0 ? QStringLiteral("vendor/") : QString()) + QStringLiteral("app%1.desktop").arg(i));
            file.open(QIODevice::WriteOnly);
            file.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Application %1\nName[ja]=アプリ %1\n"
                                      "Exec=app%1 %U\nIcon=app%1\nCategories=Utility;\n%2")
                           .arg(i)
                           .arg(i % 50 == 0 ? QStringLiteral("NoDisplay=true\n") : QString())
                           .toUtf8());
        }
        qputenv("XDG_DATA_HOME", (dir.path() + "/data").toUtf8());
        qputenv("XDG_DATA_DIRS", (dir.path() + "/none").toUtf8());
    }
};

Desktop& desktop()
{
    static Desktop d;
    return d;
}

struct Toolbox {
    test::MemoryUserDefaults defaults;
    test::ManualWallClock clock{std::chrono::system_clock::time_point()};
    ToolboxCustom custom{defaults, clock};
    std::vector<Palette::AppEntry> apps;

    Toolbox()
    {
        desktop();
        apps = Palette::installedApps(DesktopApplications({"ja"}));
        for (int i = 0; i < kTools; ++i) {
            PadConfig::Control c;
            c.title = "道具 " + std::to_string(i);
            const auto& destinations = toolDestinations(ShortcutCatalog::shared());
            const std::string section = destinations[std::size_t(i) % destinations.size()].first;
            custom.append({"T" + std::to_string(i), section, c, i % 7 == 0 ? std::optional<std::string>("url") : std::nullopt});
        }
    }
};

// What a user types, one keystroke after another.
const QString kKeystrokes[] = {QStringLiteral("a"), QStringLiteral("ap"), QStringLiteral("app"), QStringLiteral("アプリ 1"),
    QStringLiteral("o"), QStringLiteral("ob"), QStringLiteral("obs"), QString(), QStringLiteral("⌃")};

void BM_InstalledApps(benchmark::State& state)
{
    ensureApplication();
    desktop();
    const DesktopApplications apps({"ja"});
    for (auto _ : state) {
        auto list = Palette::installedApps(apps);
        benchmark::DoNotOptimize(list);
        if (list.size() != std::size_t(kApps - kApps / 50))
            state.SkipWithError("unexpected number of applications");
    }
}
BENCHMARK(BM_InstalledApps)->Unit(benchmark::kMillisecond);

// A change of the store or of OBS's scenes: every group rebuilt, then filtered.
void BM_KeystrokeMergeAndFilter(benchmark::State& state)
{
    ensureApplication();
    Toolbox t;
    std::size_t i = 0;
    for (auto _ : state) {
        auto groups = PaletteRules::groups({"Scene 1", "Scene 2"}, t.custom, ShortcutCatalog::shared(), t.apps);
        auto shown = PaletteRules::filter(groups, kKeystrokes[i++ % std::size(kKeystrokes)]);
        benchmark::DoNotOptimize(shown);
    }
}
BENCHMARK(BM_KeystrokeMergeAndFilter)->Unit(benchmark::kMicrosecond);

// A keystroke: only the filter runs over the groups already built.
void BM_KeystrokeFilter(benchmark::State& state)
{
    ensureApplication();
    Toolbox t;
    const auto groups = PaletteRules::groups({"Scene 1", "Scene 2"}, t.custom, ShortcutCatalog::shared(), t.apps);
    std::size_t i = 0;
    for (auto _ : state) {
        auto shown = PaletteRules::filter(groups, kKeystrokes[i++ % std::size(kKeystrokes)]);
        benchmark::DoNotOptimize(shown);
    }
}
BENCHMARK(BM_KeystrokeFilter)->Unit(benchmark::kMicrosecond);

// A keystroke in the offscreen column, painted: every group open while searching.
void BM_SidebarKeystroke(benchmark::State& state)
{
    ensureApplication();
    Toolbox t;
    test::ReceiverHarness h;
    test::FakeToolboxItems items;
    auto model = std::make_unique<SettingsModel>(h.start(), h.time, items);
    const DesktopApplications apps({"ja"});
    PaletteView view(*model, t.custom, apps, ShortcutCatalog::shared(), ActionEditorServices{});
    view.resize(280, 760);
    view.show();
    QApplication::processEvents();
    if (view.apps().empty())
        state.SkipWithError("no applications found");
    std::size_t i = 0;
    for (auto _ : state) {
        view.searchField()->setText(kKeystrokes[i++ % std::size(kKeystrokes)]);
        QPixmap picture = view.grab();
        benchmark::DoNotOptimize(picture);
    }
}
BENCHMARK(BM_SidebarKeystroke)->Unit(benchmark::kMillisecond);

} // namespace
