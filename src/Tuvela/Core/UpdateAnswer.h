#pragma once

#include <QString>

namespace tuvela {

// What one asked-for update check came to. Only a check that reached the release site and found
// nothing newer may say the owner has the newest version.
struct UpdateOutcome {
    enum class Kind {
        notInstalled, // a build that was not installed: it has no version and cannot replace itself
        newest,       // the site's release is not newer than this one
        offered,      // the site offers `version`
        failed,       // the check or the install failed with `failure` (empty: no known reason)
    };
    Kind kind = Kind::failed;
    QString version;
    QString failure;

    static UpdateOutcome notInstalled() { return {Kind::notInstalled, {}, {}}; }
    static UpdateOutcome newest() { return {Kind::newest, {}, {}}; }
    static UpdateOutcome offered(QString version) { return {Kind::offered, std::move(version), {}}; }
    static UpdateOutcome failed(QString failure) { return {Kind::failed, {}, std::move(failure)}; }
};

namespace UpdateAnswer {

// The note shown below the version row and in the bubble.
QString text(const UpdateOutcome& outcome);

} // namespace UpdateAnswer

} // namespace tuvela
