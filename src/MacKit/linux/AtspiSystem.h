#pragma once

#include "MacKit/AXNode.h"

namespace tuvela {

// The accessibility service of a Linux desktop: AT-SPI 2 through libatspi, its roles, states
// and interfaces translated into the AX vocabulary. Every request blocks the calling thread
// until the program answers or the time-out passes; requests from several threads take turns.
class AtspiSystem final : public AXSystem {
public:
    explicit AtspiSystem(AXTiming timing = {});

    AXNode application(qint32 pid) override;
    std::optional<qint32> owner(QPointF point) override;
    std::optional<RunningProgram> program(qint32 pid) override;
    bool exists(const QString& path) override;
    QStringList electronMarks() const override;

    // Whether the accessibility bus can be reached at all. The bus is first reached on the first
    // request that needs it; the facts about running programs never need it.
    bool available() const;

private:
    AXTiming timing_;
};

} // namespace tuvela
