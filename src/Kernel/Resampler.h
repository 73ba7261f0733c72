#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tuvela {

// One stream of mono samples from one rate to another, with libsoxr's high-quality filter (no
// aliasing of what lies above the new rate's half). Chunks continue one another: resampling a
// stream piece by piece gives what resampling it at once gives. The filter holds back a few
// milliseconds (minimum phase, about 12 ms); `flush` gives them at the stream's end. One thread
// at a time.
class Resampler {
public:
    enum class Sample { float32, int16 };

    Resampler(double from, double to, Sample sample = Sample::float32);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    std::vector<float> push(const float* samples, std::size_t count);
    std::vector<float> push(const std::vector<float>& samples) { return push(samples.data(), samples.size()); }
    // For a resampler made for 16-bit samples; appends to `out`.
    void push(const std::int16_t* samples, std::size_t count, std::vector<std::int16_t>& out);

    std::vector<float> flush();
    void flush(std::vector<std::int16_t>& out);

private:
    std::size_t run(const void* in, std::size_t count, std::vector<char>& out, std::size_t width);

    void* soxr_ = nullptr;
    double ratio_;
};

} // namespace tuvela
