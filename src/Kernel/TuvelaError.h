#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <stdexcept>

namespace tuvela {

// The one error thrown across subsystems: a sentence ready to show to the owner.
class TuvelaError : public std::exception {
public:
    explicit TuvelaError(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}

    const QString& message() const noexcept { return message_; }
    QString errorDescription() const { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// Thrown where a task gives up because it was cancelled.
class Cancelled : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

// The description of any caught error: a TuvelaError's sentence, another error's text.
QString describe(std::exception_ptr error);

} // namespace tuvela
