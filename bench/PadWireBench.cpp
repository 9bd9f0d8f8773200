// Line framing speed: a long line arriving in many chunks must cost time linear in its length
// (each byte searched once), and short lines should decode quickly. Also the status line that
// every press sends.
#include "model/PadWire.h"

#include <benchmark/benchmark.h>

using namespace corvane;

namespace {

void longLineInChunks(benchmark::State& state)
{
    const std::size_t total = static_cast<std::size_t>(state.range(0));
    const std::string chunk(65'536, 'x');
    for (auto _ : state) {
        PadWire::LineDecoder d;
        d.limit = PadWire::kAuthorisedLimit;
        for (std::size_t sent = 0; sent < total; sent += chunk.size())
            benchmark::DoNotOptimize(d.feed(chunk));
        benchmark::DoNotOptimize(d.feed("\n"));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
}
BENCHMARK(longLineInChunks)->Arg(1 << 20)->Arg(4 << 20)->Arg(16 << 20);

void shortLines(benchmark::State& state)
{
    std::string chunk;
    for (int i = 0; i < 100; ++i)
        chunk += R"({"kind":"controlValue","controlId":"8C1F0E2A-6B4D-4C3B-9E55-0A1B2C3D4E5F","value":0.42})" "\n";
    for (auto _ : state) {
        PadWire::LineDecoder d;
        benchmark::DoNotOptimize(d.feed(chunk));
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(shortLines);

// The status line a toggle press sends: through a Json tree (as every message is written without
// a writer of its own) against the direct writer.
HostMessage togglePush()
{
    HostMessage m{HostMessage::Kind::status};
    m.status = StatusMap{{"toggle.8C1F0E2A-6B4D-4C3B-9E55-0A1B2C3D4E5F", {true, std::nullopt, std::nullopt}}};
    return m;
}

void statusLineThroughTree(benchmark::State& state)
{
    const HostMessage m = togglePush();
    for (auto _ : state)
        benchmark::DoNotOptimize(QByteArray::fromStdString(PadWire::internal::treeLine(m)));
}
BENCHMARK(statusLineThroughTree);

void statusLineDirect(benchmark::State& state)
{
    const HostMessage m = togglePush();
    for (auto _ : state)
        benchmark::DoNotOptimize(PadWire::encodeLineBytes(m));
}
BENCHMARK(statusLineDirect);

} // namespace
