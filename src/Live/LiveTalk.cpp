/*
 * Runs one spoken conversation with a live service over a WebSocket. start opens the microphone
 * and the connection and waits until the service is ready. Incoming messages pass through received
 * and the wire's read to take, which updates the state and calls the owner's callbacks. Sound,
 * pictures and tool results that come before the session is ready are held, and becameReady sends
 * them. A lost connection is replaced through lost and reconnect, and a generation number tells
 * signals and tool calls of an earlier connection from those of the present one.
 */
#include "Live/LiveTalk.h"

#include "Kernel/Text.h"
#include "Kernel/TuvelaError.h"
#include "Live/LivePrompt.h"

#include <QHostAddress>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <chrono>

namespace tuvela {

namespace {

constexpr qint64 kMaxMessage = 33554432; // audio answers arrive inside JSON
// Counted in chunks, not in time; beyond this number the oldest chunk is dropped.
constexpr int kEarlyChunks = 200;
constexpr float kLoud = 0.012f;

const QString kKeyRefused = QStringLiteral(u"Ключ не підійшов");

// Plain ws:// only to this computer; everything else must be TLS (verified, never ignored).
bool safeEndpoint(const QUrl& url) {
    if (url.scheme() == QLatin1String("wss"))
        return true;
    if (url.scheme() != QLatin1String("ws"))
        return false;
    const QString host = url.host();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

} // namespace

// One WebSocket connection; its sends wait until the opening handshake is done.
struct LiveTalk::Connection {
    std::unique_ptr<QWebSocket> socket;
    int generation = 0;
    bool open = false;
    bool gone = false;
    QList<QString> pending;

    // The socket is released and deleted through the event loop, because a Connection can be
    // destroyed while a signal of that same socket is still being handled. All handlers are cut
    // first, so nothing reaches the talk any more and the deletion connected below is not cut with
    // them.
    ~Connection() {
        if (!socket)
            return;
        QWebSocket* closing = socket.release();
        QObject::disconnect(closing, nullptr, nullptr, nullptr);
        if (closing->state() == QAbstractSocket::UnconnectedState) {
            closing->deleteLater();
            return;
        }
        // Kept until its closing handshake is through, so the close frame is not cut off.
        QObject::connect(closing, &QWebSocket::disconnected, closing, &QObject::deleteLater);
        // Limits the wait for a peer that does not answer the close. With the socket as context,
        // the timer lapses if the socket is deleted earlier.
        QTimer::singleShot(2000, closing, [closing] { closing->abort(); closing->deleteLater(); });
    }
};

// The talk has to be owned by a shared_ptr, since start, lost, began and take call
// shared_from_this.
std::shared_ptr<LiveTalk> LiveTalk::make(std::shared_ptr<Wire> wire, QString key, QString voice, System system,
                                         std::unique_ptr<Sound> sound, std::shared_ptr<Clock> clock, LiveTiming timing) {
    return std::shared_ptr<LiveTalk>(new LiveTalk(std::move(wire), std::move(key), std::move(voice), std::move(system),
                                                  std::move(sound), std::move(clock), timing));
}

LiveTalk::LiveTalk(std::shared_ptr<Wire> wire, QString key, QString voice, System system, std::unique_ptr<Sound> sound,
                   std::shared_ptr<Clock> clock, LiveTiming timing)
    : wire_(std::move(wire)), key_(std::move(key)), voice_(std::move(voice)), system_(std::move(system)),
      sound_(std::move(sound)), clock_(std::move(clock)), timing_(timing) {}

// hearing and opening hold weak references and so do not keep the talk alive; cancelling ends
// their waits.
LiveTalk::~LiveTalk() {
    hearingCancel_.cancel();
    openingTimer_.cancel();
    stopped_.cancel();
    socket_.reset();
    if (sound_)
        sound_->stop();
}

void LiveTalk::setOnSamples(Sound::Samples samples) { sound_->setOnSamples(std::move(samples)); }

void LiveTalk::say(const QString& line) {
    QString text = line;
    // A key may come back inside a transport error or a close reason; short placeholders are
    // not secrets and would only garble the line.
    if (key_.size() >= 4) {
        text.replace(key_, QStringLiteral("…"));
        // The Gemini address carries the key percent-encoded, so an error that quotes the address
        // would show this form.
        text.replace(QString::fromLatin1(QUrl::toPercentEncoding(key_)), QStringLiteral("…"));
    }
    log(text);
}

// Returns once the service has reported ready and throws otherwise. If the wait for the service
// fails, stop runs before the error is passed on, so the microphone and the socket do not stay
// open.
QCoro::Task<void> LiveTalk::start(bool microphone) {
    if (key_.isEmpty())
        throw TuvelaError(QStringLiteral(u"Впиши ключ у налаштуваннях"));
    // Checked before anything is opened, because the address of the request can hold the key.
    if (!safeEndpoint(wire_->request(key_).url()))
        throw TuvelaError(QStringLiteral(u"Немає зв'язку з живим голосом"));
    auto self = shared_from_this();
    if (microphone) {
        bool allowed = true;
        if (askMicrophone)
            allowed = co_await askMicrophone();
        if (!allowed)
            throw TuvelaError(QStringLiteral(u"Немає дозволу на мікрофон"));
        // stop may have been called while the permission question was open.
        if (closed_)
            throw Cancelled();
        // The talk owns sound_, so a strong reference inside its callbacks would form a cycle and
        // neither would be freed.
        std::weak_ptr<LiveTalk> weak = self;
        sound_->onError = [weak](const QString& message) {
            onMain([weak, message] {
                if (auto talk = weak.lock())
                    talk->say(QStringLiteral("sound: ") + message);
            });
        };
        // The sound callback just puts chunks into the stream; hearing takes them out and touches
        // the talk's state. Both are in place before the sound starts, so the first chunk already
        // has somewhere to go.
        auto [chunks, feed] = Stream<Heard>::make();
        sound_->onSound = [feed = feed](const QByteArray& pcm, float level) mutable { feed.yield(Heard{pcm, level}); };
        hearing(weak, std::move(chunks), hearingCancel_);
        sound_->start(wire_->rate());
    }

    // No number is ever sent through this stream: finishing it means ready, failing it makes the
    // wait below throw. opening_ must be set before connect, since the outcome is reported through
    // it.
    auto [waiting, feed] = Stream<int>::make();
    opening_ = feed;
    connect();
    opening(weak_from_this(), clock_, timing_.opening, openingTimer_);
    std::exception_ptr failure;
    try {
        co_await waiting.next();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        stop();
        std::rethrow_exception(failure);
    }
}

// The time limit for the opening. A cancelled sleep returns false and changes nothing; opened
// cancels it as soon as there is an outcome.
QCoro::Task<void> LiveTalk::opening(std::weak_ptr<LiveTalk> self, std::shared_ptr<Clock> clock, Duration after,
                                    Cancel cancel) {
    const bool slept = co_await clock->sleep(after, cancel);
    if (!slept)
        co_return;
    if (auto talk = self.lock())
        talk->opened(std::make_exception_ptr(TuvelaError(QStringLiteral(u"Немає зв'язку з живим голосом"))));
}

void LiveTalk::opened(std::exception_ptr error) {
    if (!opening_)
        return;
    // Emptying opening_ first makes the first outcome the one that counts. Later calls return at
    // once, such as those from becameReady after a reconnection or from stop.
    Feed<int> feed = *std::exchange(opening_, std::nullopt);
    openingTimer_.cancel();
    if (error)
        feed.fail(error);
    else
        feed.finish();
}

// Handles the microphone chunks until the stream ends or is cancelled. The strong reference lasts
// for one chunk, so waiting for the next one does not keep the talk alive.
QCoro::Task<void> LiveTalk::hearing(std::weak_ptr<LiveTalk> self, Stream<Heard> chunks, Cancel cancel) {
    while (true) {
        std::optional<Heard> chunk = co_await chunks.next(cancel);
        if (!chunk)
            co_return;
        auto talk = self.lock();
        if (!talk || talk->closed_)
            continue;
        talk->onLevel(chunk->level);
        talk->notice(chunk->level);
        if (talk->ready_) {
            talk->send(talk->wire_->sound(chunk->pcm));
        } else {
            // With 200 chunks held, the next one pushes out the oldest, so the most recent speech
            // is kept.
            if (int(talk->early_.size()) >= kEarlyChunks)
                talk->early_.pop_front();
            talk->early_.push_back(chunk->pcm);
        }
    }
}

// Used for the first connection, after a loss and when the service announces that it is closing.
// Clearing ready_ sends microphone chunks to early_ until the new session is ready.
void LiveTalk::connect() {
    ready_ = false;
    onConnect();
    if (socket_) {
        std::unique_ptr<Connection> old = std::move(socket_);
        // The handlers are cut before closing, so that this wanted close is not taken for a loss
        // and answered with another reconnection.
        QObject::disconnect(old->socket.get(), nullptr, nullptr, nullptr);
        old->socket->close(QWebSocketProtocol::CloseCodeGoingAway);
    }
    auto connection = std::make_unique<Connection>();
    connection->generation = ++generation_;
    connection->socket = std::make_unique<QWebSocket>();
    QWebSocket* socket = connection->socket.get();
    socket->setMaxAllowedIncomingMessageSize(kMaxMessage);
    const int generation = connection->generation;
    std::weak_ptr<LiveTalk> weak = weak_from_this();
    // The handlers capture the generation number instead of the connection, so a signal from a
    // replaced connection fails the check in current.
    QObject::connect(socket, &QWebSocket::connected, socket, [weak, generation] {
        auto talk = weak.lock();
        if (!talk || !talk->current(generation))
            return;
        Connection& now = *talk->socket_;
        now.open = true;
        // The queue keeps its order, so the hello, which connect puts in first, is also sent
        // first.
        for (const QString& text : std::exchange(now.pending, {}))
            now.socket->sendTextMessage(text);
    });
    QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [weak, generation](const QString& text) {
        if (auto talk = weak.lock(); talk && talk->current(generation))
            talk->received(generation, text.toUtf8());
    });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket, [weak, generation](const QByteArray& bytes) {
        if (auto talk = weak.lock(); talk && talk->current(generation))
            talk->received(generation, bytes);
    });
    QObject::connect(socket, &QWebSocket::disconnected, socket, [weak, generation] {
        if (auto talk = weak.lock(); talk && talk->current(generation))
            talk->closedBy(talk->socket_.get());
    });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), socket, [weak, generation](QAbstractSocket::SocketError) {
        // A failed attempt to connect may report an error without a disconnected signal, so an
        // unconnected socket is treated as closed here too. Errors in other states are left to the
        // disconnected handler.
        auto talk = weak.lock();
        if (talk && talk->current(generation) && talk->socket_->socket->state() == QAbstractSocket::UnconnectedState)
            talk->closedBy(talk->socket_.get());
    });
    socket_ = std::move(connection);
    socket->open(wire_->request(key_));

    // With a resumption handle the service still has the history; without one the noted lines are
    // given to the instructions instead.
    QStringList earlier;
    if (!resume_)
        earlier = talk_;
    const QString instructions = system_(earlier);
    // Passes true because ready_ is still false and send would drop the hello. The socket is not
    // open yet, so the hello waits in pending.
    sendAll(wire_->hello(instructions, LivePrompt::tools(), voice_, resume_), true);
}

bool LiveTalk::current(int generation) const { return socket_ && socket_->generation == generation; }

void LiveTalk::send(const WireMessage& message, bool always) {
    if (!(ready_ || always) || !socket_)
        return;
    QString text;
    // dump throws when a string is not valid UTF-8. That message is dropped and the conversation
    // goes on.
    try {
        text = QString::fromStdString(message.dump());
    } catch (const std::exception&) {
        return;
    }
    if (socket_->open)
        socket_->socket->sendTextMessage(text);
    else
        socket_->pending.append(text);
}

void LiveTalk::sendAll(const WireMessages& messages, bool always) {
    for (const WireMessage& message : messages)
        send(message, always);
}

void LiveTalk::received(int generation, const QByteArray& bytes) {
    // The false argument turns off exceptions: text that is not JSON gives a discarded value,
    // which is no object.
    const nlohmann::json message = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (!message.is_object())
        return;
    const std::vector<LiveEvent> events = wire_->read(message);
    for (const LiveEvent& event : events) {
        // Handling one event can stop the talk, so this is asked again before each further event.
        if (closed_)
            return;
        take(event);
    }
    // An event may also have replaced the connection, and then these messages must not go to the
    // new one.
    if (ready_ && current(generation))
        sendAll(wire_->due());
}

void LiveTalk::closedBy(Connection* from) {
    // One loss can arrive as both an error and a disconnected signal; gone lets just the first
    // count as a failure.
    if (from->gone || closed_)
        return;
    from->gone = true;
    lost(from->socket->closeReason(), from->socket->errorString());
}

// Decides between trying again and giving up. A talk that has been ready once gets up to four
// attempts in a row, after 1, 2, 3 and 4 times retryStep; the fifth failure ends it. The count
// returns to zero when a final transcript of the owner's speech arrives, not when a session
// becomes ready.
void LiveTalk::lost(const QString& reason, const QString& error) {
    const int code = socket_ ? int(socket_->socket->closeCode()) : 0;
    say(QStringLiteral("live: closed, %1 %2 %3").arg(code).arg(reason, error));
    failures_ += 1;
    ready_ = false;
    // A close reason that mentions a key, in upper or lower case, is taken as a refused key, and
    // trying again would not help.
    if (reason.toLower().contains(QLatin1String("key"))) {
        end(kKeyRefused);
        return;
    }
    if (wasReady_ && failures_ <= 4) {
        // From the second failure on the handle is given up, in case it is the cause; connect then
        // passes on the noted conversation.
        if (failures_ >= 2)
            resume_.reset();
        reconnect(shared_from_this(), timing_.retryStep * failures_);
        return;
    }
    end(reason.isEmpty() ? QStringLiteral(u"Зв'язок із живим голосом обірвався") : reason);
}

// Holds the talk alive during the wait. stop cancels the sleep, so closed_ has to be checked
// before connecting.
QCoro::Task<void> LiveTalk::reconnect(std::shared_ptr<LiveTalk> self, Duration after) {
    co_await self->clock_->sleep(after, self->stopped_);
    if (!self->closed_)
        self->connect();
}

void LiveTalk::end(const QString& message) {
    if (closed_)
        return;
    // While start is still waiting, the error goes to its caller, and start itself calls stop.
    // onEnd is therefore kept for a talk that had already opened.
    if (opening_) {
        opened(std::make_exception_ptr(TuvelaError(message)));
        return;
    }
    stop();
    onEnd(message);
}

void LiveTalk::stop() {
    ready_ = false;
    // Set before anything is woken, so a coroutine that resumes finds the talk closed. A second
    // call finds no socket and no opening left to end.
    closed_ = true;
    opened(std::make_exception_ptr(Cancelled()));
    hearingCancel_.cancel();
    stopped_.cancel();
    if (socket_) {
        std::unique_ptr<Connection> old = std::move(socket_);
        QObject::disconnect(old->socket.get(), nullptr, nullptr, nullptr);
        old->socket->close(QWebSocketProtocol::CloseCodeNormal);
    }
    sound_->stop();
}

void LiveTalk::take(const LiveEvent& event) {
    using Kind = LiveEvent::Kind;
    switch (event.kind) {
    case Kind::voice:
        if (event.flag)
            began();
        else if (speaking_) {
            speaking_ = false;
            onVoice(false);
        }
        break;
    case Kind::heard:
        if (event.flag) {
            // Final pieces are added up, interim ones are shown but not stored. With "open " in
            // asked_, an interim "the do" shows "open the do", and the next piece replaces it on
            // the display.
            asked_ += event.text;
            failures_ = 0;
            onHeard(asked_, true);
        } else {
            onHeard(asked_ + event.text, false);
        }
        break;
    case Kind::said:
        answer_ += event.text;
        onSaid(answer_, false);
        break;
    case Kind::audio:
        // With speech switched off the sound is dropped, while the transcript still arrives
        // through said.
        if (speaks_)
            sound_->say(event.bytes);
        break;
    case Kind::call: {
        QStringList pairs;
        for (const auto& [name, value] : event.arguments) {
            // What is written into a field may be a password: only its length goes to the log.
            const QString shown = event.name == QLatin1String("write")
                                      ? lengthOnly(value)
                                      : QLatin1Char('"') + value + QLatin1Char('"');
            pairs << QLatin1Char('"') + name + QStringLiteral("\": ") + shown;
        }
        say(QStringLiteral("live: ") + event.name + QStringLiteral(" [") + pairs.join(QStringLiteral(", ")) +
            QLatin1Char(']'));
        // The call runs in its own coroutine, so further events are handled meanwhile. The
        // generation is stored to learn later whether the asking connection is still there.
        calling(shared_from_this(), event, socket_ ? socket_->generation : 0);
        break;
    }
    case Kind::resumable:
        resume_ = event.text;
        break;
    case Kind::tokens:
        onTokens(event.tokens);
        break;
    case Kind::failed:
        say(QStringLiteral("live: ") + event.text);
        // Before the session is ready an error ends this attempt; afterwards it is just logged.
        if (!ready_)
            end(event.text.toLower().contains(QLatin1String("api key")) ? kKeyRefused : event.text);
        break;
    case Kind::ready:
        becameReady();
        break;
    case Kind::interrupted:
        hush();
        finishAnswer();
        break;
    case Kind::turnEnded:
        finishAnswer();
        break;
    case Kind::closingSoon:
        // While an answer is playing nothing is done here; when the service then closes the
        // connection, lost arranges the new one.
        if (!sound_->playing())
            connect();
        break;
    }
}

void LiveTalk::becameReady() {
    // Must come first, because send drops messages while ready_ is false. What was held goes out
    // as picture, sound and then late results, and start is released last.
    ready_ = true;
    wasReady_ = true;
    if (picture_)
        send(wire_->picture(*picture_));
    for (const QByteArray& chunk : early_)
        send(wire_->sound(chunk));
    for (const QString& text : std::as_const(late_))
        sendAll(wire_->tell(text));
    picture_.reset();
    early_.clear();
    late_.clear();
    opened(nullptr);
}

// Detects speech from the loudness alone. loudSince_ marks where a loud stretch began, and
// quietSince_ holds the time of the last loud chunk. If onset were 200 ms and gap 100 ms, sound
// that is loud at 0, quiet at 50 and loud from 100 on would count as speech just after 200,
// because the pause was too short to restart the stretch. Speech ends once the last loud chunk is
// longer ago than silence.
void LiveTalk::notice(float level) {
    const Instant now = clock_->now();
    if (level > kLoud) {
        if (!loudSince_)
            loudSince_ = now;
        if (!speaking_ && now - *loudSince_ > timing_.onset)
            began();
        quietSince_ = now;
    } else {
        if (!quietSince_ || now - *quietSince_ > timing_.gap)
            loudSince_.reset();
        if (speaking_ && (!quietSince_ || now - *quietSince_ > timing_.silence)) {
            speaking_ = false;
            onVoice(false);
        }
    }
}

// Reached both from the service's voice event and from notice; speaking_ lets the first of them
// win. What is left in asked_ belongs to the previous turn and is noted before the new one starts.
void LiveTalk::began() {
    if (speaking_)
        return;
    speaking_ = true;
    note(QStringLiteral("owner"), asked_);
    asked_.clear();
    onVoice(true);
    // One picture at a time: while one is being taken, a new start of speech does not ask for
    // another.
    if (looking_)
        return;
    looking_ = true;
    looking(shared_from_this());
}

QCoro::Task<void> LiveTalk::looking(std::shared_ptr<LiveTalk> self) {
    std::optional<QByteArray> picture;
    if (self->look) {
        try {
            picture = co_await self->look();
        } catch (...) {
        }
    }
    if (picture && !self->closed_) {
        if (self->ready_)
            self->send(self->wire_->picture(*picture));
        else
            self->picture_ = *picture;
    }
    self->looking_ = false;
}

// Runs a tool and brings its result back by one of three ways. On the connection that asked, it is
// a tool result with the call's id. On a later connection that id means nothing, so it is told as
// text. With no session ready, the text waits in late_. An exception becomes a "failed: ..."
// result, so the model hears of it too.
QCoro::Task<void> LiveTalk::calling(std::shared_ptr<LiveTalk> self, LiveEvent call, int generation) {
    QString result = QStringLiteral("failed");
    if (self->onCall) {
        try {
            result = co_await self->onCall(call.name, call.arguments);
        } catch (...) {
            result = QStringLiteral("failed: ") + describe(std::current_exception());
        }
    }
    self->say(QStringLiteral("live: ") + call.name + QStringLiteral(" -> ") + firstCharacters(result, 200));
    if (self->closed_)
        co_return;
    auto request = call.arguments.find(QStringLiteral("request"));
    // A call of do is described by its request, other tools by their name.
    const QString asked = request != call.arguments.end() ? request->second : call.name;
    self->note(QStringLiteral("done"), asked + QStringLiteral(" -> ") + result);
    if (self->current(generation) && self->ready_) {
        self->sendAll(self->wire_->result(call.id, call.name, result));
        co_return;
    }
    const QString told = QStringLiteral("[done meanwhile] ") + asked + QStringLiteral(" -> ") + result;
    if (self->ready_)
        self->sendAll(self->wire_->tell(told));
    else
        self->late_.append(told);
}

void LiveTalk::finishAnswer() {
    // An interruption followed by the end of the turn comes here twice, and the second call finds
    // nothing to do. asked_ is then left for began to note.
    if (answer_.isEmpty())
        return;
    // The owner's words are noted before the answer, so the kept conversation reads in the order
    // it was spoken.
    note(QStringLiteral("owner"), asked_);
    asked_.clear();
    note(QStringLiteral("you"), answer_);
    onSaid(answer_, true);
    answer_.clear();
}

void LiveTalk::note(const QString& speaker, const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    const bool full = talk_.size() >= 20;
    talk_.append(speaker + QStringLiteral(": ") + trimmed);
    // With 20 lines kept, the next makes 21 and the oldest 8 go, which leaves 13. The list thus
    // stays at 20 lines or fewer.
    if (full)
        talk_.erase(talk_.begin(), talk_.begin() + 8);
}

// Stops the playback and tells the service how much of the answer was heard. For Gemini cut
// returns no messages, so nothing is sent.
void LiveTalk::hush() {
    const std::optional<int> played = sound_->hush();
    if (played && ready_)
        sendAll(wire_->cut(*played));
}

void LiveTalk::setSpeaks(bool speaks) {
    speaks_ = speaks;
    if (!speaks)
        sound_->hush();
}

// Tries the sound without a connection: it plays silence, cuts it off and reports what happened.
// In the result -1 means that hush gave no played time. The sound is stopped at the end, also
// after an error, so a call during a conversation would silence it.
QString LiveTalk::trySound() {
    QString out;
    try {
        sound_->start(wire_->rate());
        sound_->say(QByteArray(4800, '\0'));
        const bool playing = sound_->playing();
        const std::optional<int> cut = sound_->hush();
        out = QStringLiteral("ok, speaking %1, cut after %2 ms")
                  .arg(playing ? QStringLiteral("true") : QStringLiteral("false"))
                  .arg(cut.value_or(-1));
    } catch (...) {
        out = describe(std::current_exception());
    }
    sound_->stop();
    return out;
}

} // namespace tuvela
