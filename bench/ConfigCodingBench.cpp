// A pad's configuration edit through the receiver's coding, against nlohmann's bare parse and
// dump of the same bytes, measured side by side in each iteration:
//   ratio           decode + validate + the compact line for pads + the pretty text of the file;
//   ratio_line_only decode + validate + the compact text of the configuration alone.
#include "model/ConfigStore.h"
#include "model/JsonWriter.h"
#include "model/PadEvent.h"
#include "model/PadWire.h"

#include "ThreadCpu.h"

#include <benchmark/benchmark.h>

#include <chrono>

#include <time.h>

using namespace corvane;
using Steady = ThreadCpu;

namespace {

std::string editLine(std::size_t bytes)
{
    PadConfig::Page page("G1");
    page.name = "1";
    std::size_t size = 0;
    for (int i = 0; size < bytes; ++i) {
        PadConfig::Control c("C" + std::to_string(i));
        c.title = "Button " + std::to_string(i);
        c.color = "#4D4D4D";
        PadConfig::Action a;
        a.kind = PadConfig::ActionKind::shortcut;
        a.keys = PadConfig::KeyStroke{8, {PadModifier::command, PadModifier::shift}};
        c.action = a;
        PadConfig::Placement p;
        p.controlId = c.id;
        p.x = i % 5;
        p.y = i / 5;
        size += json::dumpCompact(c.encode()).size() + json::dumpCompact(p.encode()).size() + 2;
        page.controls.push_back(std::move(c));
        if (page.layouts.empty()) {
            page.layouts.emplace_back();
            page.layouts.back().device = PadConfig::DeviceClass::phonePortrait;
            page.layouts.back().columns = 5;
            page.layouts.back().rows = 5;
        }
        page.layouts.back().placements.push_back(p);
    }
    PadConfig::Profile profile("P1");
    profile.name = "Scene";
    profile.pages = {std::move(page)};
    PadEvent e;
    e.kind = PadEvent::Kind::configEdit;
    e.revision = 7;
    e.config = PadConfig{};
    e.config->profiles = {std::move(profile)};
    return json::dumpCompact(e.encode());
}

double seconds(ThreadCpu::duration d) { return std::chrono::duration<double>(d).count(); }

void configEdit(benchmark::State& state)
{
    const std::string line = editLine(static_cast<std::size_t>(state.range(0)));
    double bare = 0, ours = 0, lineOnly = 0;
    for (auto _ : state) {
        auto t0 = Steady::now();
        {
            Json j = Json::parse(line);
            benchmark::DoNotOptimize(j.dump());
        }
        auto t1 = Steady::now();
        {
            // What the receiver does with an edit: decode and check it, then write the line for
            // the pads and the file's text.
            auto event = json::decodeText<PadEvent>(line);
            if (!event || !event->config)
                state.SkipWithError("did not decode");
            benchmark::DoNotOptimize(
                ConfigStore::prepare(ConfigStore::successorOf(std::move(*event->config), *event->revision)));
        }
        auto t2 = Steady::now();
        {
            auto event = json::decodeText<PadEvent>(line);
            benchmark::DoNotOptimize(json::compactText(*event->config));
        }
        auto t3 = Steady::now();
        bare += seconds(t1 - t0);
        ours += seconds(t2 - t1);
        lineOnly += seconds(t3 - t2);
    }
    state.counters["bytes"] = static_cast<double>(line.size());
    state.counters["bare_ms"] = bare * 1000 / static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours * 1000 / static_cast<double>(state.iterations());
    state.counters["ratio"] = ours / bare;
    state.counters["ratio_line_only"] = lineOnly / bare;
}
BENCHMARK(configEdit)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
