#pragma once

#include "People/Contact.h"
#include "People/VCard.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace tuvela {

// The owner's address book: the vCard files (.vcf) of one folder and its subfolders.
// Holds nothing but the folder; every read looks at the disk afresh.
class AddressBook {
public:
    // $XDG_DATA_HOME/contacts.
    static QString defaultFolder();

    explicit AddressBook(QString folder = defaultFolder());

    const QString& folder() const { return folder_; }

    // Access means the folder can be read; there is nobody to ask on this system.
    bool isAllowed() const;
    bool isAsked() const { return true; }
    QCoro::Task<bool> ask() const;

    // Every contact of every card, files in path order, cards in file order. Runs on a worker
    // thread; empty when the folder cannot be read. Never fails.
    QCoro::Task<QList<Contact>> read() const;
    // The same, blocking the calling thread.
    QList<Contact> readHere() const;

    // Calls `handler` (on this thread) after something in the folder changed: a card written,
    // replaced or removed, a subfolder added, the folder itself made. Keep the result for as long
    // as the watch should last.
    std::shared_ptr<QObject> watch(std::function<void()> handler) const;

    // The entry of one card; none for a card with no name of any kind.
    static std::optional<Contact> contact(const VCard::Card& card);

private:
    QString folder_;
};

} // namespace tuvela
