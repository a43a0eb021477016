#pragma once
// The loading part of the start scene, built as the scene data would build
// it: a content root placed by a Recenterer, the question root with its yes
// and no dwell buttons (each aimed at through a ray surface of its own) and
// the countdown line, the selection root, and StartLaden wired to all of it.
// Tests take pieces away to see a misconfigured scene.

#include <string>
#include <vector>

#include "content/VideoDownloader.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/Text.h"
#include "interaction/Recenterer.h"
#include "interaction/VerweilKnopf.h"
#include "platform/meta/CameraRig.h"
#include "platform/meta/RayInteractable.h"
#include "start/StartLaden.h"

namespace obl::test {

struct StartSceneParts {
    SceneObject* inhalt = nullptr;
    meta::CameraRig* rig = nullptr;
    Recenterer* recenterer = nullptr;
    SceneObject* frage = nullptr;
    VerweilKnopf* ja = nullptr;
    VerweilKnopf* nein = nullptr;
    meta::RayInteractable* yesHit = nullptr;
    meta::RayInteractable* noHit = nullptr;
    Text* restzeit = nullptr;
    SceneObject* auswahl = nullptr;
    StartLaden* laden = nullptr;

    /// Builds the scene in one batch; `setup` may change StartLaden's
    /// settings before it wakes.
    template <class F>
    static StartSceneParts Build(Engine& e, VideoDownloader* downloader, F&& setup) {
        StartSceneParts s;
        Engine::AwakeBatch batch(e);
        s.rig = &e.CreateObject("CameraRig").AddComponent<meta::CameraRig>();
        s.rig->CreateAnchors().SetPositionAndRotation({0.0f, 1.6f, 0.0f}, Quat::Identity());
        s.inhalt = &e.CreateObject("Inhalt");
        s.recenterer = &e.CreateObject("Recenterer").AddComponent<Recenterer>();
        s.recenterer->globalParent = s.inhalt->transform();
        s.recenterer->cameraRig = s.rig;

        s.frage = &e.CreateObject("FrageWurzel", s.inhalt);
        s.ja = &ButtonParts(e, "JaKnopf", *s.frage, s.yesHit);
        s.nein = &ButtonParts(e, "NeinKnopf", *s.frage, s.noHit);
        s.restzeit = &e.CreateObject("RestzeitFeld", s.frage).AddComponent<Text>();
        s.auswahl = &e.CreateObject("AuswahlWurzel", s.inhalt);

        s.laden = &e.CreateObject("StartLaden").AddComponent<StartLaden>();
        s.laden->videoDownloader = downloader;
        s.laden->frageWurzel = s.frage;
        s.laden->jaKnopf = s.ja;
        s.laden->neinKnopf = s.nein;
        s.laden->restzeitFeld = s.restzeit;
        s.laden->auswahlWurzel = s.auswahl;
        s.laden->recenterer = s.recenterer;
        setup(*s.laden);
        return s;
    }
    static StartSceneParts Build(Engine& e, VideoDownloader* downloader) {
        return Build(e, downloader, [](StartLaden&) {});
    }

    bool QuestionVisible() const { return frage->activeInHierarchy(); }
    bool SelectionVisible() const { return auswahl->activeInHierarchy(); }

    /// Aims at a button's ray surface, or at neither.
    void AimAt(meta::RayInteractable* treffer) {
        for (auto* t : {yesHit, noHit}) {
            t->SetState(t == treffer ? meta::InteractableState::Hover : meta::InteractableState::Normal);
        }
    }

private:
    static VerweilKnopf& ButtonParts(Engine& e, const std::string& name, SceneObject& frage,
                                     meta::RayInteractable*& treffer) {
        SceneObject& obj = e.CreateObject(name, &frage);
        treffer = &e.CreateObject("Treffer", &obj).AddComponent<meta::RayInteractable>();
        VerweilKnopf& knopf = obj.AddComponent<VerweilKnopf>();
        knopf.zielTreffer = treffer;
        return knopf;
    }
};

}  // namespace obl::test
