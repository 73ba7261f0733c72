#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

#include <optional>

class QObject;
class QSystemTrayIcon;

namespace tuvela {

// The two pictures that ship inside the program (compiled in as resources) and the tray icon.
namespace Assets {

// The face picture the orb draws at 40 x 40 points; none when it is missing.
const QImage* face();
// The tray picture at 18 x 18 points, marked as a mask (a template the tray may recolour); none
// when it is missing.
const std::optional<QIcon>& tray();
// One shipped picture by name ("face", "tray"); none when there is no such picture or it does not
// load. A template is sized 18 x 18 points and marked as a mask.
std::optional<QImage> load(const QString& name);
std::optional<QIcon> load(const QString& name, bool asTemplate);
// A new tray icon showing the tray picture (the waveform symbol when it is missing) with the
// tooltip "Тувела". The owner connects its activation and shows it.
QSystemTrayIcon* trayItem(QObject* parent = nullptr);

} // namespace Assets

} // namespace tuvela
