#pragma once

#include "Kernel/Cancel.h"
#include "Kernel/Clock.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;

namespace tuvela {

struct RecordsTiming {
    Duration delay = std::chrono::seconds(20);  // the shortest wait before a transfer
    Duration retry = std::chrono::seconds(300); // after a failed one
    Duration limit = std::chrono::seconds(120); // the longest a transfer may run
    qint64 keep = 14 * 86'400;                  // seconds unsent files and remote copies are kept
};

// The opt-in recorder of conversations. While an ssh destination is set it keeps JSON-lines
// event files and AAC recordings of the owner's phrases in its folder, carries them with tar over
// ssh into ~/tuvela-records/<this computer> there and deletes them here once they have arrived.
// All of its state lives on its own thread "records"; every operation only queues work there.
// Destroying it waits for nothing but a callback under way: a transfer still running is ended and
// its processes reaped on the recorder's thread, which then ends by itself.
class Records {
public:
    using Samples = std::vector<float>;

    using Timing = RecordsTiming;

    Records(QString root, QString ssh, std::shared_ptr<Clock> clock = Clock::system(), Timing timing = {});
    ~Records();
    Records(const Records&) = delete;
    Records& operator=(const Records&) = delete;

    // The application's: its folder in the data folder, /usr/bin/ssh, 20 s.
    static Records& shared();
    // How many recorders' cores are still there: each goes shortly after its recorder, once its
    // thread has ended, so an orderly end can wait for them.
    static int cores();

private:
    struct Core;
    Core* core_;

public:
    // Set both before the first call. Called on the recorder's thread, never once it is destroyed.
    // After every finished transfer: empty when sent, otherwise a notice for the owner.
    std::function<void(const QString&)>& onState;
    // The recorder's own failure notes, for the log (not to be recorded again).
    std::function<void(const QString&)>& log;

    // Switches recording on with an ssh destination, or off with none.
    void use(std::optional<QString> place);
    // The facts written at the top of each new event file; the next line starts a new file.
    void about(QMap<QString, QString> facts);
    void add(const QString& text);
    // One finished phrase of 16 kHz mono samples.
    void phrase(Samples samples);
    // In a live talk: the owner started or stopped speaking, and the talk's microphone sound.
    void voice(bool speaking);
    void hear(Samples samples);

    // Waits until everything queued before the call has run (for tests and shutdown).
    void settle();

    const QString& root() const;

    static QString computer();
    static QString model();
    static QString system();
    // The remote folder's name for a computer: every character but letters and digits a dash.
    static QString folder(const QString& computer);
    // Whether a name is one of the recorder's own files.
    static bool own(const QString& name);
};

} // namespace tuvela
