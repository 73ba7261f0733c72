#pragma once

// One brain dialect's handling of its agent program's lines: every line of the input that is a
// JSON object reaches a fresh brain as its reader thread would hand it over. The program itself is
// never started, so whatever the brain writes back fails as a write to a stopped child does.
#include "Fuzz.h"

#include "Assistant/JSONBrain.h"

#include <memory>

namespace tuvela::fuzz {

template <typename Make>
int brainLines(const std::uint8_t* data, std::size_t size, Make make) {
    application();
    std::shared_ptr<JSONBrain> brain = make();
    brain->setOnTokens([](const Tokens& tokens) {
        if (tokens.input < 0 || tokens.cached < 0 || tokens.output < 0)
            broken("a token count below zero");
    });
    for (const nlohmann::json& object : objects(data, size))
        brain->heard(object);
    brain->stop();
    brain.reset();
    drain();
    return 0;
}

inline Launch nowhere() { return Launch{QStringLiteral("/bin/true"), {}, {}, QStringLiteral("/")}; }

} // namespace tuvela::fuzz
