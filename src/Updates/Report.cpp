#include "Updates/Report.h"

#include "Kernel/Text.h"

namespace tuvela::Report {

QByteArray text(const Facts& facts, const QString& wishes, const QByteArray& log) {
    QStringList lines;
    for (const auto& [key, value] : facts) {
        QString flat = value;
        flat.replace(u'\n', u' ');
        lines << key + QStringLiteral(": ") + flat;
    }
    QString head = lines.join(u'\n') + QStringLiteral("\n\n");
    if (!wishes.isEmpty())
        head += lastCharacters(wishes, 20000) + QStringLiteral("\n\n");
    head += QStringLiteral("# Журнал\n");
    QByteArray body = head.toUtf8();
    constexpr qsizetype limit = 400000;
    if (log.size() <= limit) {
        body += log;
    } else {
        QByteArray tail = log.right(limit);
        qsizetype lineFeed = tail.indexOf('\n');
        body += lineFeed < 0 ? tail : tail.mid(lineFeed + 1);
    }
    return body;
}

QNetworkRequest request(const QUrl& endpoint, const QString& install, int timeoutMs) {
    QNetworkRequest request(endpoint);
    request.setTransferTimeout(timeoutMs);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain; charset=utf-8"));
    request.setRawHeader("X-Install", install.toUtf8());
    return request;
}

std::optional<QString> number(const QByteArray& body, int status) {
    QString text = QString::fromUtf8(body).trimmed();
    if (status != 200 || text.isEmpty() || text.size() > 9)
        return std::nullopt;
    for (QChar c : text)
        if (!c.isNumber())
            return std::nullopt;
    return text;
}

} // namespace tuvela::Report
