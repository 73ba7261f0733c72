// The chat-completions service's event stream, line by line.
#include "Fuzz.h"

#include "Assistant/ChatEvent.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const QByteArray& line : tuvela::fuzz::lines(data, size)) {
        const tuvela::ChatEvent event = tuvela::ChatEvent::read(QString::fromUtf8(line));
        if (event.tokens && (event.tokens->input < 0 || event.tokens->cached < 0 || event.tokens->output < 0))
            tuvela::fuzz::broken("a token count below zero");
    }
    return 0;
}
