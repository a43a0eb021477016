#pragma once
// The school experience: nine 360° videos of a school visit, one after the
// other. It first lets the scene's downloader synchronise the "schule"
// videos, checks that every video lies complete on the headset, and then
// plays them in order: each fades in from black, shows its info group while
// it plays, holds its last frame and fades out to black. A missing setup,
// missing files, a video that does not prepare or start, or a player error
// stop the sequence and say why on a message panel in front of the user; a
// video whose playback time stands still is skipped with a warning. After the
// last video the experience counts as finished and the surface stays black;
// no scene is loaded.
//
// The experience id, the titles and their number are class-level data, read
// by the start scene long before any school scene exists.
//
// Waits on the player and the fades use scaled time, so nothing runs out
// while the headset is off (time scale 0); the stall watch uses real time
// and counts afresh once the game clock moves again. Main thread only.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Canvas.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/Routine.h"
#include "engine/SceneObject.h"
#include "engine/Text.h"
#include "engine/VideoPlayer.h"

namespace obl {

class Engine;
class Material;
class Recenterer;
class VideoDownloader;
namespace meta {
class CameraRig;
}  // namespace meta

class SchoolExperience : public Component {
public:
    /// The school experience's id: its manifest on the server and its folder
    /// in the video store.
    static constexpr std::string_view ErlebnisKennung = "schule";

private:
    /// Display titles by 0-based index; the video of slot s is entry s − 1.
    /// The files themselves are named by the server manifest, not by these.
    static constexpr std::array<std::string_view, 9> VideoTitel{
        "Am Tor mit Direktor", "Ilvane mit Schülerschar", "Schülerin am Tank",
        "Im Unterricht",       "Brenold am Tank",         "Am Sanddamm",
        "Farm Pond",           "School Garden",           "Tanz",
    };
    /// The colour of `videoMaterial` that multiplies the picture.
    static constexpr std::string_view TintEigenschaft = "_Tint";

public:
    /// The number of school videos (the entries of VideoTitel).
    static constexpr int AnzahlVideos = static_cast<int>(VideoTitel.size());

    // --- settings (assigned by the scene) ----------------------------------------
    /// Plays one video at a time; required.
    Ref<VideoPlayer> videoPlayer;
    /// The 360° surface's material; its "_Tint" black hides the picture and
    /// white shows it unchanged. Required.
    std::shared_ptr<Material> videoMaterial;
    /// Seconds of each fade in and out.
    float ueberblendDauer = 1.5f;
    /// Seconds of scaled time for each wait on the player: each preparation
    /// attempt and the start of playing.
    float vorbereitungsZeitlimit = 15.0f;
    /// Seconds of real time the playback time may stand still before the
    /// video is skipped.
    float stillstandZeitlimit = 15.0f;
    /// Places the content in front of the user before each video; optional.
    Ref<Recenterer> recenterer;
    /// Source of the head for the message panel; optional.
    Ref<meta::CameraRig> cameraRig;
    /// Synchronises the videos before playback; optional.
    Ref<VideoDownloader> videoDownloader;
    /// The info group of each video, by the index of its title; entries may
    /// be empty, and the list shorter than the videos.
    std::vector<Ref<SceneObject>> infoGruppen;
    /// Raised with the 0-based index when a video is about to start playing,
    /// and when it has finished and faded out. Absent in a scene that gives
    /// them no listeners.
    std::optional<SceneEvent<int>> VideoGestartet;
    std::optional<SceneEvent<int>> VideoBeendet;

    // --- run-time state -----------------------------------------------------------
    /// The player reported the end of the current video.
    bool _endeGemeldet = false;
    /// The player's error message for the current video.
    std::optional<std::string> _videoFehler;
    /// The sequence stopped after a failure; never reset.
    bool _abgebrochen = false;
    /// The playback time the stall watch saw last, and when (real time) it
    /// last saw progress.
    double _letzteVideoZeit = 0.0;
    double _letzterFortschritt = 0.0;
    /// The message panel ("SchulErlebnis_Meldung"), built on first use.
    Ref<Canvas> _meldungsCanvas;
    Ref<Text> _meldungsText;

    /// Whether the player stands at the end of its video: on the
    /// second-to-last frame or later (clips of three frames or more), or
    /// within one and a half frames of its length (0.0495 s without a frame
    /// rate).
    static bool IstKurzVorSchluss(const VideoPlayer& vp);
    /// Waits until `bedingung` holds or `zeitgrenze` seconds of scaled time
    /// have passed; the condition is tested before the first wait.
    static Routine WarteBis(const Engine& engine, std::function<bool()> bedingung, float zeitgrenze);

protected:
    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    Routine Ablauf();
    Routine SyncVideos();
    Routine SpieleVideo(int index, std::string pfad);
    /// Each sets _abgebrochen and shows why when the video cannot go on.
    Routine PrepareVideo(int index);
    Routine StartPlayback(int index);
    Routine HalteStandbildAmEnde(int index);
    Routine Blende(Color ziel);
    void KehreZurStartszeneZurueck();

    void SetUpPlayer(VideoPlayer& vp);
    std::string VideosVerzeichnis() const;
    bool VersucheVideosZuFinden(std::vector<std::optional<std::string>>& pfade,
                                std::optional<std::string>& meldung) const;
    /// "Video {0} („{1}“)" of the video at `index`.
    static std::string VideoLabel(int index);

    void OnVideoEndeGemeldet(VideoPlayer* quelle);
    void OnVideoFehlerGemeldet(VideoPlayer* quelle, const std::string& meldung);

    void VerbergeAlleInfoGruppen();
    void SetzeInfoGruppe(int index, bool sichtbar);

    void ZeigeMeldung(const std::string& text, bool alsFehler);
    void PlatziereMeldung();
};

}  // namespace obl
