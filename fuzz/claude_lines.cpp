// The Claude program's stream-json lines.
#include "BrainLines.h"

#include "Assistant/ClaudeBrain.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return tuvela::fuzz::brainLines(data, size, [] { return std::make_shared<tuvela::ClaudeBrain>(tuvela::fuzz::nowhere()); });
}
