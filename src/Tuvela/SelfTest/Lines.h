#pragma once

#include <QString>

#include <optional>

namespace tuvela {

// What one check or scenario came to.
enum class Outcome { pass, fail, skip };

// The self-test's printed lines and its verdict, apart from any screen.
namespace Lines {

// "PASS name detail" or "FAIL name detail": the detail's line breaks become " | " and it is cut
// to its first 400 characters (as a reader counts them); an empty detail keeps the space.
QString check(bool holds, const QString& name, const QString& detail);
// "SKIP scenario", or "SKIP scenario: reason".
QString skip(const QString& scenario, const QString& reason);
// "ALL PASS" only when something was checked and nothing failed; else "FAILED: " and the count.
QString verdict(int checks, int failures);
// The integer at the start of the first state line that holds `label` and begins with ASCII digits.
std::optional<int> number(const QString& state, const QString& label);

} // namespace Lines

// The output folder: made when missing; the reason when it cannot be made or written into.
std::optional<QString> prepareFolder(const QString& folder);

} // namespace tuvela
