#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

namespace tuvela::Report {

using Facts = QList<std::pair<QString, QString>>;

// The upload body: the facts one per line, the last 20,000 characters of the wishes, the heading
// "# Журнал" and the last 400,000 bytes of the log from a line start.
QByteArray text(const Facts& facts, const QString& wishes, const QByteArray& log);
QNetworkRequest request(const QUrl& endpoint, const QString& install, int timeoutMs = 30000);
// The report number in a reply: 1 to 9 numeric characters, with status 200 only.
std::optional<QString> number(const QByteArray& body, int status);

} // namespace tuvela::Report
