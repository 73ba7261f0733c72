#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <QUrl>

#include <memory>
#include <optional>

namespace tuvela {

class Wire;

// The realtime speech services the owner can talk with, as the settings name them.
enum class LiveService { gemini, openai };

namespace LiveServices {

const QList<LiveService>& all();
QString rawValue(LiveService service);
// Exact raw values only; anything else names no service.
std::optional<LiveService> from(const QString& raw);

QString title(LiveService service);
// The web page where the owner gets a key.
QString keysPage(LiveService service);
// The service's own voice identifiers; the first woman's voice is the default.
const QStringList& women(LiveService service);
const QStringList& men(LiveService service);
// A new wire of the service's dialect; with no address it connects to the service's own endpoint.
std::shared_ptr<Wire> wire(LiveService service, std::optional<QUrl> url = std::nullopt);

} // namespace LiveServices

} // namespace tuvela
