// The Gemini Live service's messages.
#include "LiveLines.h"

#include "Live/GeminiWire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tuvela::GeminiWire wire;
    return tuvela::fuzz::liveLines(data, size, wire);
}
