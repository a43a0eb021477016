#pragma once
// Folds first-order ambisonic sound that arrives as W on the left and Y on the
// right channel into ordinary left and right (sum and difference), in place on
// the audio thread, and writes one report of the input levels to the log from
// the main thread: it tells ambisonic W/Y (W clearly louder) from ready-made
// stereo. Output that is not stereo passes untouched.
//
// The measurements are shared with the main thread through sequentially
// consistent atomics, one access each, no lock; a report may combine values
// of different buffers. The weights are settings nothing changes at run time.

#include <atomic>
#include <span>

#include "engine/Component.h"

namespace obl {

class AmbisonicStereoFaltung : public Component {
public:
    /// Weight of W in both output channels.
    float summenAnteil = 0.707f;
    /// Weight of Y: added on the left, subtracted on the right.
    float breite = 0.35f;
    /// Write the one-time report of the input levels.
    bool messwerteProtokollieren = true;

    bool IsAudioFilter() const override { return true; }
    void OnAudioFilterRead(std::span<float> daten, int kanaele) override;

protected:
    void Update() override;

private:
    void ReportLevels();

    std::atomic<bool> _gemessen{false};
    std::atomic<int> _kanaele{0};
    std::atomic<float> _pegelLinks{0.0f};
    std::atomic<float> _pegelRechts{0.0f};
    bool _gemeldet = false;
};

}  // namespace obl
