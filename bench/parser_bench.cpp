// Lines per second through the command parser, for a mix like a real answer: clicks, typing of
// Ukrainian text, marks, waits and the odd line of prose.
#include "Assistant/CommandParser.h"
#include "Assistant/LineSplitter.h"

#include <benchmark/benchmark.h>

#include <QStringList>

namespace {

using tuvela::CommandParser;

const QStringList& answerLines() {
    static const QStringList lines{
        "open \"Telegram\"",
        "wait 1500",
        "press cmd+k",
        QString::fromUtf8("type \"Юрій Ткачук\""),
        "wait 800",
        "click 14",
        "click 640 380",
        QString::fromUtf8("type 23 \"Привіт! Завтра о 10:00 буду в офісі, тоді й обговоримо звіт.\""),
        "press return",
        QString::fromUtf8("circle 300 200 160 40 \"1. Ось тут\""),
        QString::fromUtf8("arrow 17 \"2. Потім сюди\""),
        "bracket 5 9",
        QString::fromUtf8("note \"Спершу відкрийте налаштування,\\nпотім виберіть «Мережа».\" 28"),
        "scroll down 5 640 380",
        "double 31",
        QString::fromUtf8("say \"Шукаю\""),
        "The chat list is open and the search field is focused.",
        "- click 12",
        QString::fromUtf8("done \"Повідомлення надіслано Юрію.\""),
        "look",
    };
    return lines;
}

void ParseAnswerLines(benchmark::State& state) {
    const QStringList& lines = answerLines();
    for (auto _ : state) {
        for (const QString& line : lines)
            benchmark::DoNotOptimize(CommandParser::parse(line));
    }
    state.SetItemsProcessed(state.iterations() * lines.size());
}
BENCHMARK(ParseAnswerLines);

// The same answer as it streams in: small chunks cut into lines, each line parsed.
void SplitAndParseStreamedAnswer(benchmark::State& state) {
    const QString answer = answerLines().join('\n') + '\n';
    QStringList chunks;
    for (qsizetype i = 0; i < answer.size(); i += 7)
        chunks << answer.mid(i, 7);
    for (auto _ : state) {
        tuvela::LineSplitter splitter;
        for (const QString& chunk : chunks)
            for (const QString& line : splitter.feed(chunk))
                benchmark::DoNotOptimize(CommandParser::parse(line));
        benchmark::DoNotOptimize(splitter.flush());
    }
    state.SetItemsProcessed(state.iterations() * answerLines().size());
}
BENCHMARK(SplitAndParseStreamedAnswer);

} // namespace

BENCHMARK_MAIN();
