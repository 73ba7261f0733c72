// The Codex app server's JSON-RPC lines: answers, notifications and its own requests.
#include "BrainLines.h"

#include "Assistant/CodexBrain.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return tuvela::fuzz::brainLines(data, size, [] {
        return std::make_shared<tuvela::CodexBrain>("gpt-6.1-terra", tuvela::Effort::low, "", tuvela::fuzz::nowhere());
    });
}
