// The model's answer as it streams in: cut into lines at any chunk boundary, each line parsed as
// a command, scaled from thousandths and described for the log.
#include "Fuzz.h"

#include "Assistant/CommandParser.h"
#include "Assistant/LineSplitter.h"
#include "AssistantContracts/Describe.h"

using namespace tuvela;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte sets the chunk size, so lines are split across chunks in every way.
    const qsizetype chunk = 1 + data[0] % 16;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    LineSplitter splitter;
    QStringList lines;
    for (qsizetype at = 0; at < text.size(); at += chunk)
        lines << splitter.feed(text.mid(at, chunk));
    if (auto rest = splitter.flush())
        lines << *rest;
    if (lines.join(QLatin1Char('\n')).size() > text.size())
        fuzz::broken("the lines hold more than the text");
    for (const QString& line : lines) {
        (void)CommandParser::tokenize(line);
        if (auto command = CommandParser::parse(line)) {
            (void)describe(*command, false);
            (void)describe(command->scaled(1.366, 0.768), true);
            (void)command->endsTurn();
        }
    }
    return 0;
}
