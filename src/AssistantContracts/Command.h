/*
 * Represents one parsed action as a value that holds exactly one of the nested structs, each with
 * the arguments of its own kind. A command is built from such a struct, then read with is or as,
 * and AgentEvent carries it on to whoever follows the agent's work. Commands are plain values:
 * scaled is const and returns a new command, so the one the model wrote stays as it was.
 */
#pragma once

#include "AssistantContracts/Mark.h"
#include "AssistantContracts/Target.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

namespace tuvela {

// One action the model wrote, in the order of the command language.
struct Command {
    struct Open { QString text; bool operator==(const Open&) const = default; };
    struct Click { Target target; QString kind; bool operator==(const Click&) const = default; };
    // An empty `into` means that no element was given, which is not the same as element 0.
    struct Type { QString text; std::optional<std::int64_t> into; bool operator==(const Type&) const = default; };
    // Unlike Type, the element is not optional here: a Set left at its default refers to 0, so
    // whoever builds one has to fill it in.
    struct Set { std::int64_t element = 0; QString text; bool operator==(const Set&) const = default; };
    struct Replace { QString old; QString with; bool operator==(const Replace&) const = default; };
    struct Press { QString keys; bool operator==(const Press&) const = default; };
    // Without `at` the command names no place; `amount` stays 0 unless it is filled in.
    struct Scroll {
        QString direction;
        std::int64_t amount = 0;
        std::optional<Target> at;
        bool operator==(const Scroll&) const = default;
    };
    struct MarkAt { Mark mark; Target target; QString caption; bool operator==(const MarkAt&) const = default; };
    // The coordinates lie in one flat list, so their order carries the meaning and has to survive
    // any change to the list. They are compared as exact doubles, so two drawings that differ by a
    // rounding error are unequal.
    struct Draw { QList<double> points; QString caption; bool operator==(const Draw&) const = default; };
    struct Pen { QString colour; std::optional<double> width; bool operator==(const Pen&) const = default; };
    struct Note { QString text; std::optional<std::int64_t> size; bool operator==(const Note&) const = default; };
    struct Board { QString title; QString text; bool operator==(const Board&) const = default; };
    // An empty `mark` is distinct from mark 0, so test the optional itself and not its number.
    struct Clear { std::optional<std::int64_t> mark; bool operator==(const Clear&) const = default; };
    struct Forget { QString text; bool operator==(const Forget&) const = default; };
    struct Remember { QString text; bool operator==(const Remember&) const = default; };
    struct Met { QString said; QString name; QString app; bool operator==(const Met&) const = default; };
    struct Teach { QString words; QString steps; bool operator==(const Teach&) const = default; };
    struct Wish { QString text; bool operator==(const Wish&) const = default; };
    struct Learn { QString app; QString way; bool operator==(const Learn&) const = default; };
    struct FindChat { QString text; bool operator==(const FindChat&) const = default; };
    struct OpenChat { QString id; bool operator==(const OpenChat&) const = default; };
    struct Run { QString line; bool operator==(const Run&) const = default; };
    // `capped`: the model asked for longer than a wait may last; `ms` is that ceiling.
    struct Wait { std::int64_t ms = 0; bool capped = false; bool operator==(const Wait&) const = default; };
    // Say, Ask and Done hold the same single text, and only the type tells them apart: Say{"x"}
    // and Done{"x"} make unequal commands.
    struct Say { QString text; bool operator==(const Say&) const = default; };
    struct Ask { QString text; bool operator==(const Ask&) const = default; };
    struct Done { QString text; bool operator==(const Done&) const = default; };
    struct YourTurn { bool operator==(const YourTurn&) const = default; };
    struct Rest { bool operator==(const Rest&) const = default; };
    struct Report { bool operator==(const Report&) const = default; };
    struct Look { bool operator==(const Look&) const = default; };
    struct More { bool operator==(const More&) const = default; };

    using Value = std::variant<Open, Click, Type, Set, Replace, Press, Scroll, MarkAt, Draw, Pen, Note, Board, Clear,
                               Forget, Remember, Met, Teach, Wish, Learn, FindChat, OpenChat, Run, Wait, Say, Ask, Done,
                               YourTurn, Rest, Report, Look, More>;
    Value value;

    // A bare QString fits none of the structs, so the kind has to be spelled out, as in
    // Command(Command::Say{text}). Declaring this constructor also leaves Command without a
    // default one, so there is no empty command. The constraint lets a non-const Command be copied
    // by the ordinary copy constructor instead of landing here.
    template <typename T>
        requires std::is_constructible_v<Value, T&&>
    Command(T&& v) : value(std::forward<T>(v)) {}

    // Null when the command is of another kind, so one call can both test and read. The pointer
    // leads into this command: do not keep it after the command is gone or has been assigned anew.
    // T has to be one of the types in Value, or the call does not compile.
    template <typename T>
    const T* as() const { return std::get_if<T>(&value); }
    template <typename T>
    bool is() const { return std::holds_alternative<T>(value); }

    // Points and boxes multiplied by sx and sy (a brain that writes thousandths is scaled by this).
    Command scaled(double sx, double sy) const;
    // The agent reads no further in an answer after such a command.
    bool endsTurn() const;

    bool operator==(const Command&) const = default;
};

} // namespace tuvela
