// The model's answer as the bubble reads it: whatever it writes parses without crashing, deeply
// nested or long, and the runs come back whole (none empty, neighbours of different styles).
#include "Fuzz.h"

#include "Tuvela/Presence/Markdown.h"

using namespace tuvela;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QList<Markdown::Span> spans = Markdown::parse(QString::fromUtf8(fuzz::bytes(data, size)));
    for (qsizetype i = 0; i < spans.size(); ++i) {
        if (spans[i].text.isEmpty())
            fuzz::broken("an empty run");
        if (i > 0) {
            Markdown::Span a = spans[i - 1], b = spans[i];
            a.text.clear();
            b.text.clear();
            if (a == b)
                fuzz::broken("two neighbouring runs of one style");
        }
    }
    return 0;
}
