#pragma once

// One live dialect's reading of its service's messages: every line of the input that is a JSON
// object reaches one wire in turn, as the socket would hand them over.
#include "Fuzz.h"

#include "Live/LiveWire.h"

namespace tuvela::fuzz {

inline int liveLines(const std::uint8_t* data, std::size_t size, Wire& wire) {
    for (const nlohmann::json& message : objects(data, size)) {
        for (const LiveEvent& event : wire.read(message))
            if (event.kind == LiveEvent::Kind::tokens &&
                (event.tokens.input < 0 || event.tokens.cached < 0 || event.tokens.output < 0))
                broken("a token count below zero");
        (void)wire.due();
        (void)wire.cut(250);
    }
    return 0;
}

} // namespace tuvela::fuzz
