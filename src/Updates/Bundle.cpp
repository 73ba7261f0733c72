#include "Updates/Bundle.h"

#include "Kernel/Places.h"
#include "Updates/Signing.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace tuvela::Bundle {

namespace {

struct Entry {
    std::optional<std::string> link; // a symbolic link's target
    unsigned mode = 0;
    std::int64_t size = 0;
    std::string sha256;
    bool operator==(const Entry&) const = default;
};

// What is in the bundle now, keyed by path relative to it; nothing when a link leads out of it
// or something is neither a file, a folder nor a link.
std::optional<std::map<std::string, Entry>> survey(const QString& bundle) {
    const QString root = QFileInfo(bundle).canonicalFilePath();
    if (root.isEmpty())
        return std::nullopt;
    std::map<std::string, Entry> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        if (relative == QLatin1String(listName) || relative == QLatin1String(signatureName))
            continue;
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            return std::nullopt;
        Entry entry;
        if (S_ISLNK(st.st_mode)) {
            // The link must lead to something inside the bundle.
            const QString resolved = QFileInfo(path).canonicalFilePath();
            if (resolved.isEmpty() || !(resolved == root || resolved.startsWith(root + u'/')))
                return std::nullopt;
            char buffer[4096];
            ssize_t length = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
            if (length < 0)
                return std::nullopt;
            entry.link = std::string(buffer, std::size_t(length));
        } else if (S_ISDIR(st.st_mode)) {
            continue;
        } else if (S_ISREG(st.st_mode)) {
            entry.mode = st.st_mode & 07777;
            entry.size = st.st_size;
            auto digest = Signing::sha256File(path);
            if (!digest)
                return std::nullopt;
            entry.sha256 = digest->toStdString();
        } else {
            return std::nullopt;
        }
        entries.emplace(relative.toStdString(), entry);
    }
    return entries;
}

QByteArray encode(const std::map<std::string, Entry>& entries) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [path, entry] : entries) {
        if (entry.link)
            list.push_back({{"path", path}, {"link", *entry.link}});
        else
            list.push_back({{"path", path}, {"mode", entry.mode}, {"size", entry.size}, {"sha256", entry.sha256}});
    }
    return QByteArray::fromStdString(list.dump(1));
}

std::optional<std::map<std::string, Entry>> decode(const QByteArray& bytes) {
    nlohmann::json list = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!list.is_array())
        return std::nullopt;
    std::map<std::string, Entry> entries;
    try {
        for (const auto& item : list) {
            Entry entry;
            if (item.contains("link")) {
                entry.link = item.at("link").get<std::string>();
            } else {
                // Out of range, a number would not convert defined.
                const nlohmann::json& mode = item.at("mode");
                const nlohmann::json& size = item.at("size");
                if (!mode.is_number_unsigned() || mode.get<std::uint64_t>() > 07777 || !size.is_number_integer() ||
                    (size.is_number_unsigned() && size.get<std::uint64_t>() > std::uint64_t(INT64_MAX)) ||
                    (!size.is_number_unsigned() && size.get<std::int64_t>() < 0))
                    return std::nullopt;
                entry.mode = unsigned(mode.get<std::uint64_t>());
                entry.size = size.get<std::int64_t>();
                entry.sha256 = item.at("sha256").get<std::string>();
            }
            if (!entries.emplace(item.at("path").get<std::string>(), entry).second)
                return std::nullopt;
        }
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    return entries;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

std::optional<QString> version(const QString& bundle) {
    QByteArray bytes = readAll(bundle + QStringLiteral("/info.json"));
    nlohmann::json info = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!info.is_object() || !info.contains("version") || !info["version"].is_string())
        return std::nullopt;
    return QString::fromStdString(info["version"].get<std::string>());
}

bool sign(const QString& bundle, const QByteArray& secretKey, QString* error) {
    auto entries = survey(bundle);
    if (!entries) {
        if (error)
            *error = QStringLiteral("the bundle holds a link out of it or an unreadable file");
        return false;
    }
    QByteArray list = encode(*entries);
    for (auto [name, bytes] : {std::pair{listName, list}, std::pair{signatureName, Signing::sign(list, secretKey)}}) {
        QSaveFile file(bundle + u'/' + QLatin1String(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            if (error)
                *error = file.errorString();
            return false;
        }
    }
    return true;
}

bool hasOurSignature(const QString& bundle, const QByteArray& publicKey) {
    QByteArray list = readAll(bundle + u'/' + QLatin1String(listName));
    QByteArray signature = readAll(bundle + u'/' + QLatin1String(signatureName));
    if (list.isEmpty() || !Signing::verify(list, signature, publicKey))
        return false;
    auto listed = decode(list);
    auto present = survey(bundle);
    return listed && present && *listed == *present;
}

std::optional<QString> running() { return runningInstall(); }

} // namespace tuvela::Bundle
