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

    // Whether the accessibility bus could be reached at all.
    bool available() const { return available_; }

private:
    AXTiming timing_;
    bool available_ = false;
};

} // namespace tuvela
