#include "Tuvela/Core/Settings.h"

#include "Tuvela/Core/Defaults.h"

#include <nlohmann/json.hpp>

#include <string>

namespace tuvela {

using nlohmann::json;

namespace Talks {

const QList<Talk>& all() {
    static const QList<Talk> talks{Talk::gemini, Talk::openai, Talk::mac};
    return talks;
}

QString rawValue(Talk talk) {
    switch (talk) {
    case Talk::gemini: return QStringLiteral("gemini");
    case Talk::openai: return QStringLiteral("openai");
    case Talk::mac: return QStringLiteral("mac");
    }
    return {};
}

std::optional<Talk> from(const QString& raw) {
    for (const Talk talk : all())
        if (rawValue(talk) == raw)
            return talk;
    return std::nullopt;
}

std::optional<LiveService> service(Talk talk) {
    switch (talk) {
    case Talk::gemini: return LiveService::gemini;
    case Talk::openai: return LiveService::openai;
    case Talk::mac: return std::nullopt;
    }
    return std::nullopt;
}

} // namespace Talks

namespace HotKeys {

const QList<HotKey>& all() {
    static const QList<HotKey> keys{HotKey::option, HotKey::control, HotKey::commandShift, HotKey::optionShift};
    return keys;
}

QString rawValue(HotKey key) {
    switch (key) {
    case HotKey::option: return QStringLiteral("option");
    case HotKey::control: return QStringLiteral("control");
    case HotKey::commandShift: return QStringLiteral("commandShift");
    case HotKey::optionShift: return QStringLiteral("optionShift");
    }
    return {};
}

std::optional<HotKey> from(const QString& raw) {
    for (const HotKey key : all())
        if (rawValue(key) == raw)
            return key;
    return std::nullopt;
}

unsigned modifiers(HotKey key) {
    constexpr unsigned shift = 1u << 0, control = 1u << 2, mod1 = 1u << 3, mod4 = 1u << 6;
    switch (key) {
    case HotKey::option: return mod1;
    case HotKey::control: return control;
    case HotKey::commandShift: return mod4 | shift;
    case HotKey::optionShift: return mod1 | shift;
    }
    return 0;
}

QString label(HotKey key) {
    switch (key) {
    case HotKey::option: return QStringLiteral("Alt+Пробіл");
    case HotKey::control: return QStringLiteral("Ctrl+Пробіл");
    case HotKey::commandShift: return QStringLiteral("Super+Shift+Пробіл");
    case HotKey::optionShift: return QStringLiteral("Alt+Shift+Пробіл");
    }
    return {};
}

QString taken(HotKey key) { return label(key) + QStringLiteral(" зайняті іншою програмою"); }

} // namespace HotKeys

namespace {

QString text(const json& value) { return QString::fromStdString(value.get<std::string>()); }

// Each reader leaves `into` alone unless the whole value reads.
void readText(const json& object, const char* key, QString& into) {
    const auto found = object.find(key);
    if (found != object.end() && found->is_string())
        into = text(*found);
}

void readBool(const json& object, const char* key, bool& into) {
    const auto found = object.find(key);
    if (found != object.end() && found->is_boolean())
        into = found->get<bool>();
}

template <typename T, typename Convert>
void readEnum(const json& object, const char* key, T& into, Convert convert) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return;
    if (const auto value = convert(text(*found)))
        into = *value;
}

template <typename T, typename Convert>
void readMap(const json& object, const char* key, QMap<QString, T>& into, Convert convert) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_object())
        return;
    QMap<QString, T> map;
    for (const auto& [name, value] : found->items()) {
        if (!value.is_string())
            return;
        const std::optional<T> converted = convert(text(value));
        if (!converted)
            return;
        map.insert(QString::fromStdString(name), *converted);
    }
    into = map;
}

std::optional<QString> asText(const QString& value) { return value; }

json textMap(const QMap<QString, QString>& map) {
    json object = json::object();
    for (auto it = map.begin(); it != map.end(); ++it)
        object[it.key().toStdString()] = it.value().toStdString();
    return object;
}

} // namespace

Settings Settings::decode(const QByteArray& data) {
    Settings settings;
    const json object = json::parse(data.begin(), data.end(), nullptr, false);
    if (!object.is_object())
        return settings;

    readEnum(object, "brain", settings.brain, brainKindFrom);
    readMap(object, "models", settings.models, asText);
    readMap(object, "efforts", settings.efforts, effortFrom);
    readEnum(object, "talk", settings.talk, [](const QString& raw) -> std::optional<std::optional<Talk>> {
        if (const auto talk = Talks::from(raw))
            return talk;
        return std::nullopt;
    });
    readMap(object, "liveVoices", settings.liveVoices, asText);
    readBool(object, "liveSpeaks", settings.liveSpeaks);
    readText(object, "brainHost", settings.brainHost);
    readEnum(object, "recognizer", settings.recognizer, RecognizerKinds::from);
    readText(object, "language", settings.language);
    readText(object, "serverURL", settings.serverURL);
    readText(object, "serverModel", settings.serverModel);
    readBool(object, "speak", settings.speak);
    readEnum(object, "voiceKind", settings.voiceKind, VoiceKinds::from);
    readMap(object, "voiceNames", settings.voiceNames, asText);
    readText(object, "azureRegion", settings.azureRegion);
    const auto folders = object.find("folders");
    if (folders != object.end() && folders->is_array()) {
        QStringList list;
        bool readable = true;
        for (const auto& folder : *folders) {
            if (!folder.is_string()) {
                readable = false;
                break;
            }
            list.append(text(folder));
        }
        if (readable)
            settings.folders = list;
    }
    readText(object, "hosts", settings.hosts);
    readText(object, "rules", settings.rules);
    readEnum(object, "hotKey", settings.hotKey, HotKeys::from);
    const auto records = object.find("records");
    if (records != object.end() && records->is_string())
        settings.records = text(*records);

    // An older record kept the effort at the end of the Gemini model's name.
    const auto gemini = settings.models.find(QStringLiteral("gemini"));
    if (gemini != settings.models.end() && gemini->endsWith(QLatin1String("-low")))
        gemini->chop(4);

    // Before the folder list there was one knowledge folder.
    if (folders == object.end()) {
        QString knowledge;
        readText(object, "knowledge", knowledge);
        if (!knowledge.isEmpty())
            settings.folders = QStringList{knowledge};
    }
    return settings;
}

QByteArray Settings::encode() const {
    json object = json::object();
    object["brain"] = text(brain).toStdString();
    object["models"] = textMap(models);
    json effortMap = json::object();
    for (auto it = efforts.begin(); it != efforts.end(); ++it)
        effortMap[it.key().toStdString()] = text(it.value()).toStdString();
    object["efforts"] = effortMap;
    if (talk)
        object["talk"] = Talks::rawValue(*talk).toStdString();
    object["liveVoices"] = textMap(liveVoices);
    object["liveSpeaks"] = liveSpeaks;
    object["brainHost"] = brainHost.toStdString();
    object["recognizer"] = RecognizerKinds::rawValue(recognizer).toStdString();
    object["language"] = language.toStdString();
    object["serverURL"] = serverURL.toStdString();
    object["serverModel"] = serverModel.toStdString();
    object["speak"] = speak;
    object["voiceKind"] = VoiceKinds::rawValue(voiceKind).toStdString();
    object["voiceNames"] = textMap(voiceNames);
    object["azureRegion"] = azureRegion.toStdString();
    json folderList = json::array();
    for (const QString& folder : folders)
        folderList.push_back(folder.toStdString());
    object["folders"] = folderList;
    object["hosts"] = hosts.toStdString();
    object["rules"] = rules.toStdString();
    object["hotKey"] = HotKeys::rawValue(hotKey).toStdString();
    if (records)
        object["records"] = records->toStdString();
    return QByteArray::fromStdString(object.dump());
}

Settings Settings::load(const Defaults& defaults) { return decode(defaults.value(QStringLiteral("settings"))); }

bool Settings::save(Defaults& defaults) const { return defaults.setValue(QStringLiteral("settings"), encode()); }

QString Settings::model() const {
    const QString stored = models.value(text(brain));
    QStringList known;
    for (const BrainModel& each : tuvela::models(brain))
        known << each.id;
    if (known.contains(stored))
        return stored;
    // An OpenRouter model of the owner's own choice names its maker: "maker/model".
    if (brain == BrainKind::openrouter && stored.contains(QLatin1Char('/')))
        return stored;
    return known.first();
}

Effort Settings::effort() const {
    const Effort stored = efforts.value(text(brain), Effort::low);
    return tuvela::efforts(model()).contains(stored) ? stored : Effort::high;
}

QString Settings::effectiveHost(const std::function<bool(BrainKind)>& installed) const {
    if (brain == BrainKind::openrouter)
        return {};
    if (!brainHost.isEmpty())
        return brainHost;
    if (installed(brain))
        return {};
    const QStringList list = hostList();
    return list.isEmpty() ? QString() : list.first();
}

QStringList Settings::hostList() const {
    QStringList list;
    QString current;
    for (const QChar c : hosts) {
        if (c == QLatin1Char(',') || c == QLatin1Char(' ')) {
            if (!current.isEmpty())
                list.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty())
        list.append(current);
    return list;
}

QString Settings::voiceName(VoiceKind kind) const {
    const QList<VoiceKinds::Name> names = VoiceKinds::names(kind, language);
    if (names.isEmpty())
        return {};
    const QString stored = voiceNames.value(VoiceKinds::rawValue(kind));
    for (const VoiceKinds::Name& name : names)
        if (name.id == stored)
            return stored;
    return names.first().id;
}

QString Settings::liveVoice(LiveService service) const {
    const QString stored = liveVoices.value(LiveServices::rawValue(service));
    if (LiveServices::women(service).contains(stored) || LiveServices::men(service).contains(stored))
        return stored;
    return LiveServices::women(service).first();
}

void Settings::rename(const QString& old, const QString& textIn) {
    QString name;
    for (const QChar c : textIn)
        if (!c.isSpace() && c != QLatin1Char(','))
            name.append(c);
    if (name == old)
        return;

    const QStringList before = hostList();
    QStringList after;
    for (const QString& host : before) {
        if (host != old)
            after.append(host);
        else if (!name.isEmpty() && !before.contains(name) && !after.contains(name))
            after.append(name);
    }
    hosts = after.join(QLatin1Char(' '));

    const QString prefix = old + QLatin1Char(':');
    QStringList kept;
    for (const QString& folder : folders) {
        if (!folder.startsWith(prefix))
            kept.append(folder);
        else if (!name.isEmpty())
            kept.append(name + folder.mid(old.size()));
    }
    folders = kept;

    if (brainHost == old)
        brainHost = name;
    if (records && *records == old) {
        if (name.isEmpty())
            records.reset();
        else
            records = name;
    }
}

} // namespace tuvela
