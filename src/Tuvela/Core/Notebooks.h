#pragma once

#include "Kernel/Clock.h"

#include <QString>

#include <functional>
#include <memory>

// The three notebooks in ~/Tuvela that the owner edits by hand and the assistant writes into.
// Each is read anew at every use and written atomically; results for the model are one English
// line, "ok…" or "failed: …".
namespace tuvela {

// The owner's own spoken commands: a "## " heading with what the owner says, the steps below.
struct Playbook {
    QString url; // the file's path

    static Playbook shared();
    static const QString& start();

    // The usable text: comments removed, ends trimmed; empty until it holds a command (or more
    // than 40 characters); at most 16,000 characters.
    QString text() const;
    // Whether the phrase is one of the commands' headings, compared as normalised words.
    bool has(const QString& phrase) const;
    // Writes the command's section in place of an older one of the same heading.
    QString teach(const QString& phrase, const QString& steps) const;
    // Makes the file from the start template when it is missing.
    void create() const;
};

// How things are done in particular programs: a "## " section per program.
struct WaysFile {
    QString url; // the file's path

    static WaysFile shared();
    static const QString& start();

    QString learn(const QString& app, const QString& way) const;
    void create() const;
};

// The owner's wishes to the makers, one line each.
struct Wishes {
    QString url; // the file's path
    std::shared_ptr<Clock> clock = Clock::system();
    // Receives "wish: " and the text after a wish is written.
    std::function<void(const QString&)> log;

    // At ~/Tuvela/Побажання.md, logging to the application's log.
    static Wishes shared();

    QString add(const QString& text) const;
};

} // namespace tuvela
