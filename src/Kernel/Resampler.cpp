#include "Kernel/Resampler.h"

#include <soxr.h>

#include <cstring>
#include <stdexcept>

namespace tuvela {

Resampler::Resampler(double from, double to, Sample sample) : ratio_(to / from) {
    const soxr_datatype_t type = sample == Sample::int16 ? SOXR_INT16_I : SOXR_FLOAT32_I;
    const soxr_io_spec_t io = soxr_io_spec(type, type);
    // Minimum phase: a third of the linear-phase filter's delay (about 12 ms), which live sound needs.
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, SOXR_MINIMUM_PHASE);
    soxr_error_t error = nullptr;
    soxr_ = soxr_create(from, to, 1, &error, &io, &quality, nullptr);
    if (error || !soxr_)
        throw std::runtime_error(std::string("resampler: ") + (error ? error : "not made"));
}

Resampler::~Resampler() {
    soxr_delete(static_cast<soxr_t>(soxr_));
}

// Feeds `count` samples (none: the end of the stream) and appends all the output that is ready.
std::size_t Resampler::run(const void* in, std::size_t count, std::vector<char>& out, std::size_t width) {
    std::size_t made = 0;
    const char* at = static_cast<const char*>(in);
    std::size_t left = count;
    while (true) {
        const std::size_t room = std::size_t(double(left) * ratio_) + 256;
        const std::size_t start = out.size();
        out.resize(start + room * width);
        std::size_t used = 0;
        std::size_t done = 0;
        soxr_process(static_cast<soxr_t>(soxr_), in ? at : nullptr, left, in ? &used : nullptr, out.data() + start,
                     room, &done);
        out.resize(start + done * width);
        made += done;
        at += used * width;
        left -= used;
        // Input all taken and the output not cut short by its room: nothing more is ready now.
        if (left == 0 && done < room)
            return made;
    }
}

std::vector<float> Resampler::push(const float* samples, std::size_t count) {
    std::vector<char> bytes;
    if (count == 0)
        return {};
    const std::size_t made = run(samples, count, bytes, sizeof(float));
    std::vector<float> out(made);
    if (made > 0) // an empty vector's data may be null
        std::memcpy(out.data(), bytes.data(), made * sizeof(float));
    return out;
}

void Resampler::push(const std::int16_t* samples, std::size_t count, std::vector<std::int16_t>& out) {
    if (count == 0)
        return;
    std::vector<char> bytes;
    const std::size_t made = run(samples, count, bytes, sizeof(std::int16_t));
    const std::size_t at = out.size();
    out.resize(at + made);
    if (made > 0) // an empty vector's data may be null
        std::memcpy(out.data() + at, bytes.data(), made * sizeof(std::int16_t));
}

std::vector<float> Resampler::flush() {
    std::vector<char> bytes;
    const std::size_t made = run(nullptr, 0, bytes, sizeof(float));
    std::vector<float> out(made);
    if (made > 0) // an empty vector's data may be null
        std::memcpy(out.data(), bytes.data(), made * sizeof(float));
    return out;
}

void Resampler::flush(std::vector<std::int16_t>& out) {
    std::vector<char> bytes;
    const std::size_t made = run(nullptr, 0, bytes, sizeof(std::int16_t));
    const std::size_t at = out.size();
    out.resize(at + made);
    if (made > 0) // an empty vector's data may be null
        std::memcpy(out.data() + at, bytes.data(), made * sizeof(std::int16_t));
}

} // namespace tuvela
