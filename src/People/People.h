#pragma once

#include "People/Contact.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tuvela {

// Whom the owner means: the correspondents the owner wrote to (kept in a file) and the address
// book, and the hint naming those a request may mean. Main thread only.
class People {
public:
    // One remembered correspondent, known by the pair (name, app) exactly as written.
    struct Met {
        QString name;      // as the messenger shows it at the top of the chat
        QString app;       // the messenger
        QStringList said;  // what the owner called the person, each once, first use first
        qint64 times = 0;  // confirmed chats
        QDateTime last;    // the last of them

        bool operator==(const Met&) const = default;
    };

    // Loads the remembered correspondents from `file` ("people.json"); none: nothing is stored.
    explicit People(std::optional<QString> file);

    const QList<Met>& met() const { return met_; }
    const std::optional<QString>& file() const { return file_; }

    // The address book as last read; replaced whole by the owner.
    QList<Contact> contacts;

    // Records one confirmed chat and stores the list. Empty name or app: nothing happens.
    void remember(const QString& said, const QString& name, const QString& app, const QDateTime& at);

    // The hint block for a request, or none when nobody known is named in it.
    std::optional<QString> hint(const QString& request) const;

    // The file's form: a compact JSON array; "last" in seconds since 2001-01-01 UTC.
    static QByteArray encode(const QList<Met>& met);
    // None when anything is missing or mistyped.
    static std::optional<QList<Met>> decode(const QByteArray& bytes);

private:
    void store();
    bool setAside();

    QList<Met> met_;
    std::optional<QString> file_;
    // The file was there but could not be read: it is set aside before the first write.
    bool unreadable_ = false;
};

} // namespace tuvela
