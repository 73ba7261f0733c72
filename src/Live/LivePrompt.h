#pragma once

#include "Live/LiveWire.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace tuvela::LivePrompt {

// The nine tools of every live conversation, `do` first and `stop` last.
const std::vector<LiveTool>& tools();

// The live model's instructions. Texts are inserted as they are; only a text with no characters
// at all counts as absent.
QString system(const QString& rules, const QString& commands, bool woman, const QString& worker,
               const QStringList& earlier);

} // namespace tuvela::LivePrompt
