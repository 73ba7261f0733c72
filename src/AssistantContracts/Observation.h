#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tuvela {

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

// What the model is shown: the screen's state text and, usually, a JPEG screenshot.
struct Observation {
    QString state;
    std::optional<QByteArray> jpeg;
    std::optional<Size> size;

    Observation() = default;
    explicit Observation(QString state, std::optional<QByteArray> jpeg = {}, std::optional<Size> size = {})
        : state(std::move(state)), jpeg(std::move(jpeg)), size(size) {}
    bool operator==(const Observation&) const = default;
};

} // namespace tuvela
