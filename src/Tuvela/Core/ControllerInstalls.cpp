/*
 * Installs and removes the on-device hearing and voice, and drops what a changed key has made
 * stale. Both installs share one path: it lists the name in installing_, runs the supplied work in
 * a job and brings its progress back to the main thread. Success runs the caller's done step,
 * failure leaves a text in installFailures_, and either way the name then comes off the list.
 */
#include "Tuvela/Core/Controller.h"

#include "Kernel/TuvelaError.h"
#include "Tuvela/Core/Log.h"

#include <algorithm>

namespace tuvela {

void Controller::install(const QString& name, OnDevice::Install work, std::function<void()> done) {
    if (installing_.contains(name) || !work)
        return;
    // The entry holds the progress and also blocks a second install of the same name, so it goes
    // in before the job starts.
    installing_.insert(name, 0.0);
    installFailures_.remove(name);
    emit changed();
    parts_.log->add(QStringLiteral("install ") + name);
    QPointer<Controller> self(this);
    Log* log = parts_.log;
    Job<>::start([self, name, work, done, log](Cancel) -> QCoro::Task<void> {
        auto report = [self, name](double fraction) {
            onMain([self, name, fraction] {
                if (self)
                    self->progress(name, fraction);
            });
        };
        std::exception_ptr failed;
        try {
            co_await work(report);
        } catch (...) {
            failed = std::current_exception();
        }
        if (!self)
            co_return;
        if (failed) {
            log->add(QStringLiteral("install ") + name + QStringLiteral(": ") + describe(failed));
            const QString told = QStringLiteral("Не завантажилось: ") + describe(failed);
            // Also beside the install button, which comes back for another try.
            self->installFailures_.insert(name, told);
            self->tell(told);
        } else {
            done();
            log->add(QStringLiteral("installed ") + name);
        }
        self->installing_.remove(name);
        emit self->changed();
    });
}

void Controller::progress(const QString& name, double fraction) {
    auto entry = installing_.find(name);
    // A report that arrives after its install has ended finds no entry and is dropped. The negated
    // comparison also drops NaN. With 0.50 stored, 0.505 is ignored and 0.52 is kept.
    if (entry == installing_.end() || !(fraction >= *entry + 0.01))
        return;
    *entry = std::min(fraction, 1.0);
    emit changed();
}

void Controller::installParakeet() {
    QPointer<Controller> self(this);
    install(QStringLiteral("parakeet"), parts_.onDevice.installHearing, [self] {
        if (self && !self->hearsHere_) {
            self->hearsHere_ = true;
            emit self->changed();
        }
    });
}

void Controller::installSupertonic() {
    QPointer<Controller> self(this);
    install(QStringLiteral("supertonic"), parts_.onDevice.installVoice, [self] {
        if (self && !self->speaksHere_) {
            self->speaksHere_ = true;
            emit self->changed();
        }
    });
}

void Controller::removeSupertonic() {
    voice_->stop();
    QPointer<Controller> self(this);
    auto remove = parts_.onDevice.removeVoice;
    auto here = parts_.onDevice.speaksHere;
    Job<>::start([self, remove, here](Cancel) -> QCoro::Task<void> {
        if (remove)
            co_await remove();
        if (!self)
            co_return;
        // Asked again rather than set to false, because with an empty removeVoice nothing was
        // removed.
        self->speaksHere_ = here();
        emit self->changed();
        if (self->settings_.voiceKind == VoiceKind::supertonic) {
            Settings next = self->settings_;
            next.voiceKind = VoiceKind::system;
            self->setSettings(next);
        }
    });
}

void Controller::keyChanged() {
    conductor_->resetBrain();
    // makeRecognizer passes the key in when it builds a recogniser, so the kept one has to go for
    // the next turnOn to build another.
    if (chosenTalk() == Talk::mac) {
        recognizer_.reset();
        recognizerKind_.reset();
    }
    if (isOn())
        restart();
}

} // namespace tuvela
