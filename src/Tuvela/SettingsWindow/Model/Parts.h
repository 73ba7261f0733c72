#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The building blocks every tab shows, as plain values: what a card, a picker, an install row or
// a key field says. The widgets only draw these.
namespace tuvela {

// Whether a card's option can be used yet.
struct CardState {
    enum class Kind { needs, ready, unknown };
    Kind kind = Kind::unknown;
    QString text; // what is missing; only for `needs`

    static CardState needs(QString text) { return {Kind::needs, std::move(text)}; }
    static CardState ready() { return {Kind::ready, {}}; }
    static CardState unknown() { return {}; }
    bool operator==(const CardState&) const = default;
};

// One option of a card grid; `id` is the raw value of what it chooses.
struct Card {
    QString id;
    QString symbol;
    QString title;
    QString note;
    CardState state;
    bool operator==(const Card&) const = default;
};

struct CardGrid {
    QList<Card> cards;
    std::optional<QString> chosen;
    int columns = 2;
    bool operator==(const CardGrid&) const = default;
};

// One entry of a picker: what it shows, what it stands for, and the group it is listed under
// (empty: no group).
template <typename T>
struct Option {
    QString title;
    T value;
    QString group;
    bool operator==(const Option&) const = default;
};

template <typename T>
struct Picker {
    QList<Option<T>> options;
    int selected = -1; // no entry stands for the current value

    bool operator==(const Picker&) const = default;
    QStringList titles() const {
        QStringList list;
        for (const Option<T>& option : options)
            list << option.title;
        return list;
    }
    std::optional<T> value() const {
        if (selected < 0 || selected >= options.size())
            return std::nullopt;
        return options[selected].value;
    }
};

// Builds a picker whose selected entry is the first one standing for `current`.
template <typename T>
Picker<T> pickerOf(QList<Option<T>> options, const T& current) {
    Picker<T> picker{std::move(options), -1};
    for (int i = 0; i < picker.options.size(); ++i)
        if (picker.options[i].value == current) {
            picker.selected = i;
            break;
        }
    return picker;
}

// A download of an on-device model: its offer, its progress, or its installed mark.
struct InstallRow {
    enum class Shows { offer, progress, installed };
    QString title;
    Shows shows = Shows::offer;
    QString offer;   // the install button's text
    double part = 0; // the progress, 0 to 1
    QString percent; // "42 %"
    bool removable = false;
    QString failure; // why the last try failed; shown beside the offer only
    bool operator==(const InstallRow&) const = default;
};

InstallRow installRow(const QString& title, int megabytes, std::optional<double> part, bool isHere, bool removable,
                      const QString& failure = {});

// What a key field shows after its masked text.
struct KeyField {
    enum class Trailer { none, save, saved };
    QString shown; // the unsaved text when there is one, else the stored key (masked on screen)
    Trailer trailer = Trailer::none;
    QString trouble; // why keys cannot be kept, or why the last save failed
    bool operator==(const KeyField&) const = default;
};

KeyField keyField(const QString& stored, const std::optional<QString>& draft, const QString& trouble);

namespace Fields {

// A lazy field offers "Зберегти" while its draft differs from the committed text, exactly.
inline bool offersSave(const QString& draft, const QString& value) { return draft != value; }
// An add field's entry: the draft with blanks and tabs (not line breaks) cut from both ends.
QString entry(const QString& draft);

} // namespace Fields

// The list without empty texts and without repeats, in the order of first appearance.
QStringList unique(const QStringList& list);

// The words this computer is called by where the owner reads about it.
namespace Here {
inline const QString onThis = QStringLiteral("на цьому комп'ютері");
inline const QString thisOne = QStringLiteral("На цьому комп'ютері");
} // namespace Here

} // namespace tuvela
