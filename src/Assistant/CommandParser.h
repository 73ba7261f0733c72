#pragma once

#include "AssistantContracts/Command.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tuvela {

// Reads the model's answer lines: one line is one command, or nothing (the line is then prose).
// Pure and reentrant; the only shared state is the constant verb set.
struct CommandParser {
    // One word of a line: an unquoted word, or the content of a quoted text with its escapes resolved.
    struct Token {
        QString text;
        bool quoted = false;
        bool operator==(const Token&) const = default;
    };

    // The 38 verbs, lower case, matched exactly.
    static const QSet<QString>& verbs();

    // The line (without its line break) as a command; nothing when it is not one.
    static std::optional<Command> parse(const QString& line);

    // The line's words in order; nothing when a double quote is left open.
    static std::optional<QList<Token>> tokenize(const QString& line);
};

} // namespace tuvela
