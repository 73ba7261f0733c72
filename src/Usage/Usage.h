#pragma once

#include "Kernel/Tokens.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>

namespace tuvela {

// The tokens spent per calendar day and model, kept for 89 days, optionally in a JSON file
// that is rewritten after every addition. Used from the main thread only.
class Usage {
public:
    // One model's sum over some days.
    struct Sum {
        QString model;
        Tokens tokens;
        bool operator==(const Sum&) const = default;
    };
    using Days = std::map<QString, std::map<QString, Tokens>>;

    // Reads the file when given; a file that is missing or cannot be decoded is an empty ledger.
    explicit Usage(std::optional<QString> file = {});

    void add(const Tokens& tokens, const QString& model, const QDateTime& at);
    // Each model's sum over the last `days` calendar days, today included: the largest first.
    QList<Sum> models(int days, const QDateTime& now) const;

    const Days& days() const { return days_; }
    const std::optional<QString>& file() const { return file_; }

    // A count for the owner: «999», «12,3 тис», «2,3 млн».
    static QString shortText(std::int64_t n);

    // The day key of a moment: "yyyy-MM-dd" in the local time zone.
    static QString day(const QDateTime& at);

private:
    bool setAside(const QDateTime& at);
    void write(const QDateTime& at);

    Days days_;
    std::optional<QString> file_;
    // The file held something that could not be read; it is kept under another name
    // before the first write replaces it.
    bool unreadable_ = false;
};

} // namespace tuvela
