#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ruvo_screencapture.h"
#include "tests/stress/arena.h"

namespace stress {

// Calls the exports at random, with arguments good and bad, and listens to every callback: it checks what they deliver
// and calls exports from inside them too, as far as the header allows there. Any thread may use it; a delivery that
// breaks its promise fails the run at once.
class Calls {
public:
    // Exports whose names contain one of the `skipped` texts are never called. Those that choose the target are picked
    // `targetChoices` times as often as their weight says.
    Calls(Arena& arena, uint64_t seed, std::string logFolder, const std::vector<std::string>& skipped,
          double targetChoices = 1);
    Calls(const Calls&) = delete;
    Calls& operator=(const Calls&) = delete;

    // Calls one export, picked by its weight.
    void CallAny(Random& random);
    // Registers every callback, as a host does after init.
    void Listen();
    // A target that is likely to give frames, and a frame rate to match.
    void AimSomewhere(Random& random);
    // A small rectangle of the primary screen at the highest frame rate, which gives the most frames.
    void AimAtSmallRectangle(Random& random);

    // Whether callbacks call exports too. Off while the run is being quiesced.
    void SetReentry(bool on) { m_reentry = on; }

    uint64_t frames() const { return m_frames; }
    uint64_t framesOf(uint32_t format) const { return m_framesByFormat[format < kFormats ? format : 0]; }
    uint64_t callbacks() const { return m_callbacks; }
    uint64_t callbacksOnApiThread() const { return m_apiCallbacks; }
    uint64_t reentries() const { return m_reentries; }
    // How often each export was called, by name.
    std::vector<std::pair<const char*, uint64_t>> CallCounts() const;

    struct Export;

private:
    static constexpr uint32_t kFormats = 5;

    void AimAtFormatAndRate(Random& random);
    void Call(size_t index, Random& random);
    void CallFromCallback(bool onApiThread);
    void OnFrame(const uint8_t* data, uint32_t length, const RuvoVideoFrameFormat* format, uint32_t timeScale);

    friend struct Callbacks;
    friend struct Exports;

    Arena& m_arena;
    const uint64_t m_seed;
    const std::string m_logFolder;
    std::atomic<bool> m_reentry{true};
    std::atomic<uint64_t> m_frames{0};
    std::array<std::atomic<uint64_t>, kFormats> m_framesByFormat{};
    std::atomic<uint64_t> m_callbacks{0};
    std::atomic<uint64_t> m_apiCallbacks{0};
    std::atomic<uint64_t> m_reentries{0};
    std::atomic<uint64_t> m_callbackThreads{0};
    // By the exports' order:
    std::vector<double> m_weights;
    std::vector<double> m_captureCallbackWeights;
    std::vector<double> m_apiCallbackWeights;
    std::vector<std::atomic<uint64_t>> m_counts;
};

}  // namespace stress
