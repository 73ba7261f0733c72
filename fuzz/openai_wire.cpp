// The OpenAI realtime service's messages.
#include "LiveLines.h"

#include "Live/OpenAIWire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tuvela::OpenAIWire wire;
    return tuvela::fuzz::liveLines(data, size, wire);
}
