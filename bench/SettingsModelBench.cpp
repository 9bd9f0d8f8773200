// The settings model on a large configuration (up to 50 scenes x 10 pages x 100 controls):
// selection and single edits must not grow with the number of scenes (nothing copies the whole
// draft per edit); a save is compared with a bare encode and dump of the same document; and
// place-and-push on a full 10 x 10 grid.
// saveOnMainThread and reloadOnMainThread measure what an autosave and a reload after a pad's
// edit cost the event loop, against the same run's baseline of doing all of it on the main
// thread (as every save and reload once did): the main thread's CPU time per save or reload, and
// the longest the event loop was held at once. Arg 50 is the 50-scene document; arg 0 one scene
// whose controls carry picture icons, 16 MB as written.
#include "editor/GridLayout.h"
#include "editor/SettingsModel.h"
#include "editor/ToolboxItems.h"
#include "model/Json.h"
#include "support/ReceiverHarness.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <benchmark/benchmark.h>

#include "ThreadCpu.h"

#include <algorithm>
#include <chrono>
#include <limits>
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

// One scene of one page whose 8 controls carry 2 MB picture icons: 16 MB as written.
PadConfig pictures()
{
    PadConfig config = configuration(1, 1, 20);
    auto& controls = config.profiles[0].pages[0].controls;
    for (int c = 0; c < 8; ++c) {
        PadConfig::Icon icon;
        icon.kind = PadConfig::Icon::Kind::image;
        icon.image = std::vector<std::uint8_t>(1'500'000, static_cast<std::uint8_t>(c * 31 + 7));
        controls[static_cast<std::size_t>(c)].icon = std::move(icon);
    }
    return config;
}

// A receiver on fakes holding the configuration, and a model on it.
struct Fixture {
    test::ReceiverHarness h;
    NoToolbox toolbox;
    std::unique_ptr<SettingsModel> model;

    explicit Fixture(int scenes) : Fixture(scenes ? configuration(scenes) : pictures()) {}
    explicit Fixture(const PadConfig& stored)
    {
        ensureApplication();
        h.store(stored);
        h.start();
        model = std::make_unique<SettingsModel>(*h.receiver, h.time, toolbox);
    }
};

using Clock = std::chrono::steady_clock;

// The main thread's share of one save or reload: its CPU time, and the longest single stretch
// the event loop was held (the call that starts it, or a turn of the loop that finishes it), in
// CPU time of the main thread (wall time on a busy machine measures the neighbours as well) and
// in wall time.
struct MainThreadCost {
    double cpuSeconds = 0;
    double longestCpuSeconds = 0;
    double longestSeconds = 0;

    template <class F>
    void run(F&& f)
    {
        const auto wall = Clock::now();
        const auto cpu = ThreadCpu::now();
        f();
        const double spent = std::chrono::duration<double>(ThreadCpu::now() - cpu).count();
        cpuSeconds += spent;
        longestCpuSeconds = std::max(longestCpuSeconds, spent);
        longestSeconds = std::max(longestSeconds, std::chrono::duration<double>(Clock::now() - wall).count());
    }
    // Turns of the event loop until the model has taken back what it did away; the waiting
    // between turns is not the model's (a real loop sleeps until something is posted).
    void settle(SettingsModel& model)
    {
        while (model.busy()) {
            run([] { QCoreApplication::processEvents(); });
            QThread::msleep(2);
        }
        run([] { QCoreApplication::processEvents(); }); // what it let go of, posted back
    }
};

void report(benchmark::State& state, const MainThreadCost& now, const MainThreadCost& baseline)
{
    const auto n = static_cast<double>(state.iterations());
    state.counters["main_cpu_ms"] = now.cpuSeconds * 1e3 / n;
    state.counters["main_longest_cpu_ms"] = now.longestCpuSeconds * 1e3;
    state.counters["main_longest_wall_ms"] = now.longestSeconds * 1e3;
    state.counters["baseline_cpu_ms"] = baseline.cpuSeconds * 1e3 / n;
    state.counters["baseline_longest_cpu_ms"] = baseline.longestCpuSeconds * 1e3;
    state.counters["baseline_longest_wall_ms"] = baseline.longestSeconds * 1e3;
    state.counters["ratio_cpu"] = baseline.cpuSeconds > 0 ? now.cpuSeconds / baseline.cpuSeconds : 0;
    state.counters["ratio_longest_cpu"]
        = baseline.longestCpuSeconds > 0 ? now.longestCpuSeconds / baseline.longestCpuSeconds : 0;
}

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

// A title typed and autosaved: the save made ready away from the event loop, against all of it
// on the main thread.
void saveOnMainThread(benchmark::State& state)
{
    Fixture f(static_cast<int>(state.range(0)));
    auto& m = *f.model;
    m.setProfileId(m.draft().profiles.front().id);
    m.setPageId(m.draft().profiles.front().pages.front().id);
    m.setControlId(m.draft().profiles.front().pages.front().controls.front().id);
    MainThreadCost away, baseline;
    int i = 0;
    for (auto _ : state) {
        for (bool inMain : {false, true}) {
            m.offThreadBytes = inMain ? std::numeric_limits<std::size_t>::max() : 0;
            MainThreadCost& cost = inMain ? baseline : away;
            cost.run([&] {
                m.updateSelectedControl([&](PadConfig::Control& c) { c.title = "T" + std::to_string(i++); });
                m.saveNow();
            });
            cost.settle(m);
            if (m.dirty())
                state.SkipWithError("not saved");
        }
    }
    report(state, away, baseline);
}
BENCHMARK(saveOnMainThread)->Arg(0)->Arg(50)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// A pad's edit stored while the window's draft is clean: taken over away from the event loop,
// against a copy on the main thread.
void reloadOnMainThread(benchmark::State& state)
{
    Fixture f(static_cast<int>(state.range(0)));
    auto& m = *f.model;
    auto& store = f.h.receiver->serverForTests().configStore();
    MainThreadCost away, baseline;
    int i = 0;
    for (auto _ : state) {
        for (bool inMain : {false, true}) {
            PadConfig edit = store.config();
            edit.profiles.front().name = "Pad " + std::to_string(i++);
            if (store.apply(std::move(edit), store.config().revision) != ConfigStore::ApplyResult::saved)
                state.SkipWithError("not stored");
            m.offThreadBytes = inMain ? std::numeric_limits<std::size_t>::max() : 0;
            MainThreadCost& cost = inMain ? baseline : away;
            cost.run([&] { m.storeDidChange(); });
            cost.settle(m);
            if (m.baseRevision() != store.config().revision)
                state.SkipWithError("not reloaded");
        }
    }
    report(state, away, baseline);
}
BENCHMARK(reloadOnMainThread)->Arg(0)->Arg(50)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void encodeAndDump(benchmark::State& state)
{
    const PadConfig config = configuration(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(json::dumpPretty(config.encode()));
}
BENCHMARK(encodeAndDump)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);

} // namespace
