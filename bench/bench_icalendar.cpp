// Reading one iCalendar item whose description is a single line of N bytes (folded at 75
// as a server sends it, or not folded at all as a careless peer writes it).
//   BM_IcsLongLine/{folded,unfolded}/N: one ICalendar::fromIcs; the time per byte stays the
//     same from 64 KB to 8 MB (goal: linear; libical's string reader took 19.5 s for 10 MB).
#include "platform/icalendar.h"

#include <benchmark/benchmark.h>

namespace {
QByteArray item(qsizetype n, bool folded) {
    QByteArray text(n, 'a');
    if (folded) {
        QByteArray f;
        f.reserve(n + n / 74 * 3);
        for (qsizetype i = 0; i < n; i += 74)
            f += (i ? QByteArray("\r\n ") : QByteArray()) + text.mid(i, 74);
        text = f;
    }
    return QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//DE\r\nBEGIN:VEVENT\r\nUID:lang\r\n"
                      "DTSTAMP:20261215T100000Z\r\nDTSTART:20261216T150000\r\nDTEND:20261216T160000\r\n"
                      "SUMMARY:Langer Hinweis\r\nDESCRIPTION:") +
           text + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

void run(benchmark::State &state, bool folded) {
    const QByteArray ics = item(state.range(0), folded);
    for (auto _ : state) {
        const std::optional<ICalendar::Event> e = ICalendar::fromIcs(ics);
        if (!e || e->description.size() != state.range(0)) {
            state.SkipWithError("item not read whole");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * ics.size());
    state.SetComplexityN(state.range(0));
}
void BM_IcsLongLine_folded(benchmark::State &state) { run(state, true); }
void BM_IcsLongLine_unfolded(benchmark::State &state) { run(state, false); }
} // namespace

BENCHMARK(BM_IcsLongLine_folded)->RangeMultiplier(4)->Range(64 << 10, 8 << 20)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_IcsLongLine_unfolded)->RangeMultiplier(4)->Range(64 << 10, 8 << 20)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK_MAIN();
