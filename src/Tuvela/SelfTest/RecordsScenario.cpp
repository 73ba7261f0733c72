/*
 * Drives a recorder through a whole session against a shell script that takes the place of ssh,
 * then judges it by the files that turn up. The script gives the remote commands a home inside the
 * test folder, so what was sent can be read back from disk. The recorder works on its own thread,
 * so each batch of input is followed by a fixed sleep before the files are examined. The second
 * batch relies on the first having been sent, since it must land in a second file.
 */
#include "Tuvela/SelfTest/RecordsScenario.h"

#include "Tuvela/Core/AacFile.h"
#include "Tuvela/Core/Records.h"
#include "Tuvela/SelfTest/SelfTest.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSaveFile>

#include <cmath>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace tuvela {

namespace {

// lstat does not follow links, so a symbolic link fails the regular-file test even when it points
// to a file of this user.
bool ownRegularFile(const QString& path) {
    struct stat seen {};
    return ::lstat(QFile::encodeName(path).constData(), &seen) == 0 && S_ISREG(seen.st_mode) &&
           seen.st_uid == ::geteuid();
}

// Every path under `root`, relative to it, in the order the folder gives them.
QStringList subpaths(const QString& root) {
    QStringList found;
    // Hidden is needed because the paths sent may lie in dot folders, which the iterator would
    // otherwise pass over.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(root).relativeFilePath(it.next());
    return found;
}

QString listed(const QStringList& texts) {
    QStringList quoted;
    for (const QString& text : texts)
        quoted << QLatin1Char('"') + text + QLatin1Char('"');
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// A file that cannot be opened reads as empty, so the checks on its text fail instead of the
// scenario stopping.
QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

QString fakeSsh(const QString& home) {
    // Inside single quotes only a single quote itself needs care: end, escaped quote, reopen.
    QString quoted = home;
    // A home of /tmp/it's becomes '/tmp/it'\''s' in the script.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    // "${@: -1}" is the last argument alone, so the options and host before it are ignored. With
    // exec the command takes over the script's process, and its input, output and exit status are
    // the ones the caller sees.
    return QStringLiteral("#!/bin/bash\nexport HOME='%1'\nexec /bin/bash -c \"${@: -1}\"\n").arg(quoted);
}

QCoro::Task<void> records(SelfTest& test) {
    const QDir folder(test.folder);
    const QString home = folder.absoluteFilePath(QStringLiteral("records-home"));
    const QString ssh = folder.absoluteFilePath(QStringLiteral("fake-ssh"));
    const QString here = folder.absoluteFilePath(QStringLiteral("records-here"));
    QDir().mkpath(home);
    {
        QSaveFile file(ssh);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(fakeSsh(home).toUtf8());
            file.commit();
        }
        // Only after the commit, which is what puts the file under its final name; without the
        // execute bits it could not be started as a program.
        QFile::setPermissions(ssh, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                       QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                       QFileDevice::ExeOther);
    }
    // The output folder may be shared (/tmp): run the stand-in only when it is the file just
    // written, never one another user left there.
    if (!ownRegularFile(ssh)) {
        test.check(false, QStringLiteral("the stand-in ssh is our own file"), ssh);
        co_return;
    }
    std::shared_ptr<Clock> clock = Clock::system();
    RecordsTiming timing;
    timing.delay = std::chrono::milliseconds(500);
    Records recorder(here, ssh, clock, timing);
    // Reported on the recorder's own thread.
    auto state = std::make_shared<std::pair<std::mutex, QString>>();
    // The first check wants an empty state, so a recorder that never reports anything fails it.
    state->second = QStringLiteral("nothing sent");
    recorder.onState = [state](const QString& text) {
        std::lock_guard lock(state->first);
        state->second = text;
    };
    auto stateNow = [state] {
        std::lock_guard lock(state->first);
        return state->second;
    };
    Records::Samples sound(32000);
    for (size_t i = 0; i < sound.size(); ++i)
        sound[i] = float(std::sin(double(i) * 0.17)) * 0.3f;

    // Added before use() names a computer, so this text must be missing from the file that
    // arrives.
    recorder.add(QStringLiteral("before it is switched on"));
    recorder.use(QStringLiteral("server"));
    recorder.about({{QStringLiteral("computer"), Records::computer()},
                    {QStringLiteral("model"), Records::model()},
                    {QStringLiteral("macos"), Records::system()}});
    // The same sound is heard twice, first with the voice off and then with it on: only the end of
    // the first may be recorded, but all of the second.
    recorder.hear(sound);
    recorder.voice(true);
    recorder.hear(sound);
    recorder.voice(false);
    recorder.add(QStringLiteral("heard: Відкрий Телеграм"));
    co_await clock->sleep(std::chrono::seconds(4));

    QStringList there = subpaths(home);
    QString sound4, events;
    for (const QString& path : there) {
        if (sound4.isEmpty() && path.endsWith(QLatin1String(".m4a")))
            sound4 = path;
        if (events.isEmpty() && path.endsWith(QLatin1String(".jsonl")))
            events = path;
    }
    const QString text = events.isEmpty() ? QString() : readText(QDir(home).filePath(events));
    const QString first = stateNow();
    test.check(first.isEmpty() && text.contains(QStringLiteral("Відкрий Телеграм")) && text.contains(Records::model()) &&
                   !text.contains(QStringLiteral("before it")),
               QStringLiteral("records reach the other computer"),
               first + QLatin1Char(' ') + listed(there) + QLatin1Char(' ') + text);

    const double seconds = sound4.isEmpty() ? 0 : audioSeconds(QDir(home).filePath(sound4));
    // About 3 s are expected: the 2 s of the second sound and one second kept from the first.
    // Without that lead it would be 2 s, with the whole first sound 4 s, and both fall outside the
    // range.
    test.check(seconds > 2.8 && seconds < 3.4, QStringLiteral("the voice is in them, with a second before it"),
               QString::number(seconds) + QStringLiteral(" s"));

    const QDir local(here);
    // A missing folder would list as empty too, so its existence is asked separately.
    test.check(local.exists() && local.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty(),
               QStringLiteral("what is sent is not kept here"), QString());

    recorder.add(QStringLiteral("heard: Друге"));
    co_await clock->sleep(std::chrono::seconds(2));
    QStringList segments;
    for (const QString& path : subpaths(home))
        if (path.endsWith(QLatin1String(".jsonl")))
            segments << path;
    // The iterator promises no order; after sorting, the file whose name sorts last is taken as
    // the newer one.
    std::sort(segments.begin(), segments.end());
    const QString last = segments.isEmpty() ? QString() : readText(QDir(home).filePath(segments.last()));
    test.check(segments.size() == 2 && last.contains(QStringLiteral("Друге")) && last.contains(Records::model()),
               QStringLiteral("later words come in a file of their own that says whose they are"),
               listed(segments) + QLatin1Char(' ') + last);
    recorder.settle();
}

} // namespace tuvela
