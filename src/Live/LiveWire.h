#pragma once

#include "Kernel/Tokens.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <vector>

namespace tuvela {

// One tool the live model may call; every argument is a string, described for the model.
struct LiveTool {
    QString name;
    QString purpose;
    std::map<QString, QString> arguments; // empty: the tool takes none
};

// One thing a live service reported, the same for every dialect.
struct LiveEvent {
    enum class Kind {
        voice,       // flag: the owner started (true) or stopped speaking
        heard,       // text, flag: final
        said,        // text: the next piece of the model's answer
        audio,       // bytes: 16-bit mono PCM at 24 kHz
        call,        // id, name, arguments
        resumable,   // text: the handle
        tokens,      // tokens
        failed,      // text: the service's message
        ready,
        interrupted,
        turnEnded,
        closingSoon,
    };

    Kind kind = Kind::ready;
    bool flag = false;
    QString text;
    QByteArray bytes;
    QString id;
    QString name;
    std::map<QString, QString> arguments;
    Tokens tokens;

    static LiveEvent voice(bool started) { return make(Kind::voice, started); }
    static LiveEvent heard(QString text, bool final) { auto e = make(Kind::heard, final); e.text = std::move(text); return e; }
    static LiveEvent said(QString text) { auto e = make(Kind::said); e.text = std::move(text); return e; }
    static LiveEvent audio(QByteArray bytes) { auto e = make(Kind::audio); e.bytes = std::move(bytes); return e; }
    static LiveEvent call(QString id, QString name, std::map<QString, QString> arguments) {
        auto e = make(Kind::call);
        e.id = std::move(id);
        e.name = std::move(name);
        e.arguments = std::move(arguments);
        return e;
    }
    static LiveEvent resumable(QString handle) { auto e = make(Kind::resumable); e.text = std::move(handle); return e; }
    static LiveEvent counted(Tokens tokens) { auto e = make(Kind::tokens); e.tokens = tokens; return e; }
    static LiveEvent failed(QString message) { auto e = make(Kind::failed); e.text = std::move(message); return e; }
    static LiveEvent of(Kind kind) { return make(kind); }

    bool operator==(const LiveEvent&) const = default;

private:
    static LiveEvent make(Kind kind, bool flag = false) {
        LiveEvent e;
        e.kind = kind;
        e.flag = flag;
        return e;
    }
};

using WireMessage = nlohmann::json;        // always an object
using WireMessages = std::vector<nlohmann::json>;

// The dialect of one live service: builds what is sent and reads what arrives, never does any
// input or output itself. One wire serves one conversation across its reconnections.
class Wire {
public:
    virtual ~Wire() = default;

    // Samples per second of the microphone audio that `sound` carries.
    virtual double rate() const = 0;
    // The WebSocket opening request, carrying the key.
    virtual QNetworkRequest request(const QString& key) const = 0;
    // The messages that open a connection; also starts the dialect's per-connection state afresh.
    virtual WireMessages hello(const QString& system, const std::vector<LiveTool>& tools, const QString& voice,
                               const std::optional<QString>& resume) = 0;
    virtual WireMessage sound(const QByteArray& pcm) = 0;
    virtual WireMessage picture(const QByteArray& jpeg) = 0;
    virtual WireMessages result(const QString& id, const QString& name, const QString& text) = 0;
    virtual WireMessages tell(const QString& text) = 0;
    virtual WireMessages cut(int afterMs) = 0;
    // Never fails: what does not fit gives no events.
    virtual std::vector<LiveEvent> read(const nlohmann::json& message) = 0;
    virtual WireMessages due() = 0;
};

namespace wirejson {

inline std::string utf8(const QString& text) { return text.toStdString(); }
inline QString text(const std::string& utf8) { return QString::fromStdString(utf8); }
inline std::string base64(const QByteArray& bytes) { return bytes.toBase64().toStdString(); }
// Standard Base64; none when it does not decode.
std::optional<QByteArray> unbase64(const QString& text);

} // namespace wirejson

} // namespace tuvela
