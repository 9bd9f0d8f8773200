// The settings model on a large configuration (up to 50 scenes x 10 pages x 100 controls):
// selection and single edits must not grow with the number of scenes (nothing copies the whole
// draft per edit); a save is compared with a bare encode and dump of the same document; and
// place-and-push on a full 10 x 10 grid.
#include "editor/GridLayout.h"
#include "editor/SettingsModel.h"
#include "editor/ToolboxItems.h"
#include "model/Json.h"
#include "support/ReceiverHarness.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>

#include <memory>

using namespace corvane;

namespace {

class NoToolbox final : public ToolboxItems {
public:
    std::optional<PadConfig::Control> builtInControl(const std::string&, const std::vector<std::string>&) const override
    {
        return std::nullopt;
    }
    std::optional<PadConfig::Control> customControl(const std::string&) const override { return std::nullopt; }
    std::optional<PadConfig::Control> appControl(const QUrl&) const override { return std::nullopt; }
};

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

std::string id(const char* prefix, int a, int b = -1, int c = -1)
{
    std::string s = prefix + std::to_string(a);
    if (b >= 0)
        s += "-" + std::to_string(b);
    if (c >= 0)
        s += "-" + std::to_string(c);
    return s;
}

PadConfig configuration(int scenes, int pages = 10, int controls = 100)
{
    PadConfig config;
    config.revision = 1;
    for (int s = 0; s < scenes; ++s) {
        PadConfig::Profile profile(id("S", s));
        profile.name = "Scene " + std::to_string(s);
        for (int p = 0; p < pages; ++p) {
            PadConfig::Page page(id("P", s, p));
            page.name = std::to_string(p + 1);
            PadConfig::Layout layout{PadConfig::DeviceClass::phonePortrait, 10, 10, {}};
            for (int c = 0; c < controls; ++c) {
                PadConfig::Control control(id("C", s, p, c));
                control.title = "Control " + std::to_string(c);
                PadConfig::Action action;
                action.kind = PadConfig::ActionKind::shortcut;
                action.keys = PadConfig::KeyStroke{8, {PadModifier::command}};
                control.action = action;
                page.controls.push_back(std::move(control));
                layout.placements.push_back(grid::makePlacement(page.controls.back().id, c % 10, c / 10, 1, 1));
            }
            page.layouts.push_back(std::move(layout));
            profile.pages.push_back(std::move(page));
        }
        config.profiles.push_back(std::move(profile));
    }
    return config;
}

// A receiver on fakes holding the configuration, and a model on it.
struct Fixture {
    test::ReceiverHarness h;
    NoToolbox toolbox;
    std::unique_ptr<SettingsModel> model;

    explicit Fixture(int scenes)
    {
        ensureApplication();
        h.store(configuration(scenes));
        h.start();
        model = std::make_unique<SettingsModel>(*h.receiver, h.time, toolbox);
    }
};

void selectSceneAndPage(benchmark::State& state)
{
    const int scenes = static_cast<int>(state.range(0));
    Fixture f(scenes);
    int i = 0;
    for (auto _ : state) {
        int s = (i++ * 7) % scenes;
        f.model->setProfileId(id("S", s));
        f.model->setPageId(id("P", s, i % 10));
        benchmark::DoNotOptimize(f.model->currentPage());
    }
}
BENCHMARK(selectSceneAndPage)->Arg(1)->Arg(10)->Arg(50);

void selectControl(benchmark::State& state)
{
    const int scenes = static_cast<int>(state.range(0));
    Fixture f(scenes);
    f.model->setProfileId(id("S", scenes - 1));
    f.model->setPageId(id("P", scenes - 1, 9));
    int i = 0;
    for (auto _ : state) {
        f.model->setControlId(id("C", scenes - 1, 9, i++ % 100));
        benchmark::DoNotOptimize(f.model->selectedControl());
    }
}
BENCHMARK(selectControl)->Arg(1)->Arg(10)->Arg(50);

void editControl(benchmark::State& state)
{
    const int scenes = static_cast<int>(state.range(0));
    Fixture f(scenes);
    f.model->setProfileId(id("S", scenes - 1));
    f.model->setPageId(id("P", scenes - 1, 9));
    f.model->setControlId(id("C", scenes - 1, 9, 99));
    int i = 0;
    for (auto _ : state)
        f.model->updateSelectedControl([&](PadConfig::Control& c) { c.title = (i++ % 2) ? "a" : "b"; });
}
BENCHMARK(editControl)->Arg(1)->Arg(10)->Arg(50);

void removeAndUndo(benchmark::State& state)
{
    const int scenes = static_cast<int>(state.range(0));
    Fixture f(scenes);
    f.model->setProfileId(id("S", scenes - 1));
    f.model->setPageId(id("P", scenes - 1, 9));
    int i = 0;
    for (auto _ : state) {
        f.model->removeControl(id("C", scenes - 1, 9, i++ % 100));
        f.model->undoRemove();
        if (i % 256 == 0) {
            // Let the notice timers run out without saving.
            state.PauseTiming();
            f.model->setDirty(false);
            f.h.time.advance(std::chrono::seconds(4));
            state.ResumeTiming();
        }
    }
}
BENCHMARK(removeAndUndo)->Arg(1)->Arg(10)->Arg(50);

PadConfig::Layout fullGrid()
{
    PadConfig::Layout layout{PadConfig::DeviceClass::phonePortrait, 10, 10, {}};
    for (int c = 0; c < 100; ++c)
        layout.placements.push_back(grid::makePlacement(id("C", c), c % 10, c / 10, 1, 1));
    return layout;
}

// A move across the full grid: the occupant takes the old cell.
void placeAndPushMoveOnFullGrid(benchmark::State& state)
{
    const auto layout = fullGrid();
    for (auto _ : state)
        benchmark::DoNotOptimize(grid::placeAndPush(layout, "C0", 9, 9, 1, 1));
}
BENCHMARK(placeAndPushMoveOnFullGrid);

// The worst case: a new control on a full grid searches every position and fails.
void placeAndPushRefusedOnFullGrid(benchmark::State& state)
{
    const auto layout = fullGrid();
    for (auto _ : state)
        benchmark::DoNotOptimize(grid::placeAndPush(layout, "N", 5, 5, 1, 1));
}
BENCHMARK(placeAndPushRefusedOnFullGrid);

// A 2 x 2 knob dropped in the middle of a grid with one free row: four victims pushed.
void placeAndPushKnobWithRoom(benchmark::State& state)
{
    auto layout = fullGrid();
    layout.placements.resize(90);
    for (auto _ : state)
        benchmark::DoNotOptimize(grid::placeAndPush(layout, "K", 4, 4, 2, 2));
}
BENCHMARK(placeAndPushKnobWithRoom);

void saveNow(benchmark::State& state)
{
    Fixture f(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        f.model->setDirty(true);
        f.model->saveNow();
    }
}
BENCHMARK(saveNow)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);

void encodeAndDump(benchmark::State& state)
{
    const PadConfig config = configuration(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(json::dumpPretty(config.encode()));
}
BENCHMARK(encodeAndDump)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);

} // namespace
