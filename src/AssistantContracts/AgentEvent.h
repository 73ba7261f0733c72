/*
 * Carries one report of the agent's work as a single value that is exactly one of several kinds. A
 * sender builds it straight from one of the nested structs, and a receiver asks for the kind with
 * is or as.
 */
#pragma once

#include "AssistantContracts/Command.h"

#include <variant>

namespace tuvela {

// What the agent reports while it works.
struct AgentEvent {
    struct Acting { Command command; bool operator==(const Acting&) const = default; };
    struct Result { Command command; QString text; bool operator==(const Result&) const = default; };
    // A type apart from Command::Say, as More below is from Command::More.
    struct Say { QString text; bool operator==(const Say&) const = default; };
    struct Asked { QString text; bool operator==(const Asked&) const = default; };
    struct Finished { QString text; bool operator==(const Finished&) const = default; };
    struct Failed { QString text; bool operator==(const Failed&) const = default; };
    struct Thinking { bool operator==(const Thinking&) const = default; };
    struct More { bool operator==(const More&) const = default; };

    using Value = std::variant<Acting, Result, Say, Asked, Finished, Failed, Thinking, More>;
    Value value;

    // The constraint keeps this constructor from taking over the copying of a non-const
    // AgentEvent.
    template <typename T>
        requires std::is_constructible_v<Value, T&&>
    AgentEvent(T&& v) : value(std::forward<T>(v)) {}

    // Null when the event is of another kind; otherwise points into this event and is valid no
    // longer than it.
    template <typename T>
    const T* as() const { return std::get_if<T>(&value); }
    template <typename T>
    bool is() const { return std::holds_alternative<T>(value); }

    bool operator==(const AgentEvent&) const = default;
};

} // namespace tuvela
