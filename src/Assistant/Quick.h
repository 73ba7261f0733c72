#pragma once

#include "Kernel/ProgramNames.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tuvela::Quick {

// A spoken command that runs without a model.
struct Match {
    enum class Kind { open, close, stop, report, rest };

    Kind kind = Kind::stop;
    // For `open` and `close`: the program, exactly as the given list spells it.
    QString app;

    static Match open(QString app) { return {Kind::open, std::move(app)}; }
    static Match close(QString app) { return {Kind::close, std::move(app)}; }
    static Match stop() { return {Kind::stop, {}}; }
    static Match report() { return {Kind::report, {}}; }
    static Match rest() { return {Kind::rest, {}}; }

    bool operator==(const Match&) const = default;
};

// The whole phrase as a quick command, matched against the installed programs' names; nothing
// when it is not one. Pure: safe from any thread.
std::optional<Match> match(const QString& text, const QStringList& apps, const ProgramNames::Categories& categories = {});

// The program named right after an opening word at the start of a phrase that may still be going
// on; nothing until a word after the name shows that the name is complete.
std::optional<QString> leading(const QString& text, const QStringList& apps,
                               const ProgramNames::Categories& categories = {});

// The element of `names` that the spoken program name means (ProgramNames::find).
inline std::optional<QString> app(const QString& name, const QStringList& names,
                                  const ProgramNames::Categories& categories = {}) {
    return ProgramNames::find(name, names, categories);
}

// Edit distance counted in user-perceived characters.
inline int levenshtein(const QString& a, const QString& b) { return ProgramNames::levenshtein(a, b); }

} // namespace tuvela::Quick
