// Reading a card whose one logical line is made of many continued pieces: the time per byte stays
// the same however long the line grows.
#include "People/VCard.h"

#include <benchmark/benchmark.h>

namespace {

QByteArray card(qsizetype size, const QByteArray& head, const QByteArray& join) {
    QByteArray bytes = "BEGIN:VCARD\r\nVERSION:2.1\r\n" + head;
    while (bytes.size() < size)
        bytes += join + "ab";
    return bytes + "\r\nEND:VCARD\r\n";
}

void folded(benchmark::State& state) {
    const QByteArray bytes = card(state.range(0), "FN:", "\r\n ");
    for (auto _ : state)
        benchmark::DoNotOptimize(tuvela::VCard::parse(bytes));
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void softBreaks(benchmark::State& state) {
    const QByteArray bytes = card(state.range(0), "FN;ENCODING=QUOTED-PRINTABLE:", "=\r\n");
    for (auto _ : state)
        benchmark::DoNotOptimize(tuvela::VCard::parse(bytes));
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

} // namespace

BENCHMARK(folded)->RangeMultiplier(4)->Range(32 << 10, 2 << 20)->Complexity();
BENCHMARK(softBreaks)->RangeMultiplier(4)->Range(32 << 10, 2 << 20)->Complexity();
BENCHMARK_MAIN();
