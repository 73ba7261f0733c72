#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tuvela {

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

} // namespace LiveServices

} // namespace tuvela
