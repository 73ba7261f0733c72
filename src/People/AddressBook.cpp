#include "People/AddressBook.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace tuvela {

namespace {

// Every path below `folder` that a change watch needs: the folder, its subfolders, its cards.
QStringList watchedPaths(const QString& folder) {
    QStringList paths{folder};
    QDirIterator it(folder, QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Readable,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isDir() || path.endsWith(QLatin1String(".vcf"), Qt::CaseInsensitive))
            paths.append(path);
    }
    return paths;
}

// Watches the contacts folder, or while it is missing the folder above it for its making.
class ContactsWatch final : public QObject {
public:
    ContactsWatch(QString folder, std::function<void()> handler)
        : folder_(std::move(folder)), handler_(std::move(handler)) {
        connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this](const QString& path) {
            changed(path);
        });
        connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this](const QString& path) {
            changed(path);
        });
        follow();
    }

private:
    bool inside(const QString& path) const {
        return path == folder_ || path.startsWith(folder_ + QLatin1Char('/'));
    }

    // Brings the watch list up to date; cards saved by replacement drop out of it and come back here.
    void follow() {
        const QStringList old = watcher_.files() + watcher_.directories();
        QStringList wanted;
        if (QFileInfo(folder_).isDir())
            wanted = watchedPaths(folder_);
        else
            wanted = {QFileInfo(folder_).absolutePath()};
        QStringList gone;
        for (const QString& path : old) {
            if (!wanted.contains(path))
                gone.append(path);
        }
        if (!gone.isEmpty())
            watcher_.removePaths(gone);
        QStringList added;
        for (const QString& path : wanted) {
            if (!old.contains(path))
                added.append(path);
        }
        if (!added.isEmpty())
            watcher_.addPaths(added);
    }

    void changed(const QString& path) {
        const bool wasWatchingParent = !watcher_.directories().contains(folder_);
        follow();
        const bool nowWatchingFolder = watcher_.directories().contains(folder_);
        // Outside changes to the folder above only matter when they made the contacts folder.
        if (inside(path) || (wasWatchingParent && nowWatchingFolder))
            handler_();
    }

    QString folder_;
    std::function<void()> handler_;
    QFileSystemWatcher watcher_;
};

} // namespace

QString AddressBook::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/contacts");
}

AddressBook::AddressBook(QString folder) : folder_(QDir::cleanPath(std::move(folder))) {}

bool AddressBook::isAllowed() const {
    const QFileInfo info(folder_);
    return info.isDir() && info.isReadable() && info.isExecutable();
}

QCoro::Task<bool> AddressBook::ask() const {
    co_return isAllowed();
}

QCoro::Task<QList<Contact>> AddressBook::read() const {
    QList<Contact> contacts;
    if (!isAllowed())
        co_return contacts;
    const QString folder = folder_;
    QFuture<QList<Contact>> reading = QtConcurrent::run([folder] { return AddressBook(folder).readHere(); });
    contacts = co_await reading;
    co_return contacts;
}

QList<Contact> AddressBook::readHere() const {
    QList<Contact> contacts;
    if (!isAllowed())
        return contacts;
    QStringList files;
    QDirIterator it(folder_, {QStringLiteral("*.vcf"), QStringLiteral("*.VCF")}, QDir::Files | QDir::Readable,
                    QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    while (it.hasNext())
        files.append(it.next());
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;  // an unreadable card leaves the others
        // A card file is read up to a bound, so that a huge or endless file cannot take the memory;
        // the cards in the part read are kept.
        for (const VCard::Card& card : VCard::parse(file.read(VCard::largestFile))) {
            if (std::optional<Contact> entry = contact(card))
                contacts.append(*entry);
        }
    }
    return contacts;
}

std::shared_ptr<QObject> AddressBook::watch(std::function<void()> handler) const {
    return std::make_shared<ContactsWatch>(folder_, std::move(handler));
}

std::optional<Contact> AddressBook::contact(const VCard::Card& card) {
    QString given = card.given;
    QString family = card.family;
    // A card written with only a display name (allowed since vCard 4) is listed by it, unless that
    // name is just the nickname or the organisation shown again.
    if (given.isEmpty() && family.isEmpty() && !card.formatted.isEmpty() && card.formatted != card.nickname &&
        card.formatted != card.organization)
        given = card.formatted;
    QStringList names;
    for (const QString& part : {given, family}) {
        if (!part.isEmpty())
            names.append(part);
    }
    Contact result;
    result.name = names.join(QLatin1Char(' '));
    for (const QString& part : {card.nickname, card.organization}) {
        if (!part.isEmpty())
            result.other.append(part);
    }
    if (result.name.isEmpty()) {
        if (result.other.isEmpty())
            return std::nullopt;
        result.name = result.other.front();
        result.other.clear();
    }
    result.phones = card.phones;
    return result;
}

} // namespace tuvela
