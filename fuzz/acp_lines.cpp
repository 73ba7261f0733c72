// The Agent Client Protocol agent's JSON-RPC 2.0 lines: answers, updates and its own requests.
#include "BrainLines.h"

#include "Assistant/ACPBrain.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return tuvela::fuzz::brainLines(data, size, [] {
        return std::make_shared<tuvela::ACPBrain>(tuvela::fuzz::nowhere(), "gemini-4-neon-low", "");
    });
}
