// VideoDownloader: the display quality log. Each time the download panel is
// built, one "BILDGÜTE: " line tells how many device pixels the panel's text
// gets per degree of view, to the log and to "bildguete.txt".

#include <cerrno>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "base/MathConstants.h"
#include "base/Result.h"
#include "content/VideoDownloader.h"
#include "engine/Camera.h"
#include "engine/Canvas.h"
#include "engine/CanvasScaler.h"
#include "engine/Engine.h"
#include "engine/Format.h"
#include "engine/Log.h"
#include "engine/RectTransform.h"
#include "engine/SceneObject.h"
#include "platform/xr/XRSettings.h"

namespace obl {

namespace {

constexpr const char* kFileName = "bildguete.txt";
constexpr float kRad2DegRoundedF = static_cast<float>(kRad2DegRounded);

Result<std::string> LocalTimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) {
        return Unexpected("Ortszeit: " + std::generic_category().message(errno));
    }
    char buf[32];
    if (std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local) == 0) {
        return Unexpected("Zeitstempel nicht darstellbar");
    }
    return std::string(buf);
}

/// Writes the time stamp and `zeile` to the file in `datenOrdner`, or gives
/// the reason it could not.
[[nodiscard]] Result<void> WriteQualityFile(const std::string& datenOrdner, const std::string& zeile) {
    // Without a data folder the name would land in whatever the working
    // directory happens to be.
    if (datenOrdner.empty()) {
        return Unexpected("kein Datenordner gesetzt");
    }
    const std::string zeit = OBL_TRY(LocalTimeStamp());
    const std::string inhalt = zeit + "\n" + zeile + "\n";
    const std::filesystem::path pfad = std::filesystem::path(datenOrdner) / kFileName;
    std::ofstream out(pfad, std::ios::binary | std::ios::trunc);
    if (out) {
        out.write(inhalt.data(), static_cast<std::streamsize>(inhalt.size()));
        out.close();
    }
    if (!out) {
        return Unexpected(pfad.string() + " kann nicht geschrieben werden");
    }
    return {};
}

/// The quality line for `canvas` as the engine and the headset stand now.
std::string QualityLine(const Engine& e, Canvas& canvas) {
    const Camera* cam = e.MainCamera();
    const float w = canvas.rectTransform().sizeDelta().x;
    const float s = canvas.gameObject().transform().localScale.x;

    float d = 0.0f;
    float a = 0.0f;
    if (cam) {
        d = Distance(cam->gameObject().transform().position(), canvas.gameObject().transform().position());
        if (d > 0.01f) {
            a = 2.0f * std::atan2(w * s * 0.5f, d) * kRad2DegRoundedF;
        }
    }

    const xr::XRSettings& xrs = xr::XRSettings::Current();
    float g = 0.0f;
    if (cam && xrs.eyeTextureWidth >= 1) {
        // The camera renders the whole screen, so its aspect is the screen's.
        const float aspect =
            e.screenHeight > 0 ? static_cast<float>(e.screenWidth) / static_cast<float>(e.screenHeight) : 0.0f;
        const float h = 2.0f * std::atan(aspect * std::tan(cam->fieldOfView * 0.5f * kDeg2Rad)) * kRad2DegRoundedF;
        if (h > 1.0f) {
            g = static_cast<float>(xrs.eyeTextureWidth) / h;
        }
    }
    const float c = a > 0.01f ? w / a : 0.0f;

    float dynamisch = -1.0f;
    float referenz = -1.0f;
    if (const auto* scaler = canvas.gameObject().GetComponent<CanvasScaler>()) {
        dynamisch = scaler->dynamicPixelsPerUnit;
        referenz = scaler->referencePixelsPerUnit;
    }

    std::string msg = "BILDGÜTE: ";
    msg += Format("XR-Gerät='{0}' aktiv={1}; ", xrs.loadedDeviceName, xrs.enabled);
    msg += Format("Augenpuffer={0}x{1}; ", xrs.eyeTextureWidth, xrs.eyeTextureHeight);
    msg += Format("eyeTextureResolutionScale={0:F3}; ", xrs.eyeTextureResolutionScale);
    msg += Format("renderViewportScale={0:F3}; ", xrs.renderViewportScale);
    msg += Format("Bildschirm={0}x{1}; ", e.screenWidth, e.screenHeight);
    msg += Format("Anzeige: {0:F2} m breit in {1:F2} m Abstand = {2:F1}°; ", w * s, d, a);
    msg += Format("Gerät {0:F1} px/Grad gegen Canvas {1:F1} px/Grad; ", g, c);
    msg += Format("dynamicPixelsPerUnit={0:F1}; ", dynamisch);
    msg += Format("referencePixelsPerUnit={0:F1}", referenz);
    return msg;
}

}  // namespace

void VideoDownloader::ProtokolliereBildgueteWerte() {
    const auto warne = [this](const std::string& grund) {
        Log::Warning("BILDGÜTE: Werte nicht ermittelbar: " + grund, this);
    };
    const Engine& e = engine();
    Canvas* canvas = _canvas.Get();
    if (!canvas) {
        warne("keine Download-Anzeige vorhanden");
        return;
    }
    const std::string msg = QualityLine(e, *canvas);
    Log::Info(msg, this);
    if (const auto geschrieben = WriteQualityFile(e.persistentDataPath, msg); !geschrieben) {
        warne(geschrieben.error());
    }
}

}  // namespace obl
