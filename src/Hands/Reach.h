#pragma once

#include "AssistantContracts/Command.h"
#include "MacKit/Capture.h"
#include "MacKit/Shot.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

namespace tuvela {

// Whether the places a command names in picture pixels can be acted on. A brain that writes
// thousandths may name 1e308, which scaling makes infinite; the input layer and the overlays round
// points to whole pixels, so every screen point must be a number and lie near the displays: within
// their extent grown by that extent on each side, so a mark may reach past an edge.
namespace Reach {

// The screen points a command names: a point, a box's corners, a drawing's points, a scroll's
// place. Elements and spans are not places of the picture and give none.
QList<QPointF> points(const Command& command, const Shot& shot);

bool near(const QPointF& point, const QList<DisplayInfo>& displays);

// "failed: …" when a place of the command cannot be reached; none when all can (or there is none).
std::optional<QString> refusal(const Command& command, const Shot& shot, const QList<DisplayInfo>& displays);

} // namespace Reach

} // namespace tuvela
