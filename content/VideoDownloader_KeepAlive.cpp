// VideoDownloader: keeping the device awake and the app alive while a sync
// run loads, through a partial wake lock and the app's foreground service.
// Both are best effort: without them the run goes on and says so.
//
// Every bridge reference is a JavaObject local, so the player class, the
// activity, the power manager and the service class are given back when the
// call returns, whether it succeeded or threw.

#include <exception>
#include <string>

#include "content/VideoDownloader.h"
#include "engine/Describe.h"
#include "engine/Log.h"

namespace obl {

namespace {

constexpr int kPartialWakeLock = 1;
constexpr const char* kWakeLockTag = "OBL:VideoDownload";

/// A bridge may hand back null where Java would; calling on it must not be
/// the first sign of that.
android::JavaObject NonNull(android::JavaObject obj, const std::string& was) {
    if (!obj) {
        throw android::JavaError(was + " fehlt");
    }
    return obj;
}

android::JavaObject FindLadeDienstClass(android::Bridge& bridge) {
    const std::string name(VideoDownloader::LadeDienstKlasse);
    return NonNull(bridge.FindClass(name), "Klasse " + name);
}

}  // namespace

void VideoDownloader::HalteGeraetWach() {
    if (_wakeLock) {
        return;
    }
    try {
        android::Bridge& bridge = android::Bridge::Current();
        const android::JavaObject player = NonNull(bridge.FindClass(std::string(android::kPlayerClass)),
                                                   "Klasse " + std::string(android::kPlayerClass));
        const android::JavaObject activity = NonNull(
            bridge.GetStaticObjectField(player, std::string(android::kCurrentActivityField)), "currentActivity");
        const android::JavaObject power =
            NonNull(bridge.CallObjectMethod(activity, "getSystemService", {"power"}), "PowerManager");
        _wakeLock =
            NonNull(bridge.CallObjectMethod(power, "newWakeLock", {kPartialWakeLock, kWakeLockTag}), "Wake-Lock");
        bridge.CallVoidMethod(*_wakeLock, "acquire");
        Log::Info("Wake-Lock gesetzt — Laden und Prüfen laufen auch bei abgesetztem Headset weiter.", this);
    } catch (...) {
        Log::Warning(
            "Wake-Lock konnte nicht gesetzt werden, es wird ohne geladen: " + Describe(std::current_exception()), this);
        _wakeLock.reset();
    }
}

void VideoDownloader::GibGeraetFrei() {
    if (!_wakeLock) {
        return;
    }
    try {
        android::Bridge& bridge = android::Bridge::Current();
        if (bridge.CallBoolMethod(*_wakeLock, "isHeld")) {
            bridge.CallVoidMethod(*_wakeLock, "release");
        }
    } catch (...) {
        Log::Warning("Wake-Lock konnte nicht freigegeben werden: " + Describe(std::current_exception()), this);
    }
    _wakeLock.reset();
}

void VideoDownloader::StarteLadeDienst() {
    if (_ladeDienstLaeuft) {
        return;
    }
    try {
        android::Bridge& bridge = android::Bridge::Current();
        const android::JavaObject dienst = FindLadeDienstClass(bridge);
        _ladeDienstLaeuft = bridge.CallStaticBoolMethod(dienst, "starte");
        if (!_ladeDienstLaeuft) {
            Log::Warning(
                "Vordergrunddienst nicht gestartet, es wird ohne geladen (Grund im Logcat unter dem Tag "
                "OBL.LadeDienst).",
                this);
            return;
        }
        // Once "starte" said yes the service runs and must be stopped later,
        // so a failing question about its notification must not make us
        // forget it.
        try {
            const bool sichtbar = bridge.CallStaticBoolMethod(dienst, "darfMeldungZeigen");
            Log::Info(std::string("Vordergrunddienst gestartet — Laden und Prüfen laufen bei ") +
                          "abgesetztem Headset weiter. Benachrichtigung sichtbar: " + (sichtbar ? "True" : "False"),
                      this);
        } catch (...) {
            Log::Warning("Vordergrunddienst gestartet, Sichtbarkeit der Benachrichtigung unbekannt: " +
                             Describe(std::current_exception()),
                         this);
        }
    } catch (...) {
        Log::Warning("Vordergrunddienst konnte nicht gestartet werden, es wird ohne geladen: " +
                         Describe(std::current_exception()),
                     this);
        _ladeDienstLaeuft = false;
    }
}

void VideoDownloader::BeendeLadeDienst() {
    if (!_ladeDienstLaeuft) {
        return;
    }
    try {
        android::Bridge& bridge = android::Bridge::Current();
        {
            const android::JavaObject dienst = FindLadeDienstClass(bridge);
            bridge.CallStaticVoidMethod(dienst, "beende");
        }
        Log::Info("Vordergrunddienst beendet.", this);
    } catch (...) {
        Log::Warning("Vordergrunddienst konnte nicht beendet werden: " + Describe(std::current_exception()), this);
    }
    _ladeDienstLaeuft = false;
}

}  // namespace obl
