/*
 * Gives tests a way to call private members of VideoDownloader and to look at its flags and
 * handles without widening the class's public interface. Member operations take the downloader as
 * their first argument, static ones only their own arguments, and no function adds logic, so what
 * a test observes is the downloader's behaviour. Functions returning a Routine only hand it back;
 * the test has to run it, for example through StartRoutine, and gets the result through the
 * callback. Some state comes back as a plain value, some as a reference into the downloader.
 */
#pragma once
// The content tests' access to VideoDownloader's private operations and
// run-time state (see engine/TestSeam.h): a plain list of static forwarders;
// add to it as tests need more.

#include "content/VideoDownloader.h"
#include "engine/TestSeam.h"

namespace obl {

// An explicit specialisation has to be declared before anything uses TestSeam<VideoDownloader>, so
// tests include this header before they name the seam.
template <>
struct TestSeam<VideoDownloader> {
    using V = VideoDownloader;

    // store
    static bool HatVollstaendigenLokalenStand(const V& v, const std::string& dir, const LocalManifest& m) {
        return v.HatVollstaendigenLokalenStand(dir, m);
    }
    static bool Verschiebe(const std::string& quelle, const std::string& destination) {
        return V::Verschiebe(quelle, destination);
    }

    // server
    static std::string Base(const V& v) { return v.Base(); }
    static bool MaySendToken(std::string_view url) { return V::MaySendToken(url); }
    static Routine FetchManifest(V& v, std::string id, std::function<void(std::optional<VideoManifest>)> cb) {
        // Text and callback come in by value and are moved on, so a test can pass temporaries.
        return v.FetchManifest(std::move(id), std::move(cb));
    }
    static Routine Report(V& v, std::string id, int slot, std::string ereignis, std::int64_t bytes,
                          std::int64_t dauerMs, std::optional<std::string> fehler,
                          std::optional<std::string> ursache = std::nullopt) {
        // The cause may be left out and is then nullopt, whereas the error has no default and must
        // be given, if need be as nullopt.
        return v.Report(std::move(id), slot, std::move(ereignis), bytes, dauerMs, std::move(fehler),
                        std::move(ursache));
    }

    // transfer and verification
    static Routine DownloadWithResume(V& v, std::string url, std::string destination, std::int64_t extent,
                                      std::string hash, std::int64_t before, std::int64_t whole, std::string label,
                                      V::SlotResultCallback cb) {
        // The arguments before and whole stand side by side with the same type, so the compiler
        // does not notice when a call swaps them.
        return v.DownloadWithResume(std::move(url), std::move(destination), extent, std::move(hash), before, whole,
                                    std::move(label), std::move(cb));
    }
    // Here temp and destination share a type and must keep their order. The start is an engine
    // time in seconds, while the duration handed to the callback is in milliseconds.
    static Routine VerifiziereUndUebernehme(V& v, std::string temp, std::string destination, std::int64_t extent,
                                            std::string hash, std::string label, double start,
                                            V::SlotResultCallback cb) {
        return v.VerifiziereUndUebernehme(std::move(temp), std::move(destination), extent, std::move(hash),
                                          std::move(label), start, std::move(cb));
    }
    static Routine PruefeHash(V& v, std::string pfad, std::string want, std::string label,
                              std::function<void(V::HashErgebnis)> cb) {
        return v.PruefeHash(std::move(pfad), std::move(want), std::move(label), std::move(cb));
    }
    static void BildeHash(const std::string& pfad, const std::shared_ptr<V::HashLauf>& lauf) {
        // Runs on the calling thread, without the worker and without a downloader; the results are
        // in lauf when it returns.
        V::BildeHash(pfad, lauf);
    }

    // keep-alive
    static void HalteGeraetWach(V& v) { v.HalteGeraetWach(); }
    static void GibGeraetFrei(V& v) { v.GibGeraetFrei(); }
    static void StarteLadeDienst(V& v) { v.StarteLadeDienst(); }
    static void BeendeLadeDienst(V& v) { v.BeendeLadeDienst(); }
    // The lock itself is not handed out: an engaged optional means that it is held.
    static bool HoldsWakeLock(const V& v) { return v._wakeLock.has_value(); }
    static bool ServiceRunning(const V& v) { return v._ladeDienstLaeuft; }

    // display
    static void CreateDownloadUI(V& v) { v.CreateDownloadUI(); }
    static void PositionUIInFrontOfUser(V& v) { v.PositionUIInFrontOfUser(); }
    static void UpdateProgressBar(V& v, float p) { v.UpdateProgressBar(p); }
    static void UpdateStatusText(V& v, const std::string& t) { v.UpdateStatusText(t); }
    static void UpdateOverallText(V& v, int i, int n, const std::optional<std::string>& l) {
        v.UpdateOverallText(i, n, l);
    }
    static void UpdateGesamtFortschritt(V& v, std::int64_t loaded, std::int64_t whole) {
        v.UpdateGesamtFortschritt(loaded, whole);
    }
    static void DestroyDownloadUI(V& v) { v.DestroyDownloadUI(); }
    static void PlaySuccessSound(V& v) { v.PlaySuccessSound(); }
    static void PlayErrorSound(V& v) { v.PlayErrorSound(); }
    static Routine PingLoop(V& v) { return v.PingLoop(); }
    static void StopPing(V& v) { v.StopPing(); }
    static void PlayPing(V& v) { v.PlayPing(); }
    static void ProtokolliereBildgueteWerte(V& v) { v.ProtokolliereBildgueteWerte(); }
    // A reference, so a test can set the flag as well as read it; it is valid only as long as the
    // downloader lives.
    static bool& IsDownloading(V& v) { return v._isDownloading; }
    static bool& PingSuspended(V& v) { return v._pingSuspended; }
    static RoutineHandle& PingRoutine(V& v) { return v._pingRoutine; }
    // Refers to the downloader's own pointer, so reading it adds no owner and shows a clip that
    // was replaced in the meantime.
    static const std::shared_ptr<AudioClip>& PingClip(const V& v) { return v._pingClip; }
};

using VideoDownloaderSeam = TestSeam<VideoDownloader>;

}  // namespace obl
