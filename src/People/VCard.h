#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace tuvela::VCard {

// The fields of one card that the address book reads.
struct Card {
    QString given;
    QString family;
    QString formatted;  // FN
    QString nickname;   // every nickname of the card, joined by ", "
    QString organization;
    QStringList phones;

    bool operator==(const Card&) const = default;
};

// The most of one card file that is read (64 MiB: thousands of cards with their photos).
inline constexpr qint64 largestFile = qint64(64) << 20;

// Every card of a .vcf file (versions 2.1, 3.0 and 4.0), tolerantly: folded lines, escapes,
// groups, quoted-printable values and charset parameters. Anything it does not understand is
// skipped; it never fails. Takes time linear in the size of the bytes.
QList<Card> parse(const QByteArray& bytes);

} // namespace tuvela::VCard
