/*
 * Turns each W/Y pair into a weighted sum for the left and a weighted difference for the right,
 * and takes the RMS level of both inputs before they are mixed. OnAudioFilterRead publishes the
 * levels and then raises _gemessen; Update polls that flag and calls ReportLevels. Once a level is
 * audible, _gemeldet is set and ends the polling, so one component reports at most once.
 */
#include "device/AmbisonicStereoFaltung.h"

#include <cmath>
#include <cstddef>
#include <string>

#include "engine/Format.h"
#include "engine/Log.h"

namespace obl {

namespace {
// Below this a level counts as silence.
constexpr float kSilenceLevel = 0.0001f;
// A ratio of 999 stands for "Y silent".
constexpr float kRatioWithoutY = 999.0f;
// Closer than this, left and right look like ready-made stereo.
constexpr float kStereoRatio = 1.5f;
}  // namespace

void AmbisonicStereoFaltung::OnAudioFilterRead(std::span<float> daten, int kanaele) {
    if (kanaele == 2) {
        const std::size_t n = daten.size();
        double summeW = 0.0;
        double summeY = 0.0;
        // Counting from the second sample of each pair leaves a trailing odd sample alone and
        // skips an empty buffer.
        for (std::size_t i = 1; i < n; i += 2) {
            // Both inputs are copied before either is overwritten, because each output needs both.
            // With the default weights, W = 0.5 and Y = 0.2 become 0.4235 and 0.2835.
            const float w = daten[i - 1];
            const float y = daten[i];
            daten[i - 1] = w * summenAnteil + y * breite;
            daten[i] = w * summenAnteil - y * breite;
            summeW += static_cast<double>(w) * w;
            summeY += static_cast<double>(y) * y;
        }
        // Without one full frame the division would be by zero; the earlier levels then stay.
        if (n >= 2) {
            const std::size_t frameCount = n / 2;
            const double frames = static_cast<double>(frameCount);
            _pegelLinks = std::sqrt(static_cast<float>(summeW / frames));
            _pegelRechts = std::sqrt(static_cast<float>(summeY / frames));
        }
    }
    _kanaele = kanaele;
    // Stored last, so a main thread that reads true also sees the levels and channel count written
    // before it.
    _gemessen = true;
}

void AmbisonicStereoFaltung::Update() {
    if (!messwerteProtokollieren || _gemeldet || !_gemessen) {
        return;
    }
    ReportLevels();
}

void AmbisonicStereoFaltung::ReportLevels() {
    const float links = _pegelLinks;
    const float rechts = _pegelRechts;
    if (links < kSilenceLevel && rechts < kSilenceLevel) {
        return;  // wait for an audible signal
    }
    _gemeldet = true;
    const int kanaele = _kanaele;
    const float verhaeltnis = rechts > kSilenceLevel ? links / rechts : kRatioWithoutY;
    Log::Info(Format("TONFALTUNG: Ausgabekanäle={0}; vor der Faltung ", kanaele) +
                  Format("W(links)={0:F4}, Y(rechts)={1:F4}, Verhältnis={2:F1}. ", links, rechts, verhaeltnis) +
                  Format("Summenanteil={0:F3}, Breite={1:F2}.", summenAnteil, breite),
              this);
    if (kanaele != 2) {
        Log::Warning(Format("TONFALTUNG: Ausgabe hat {0} Kanäle statt 2 — es wurde NICHTS ", kanaele) +
                         "gefaltet. Die Annahme über die Kanalbelegung gilt nur für Stereo.",
                     this);
        return;
    }
    // For example, 0.12 over 0.10 gives 1.2 and warns, while 0.30 over 0.10 gives 3.0 and does
    // not.
    if (verhaeltnis < kStereoRatio) {
        Log::Warning(std::string("TONFALTUNG: Links und rechts sind fast gleich laut (Verhältnis ") +
                         Format("{0:F1}). Das deutet auf bereits fertiges Stereo hin — ", verhaeltnis) +
                         "dann gehört diese Komponente hier nicht hin.",
                     this);
    }
}

}  // namespace obl
