#pragma once

// What the fuzz targets share: the input as lines, and a Qt application for those that need an
// event loop. A target aborts (a finding) when a property it checks does not hold.

#include <QByteArray>
#include <QCoreApplication>
#include <QList>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace tuvela::fuzz {

inline QByteArray bytes(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

inline QList<QByteArray> lines(const std::uint8_t* data, std::size_t size) { return bytes(data, size).split('\n'); }

// Every line that is a JSON object, as an agent program's or a live service's reader hands it over.
inline std::vector<nlohmann::json> objects(const std::uint8_t* data, std::size_t size) {
    std::vector<nlohmann::json> found;
    for (const QByteArray& line : lines(data, size)) {
        auto object = nlohmann::json::parse(line.begin(), line.end(), nullptr, false);
        if (object.is_object())
            found.push_back(std::move(object));
    }
    return found;
}

// One application for the whole run, made before the first input.
inline void application() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
}

// Lets what an input queued on the event loop run before the next one.
inline void drain() { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); }

[[noreturn]] inline void broken(const char* property) {
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}

} // namespace tuvela::fuzz
