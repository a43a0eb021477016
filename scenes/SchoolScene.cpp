#include "scenes/SchoolScene.h"
#include "base/MathConstants.h"

#include <cmath>
#include <memory>
#include <string>

#include "content/VideoDownloader.h"
#include "device/AmbisonicStereoFaltung.h"
#include "device/PermissionRequester.h"
#include "engine/CanvasGroup.h"
#include "engine/Engine.h"
#include "engine/Image.h"
#include "engine/Material.h"
#include "engine/RenderTexture.h"
#include "engine/SceneObject.h"
#include "engine/Shader.h"
#include "engine/Text.h"
#include "engine/VideoPlayer.h"
#include "interaction/Blickpunkt.h"
#include "interaction/ReadablePanel.h"
#include "interaction/Recenterer.h"
#include "platform/meta/CameraRig.h"
#include "platform/meta/RayInteractable.h"
#include "platform/xr/HoverTarget.h"
#include "scenes/GeneratedPictures.h"
#include "scenes/SceneParts.h"
#include "scenes/SchoolSceneData.h"
#include "school/InfoPunkt.h"
#include "school/InfoPunkteAnker.h"
#include "school/SchoolExperience.h"

namespace obl::scenes {

namespace {

constexpr Color kMarkerColor{1.0f, 1.0f, 1.0f, 0.95f};

/// The direction of a marker as seen from the head, in the anchor's space.
Vec3 DirectionFromHead(float yawDegrees, float pitchDegrees) {
    const float gier = yawDegrees * kDeg2Rad;
    const float neigung = pitchDegrees * kDeg2Rad;
    return {std::sin(gier) * std::cos(neigung), std::sin(neigung), std::cos(gier) * std::cos(neigung)};
}

/// The 360° surface: its material shows the player's picture through "_Tint".
std::shared_ptr<Material> PanoramaMaterial(VideoPlayer& player, const SchoolSceneData& d) {
    auto picture = std::make_shared<RenderTexture>(d.pictureWidth, d.pictureHeight);
    player.targetTexture = picture;
    auto material = std::make_shared<Material>(Shader::Find("Skybox/Panoramic"));
    material->name = "Schule360";
    material->mainTexture = picture;
    return material;
}

/// One info point "InfoPunkt <video>-<n>": the marker facing the head with
/// its hit surfaces and ring, and beside it the panel "Tafel <video>-<n>"
/// with its texts, hidden until opened.
SceneObject& BuildInfoPoint(Engine& e, SceneObject& gruppe, const std::string& nummer,
                            const SchoolSceneData::InfoPointData& p, const SchoolSceneData& d) {
    const Vec3 richtung = DirectionFromHead(p.yawDegrees, p.pitchDegrees);
    SceneObject& marke = WorldCanvas(e, "InfoPunkt " + nummer, gruppe, richtung * d.markerDistance, d.markerSize);
    marke.transform().localRotation = Quat::LookRotation(richtung, Vec3::Up());
    Image& markenBild = *marke.GetComponent<Image>();
    markenBild.color = kMarkerColor;
    // Round with a dark rim: it stands out on bright video as on dark.
    markenBild.sprite = MarkerPicture();
    // The marker's own targets come first on its object, so aiming at it by
    // name never picks the panel's.
    auto& markeTreffer = marke.AddComponent<meta::RayInteractable>();
    auto& xriMarkeTreffer = marke.AddComponent<xr::HoverTarget>();
    Image& ring = Ring(e, marke, d.ringRect);

    SceneObject& tafel = UiElement(e, "Tafel " + nummer, marke, d.panelRect);
    tafel.AddComponent<Image>().color = kReadablePanelColor;
    auto& blende = tafel.AddComponent<CanvasGroup>();
    blende.alpha = 0.0f;
    auto& tafelTreffer = tafel.AddComponent<meta::RayInteractable>();
    auto& xriTafelTreffer = tafel.AddComponent<xr::HoverTarget>();
    // The info point writes its texts into the fields when it wakes.
    Text& ueberschrift = TextField(e, "Ueberschrift", tafel, d.headingRect, "", d.headingFontSize);
    Text& beschreibung = TextField(e, "Beschreibung", tafel, d.descriptionRect, "", d.descriptionFontSize);
    tafel.SetActive(false);

    auto& punkt = marke.AddComponent<InfoPunkt>();
    punkt.ueberschrift = p.ueberschrift;
    punkt.beschreibung = p.beschreibung;
    punkt.markeTreffer = markeTreffer;
    punkt.xriMarkeTreffer = xriMarkeTreffer;
    punkt.tafelTreffer = tafelTreffer;
    punkt.xriTafelTreffer = xriTafelTreffer;
    punkt.ringFortschritt = ring;
    punkt.tafel = tafel;
    punkt.tafelBlende = blende;
    punkt.ueberschriftFeld = ueberschrift;
    punkt.beschreibungFeld = beschreibung;
    return marke;
}

}  // namespace

void SchoolScene::Build(Engine& e, const SchoolSceneData& d, const SoundSource& sounds) {
    const SceneBasics g = BuildSceneBasics(e, sounds);

    auto& player = e.CreateObject("VideoPlayer").AddComponent<VideoPlayer>();
    // The picture and the sound stand while the headset is off.
    player.timeReference = VideoTimeReference::InternalTime;
    player.playOnAwake = false;
    // The videos' sound arrives as ambisonic W/Y.
    AddVideoAudioSource(player);
    player.gameObject().AddComponent<AmbisonicStereoFaltung>();
    e.CreateObject("PermissionRequester").AddComponent<PermissionRequester>();

    // Keeps the info points centred on the head; not under the content
    // root, which turns with every recentring while the picture does not.
    SceneObject& anker = e.CreateObject("InfoPunkte");
    anker.AddComponent<InfoPunkteAnker>().cameraRig = g.rig;

    auto& schule = e.CreateObject("SchoolExperience").AddComponent<SchoolExperience>();
    schule.videoPlayer = player;
    schule.videoMaterial = PanoramaMaterial(player, d);
    schule.recenterer = g.recenterer;
    schule.cameraRig = g.rig;
    schule.videoDownloader = g.downloader;
    for (std::size_t video = 0; video < d.infoPoints.size(); ++video) {
        const std::string nummer = std::to_string(video + 1);
        SceneObject& gruppe = e.CreateObject("InfoGruppe " + nummer, &anker);
        const auto& punkte = d.infoPoints[video];
        for (std::size_t n = 0; n < punkte.size(); ++n) {
            BuildInfoPoint(e, gruppe, nummer + "-" + std::to_string(n + 1), punkte[n], d);
        }
        schule.infoGruppen.emplace_back(gruppe);
    }

    // Not "Blickpunkt": that is the name of the dot it builds.
    auto& blickpunkt = e.CreateObject("Blickpunktgeber").AddComponent<Blickpunkt>();
    blickpunkt.cameraRig = g.rig;
    blickpunkt.nurNahZielen = d.gazePointOnlyNearMarkers;
}

}  // namespace obl::scenes
