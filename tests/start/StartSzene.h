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
    SceneObject* question = nullptr;
    VerweilKnopf* ja = nullptr;
    VerweilKnopf* no = nullptr;
    meta::RayInteractable* yesHit = nullptr;
    meta::RayInteractable* noHit = nullptr;
    Text* timeLeft = nullptr;
    SceneObject* auswahl = nullptr;
    StartLaden* loading = nullptr;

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

        s.question = &e.CreateObject("FrageWurzel", s.inhalt);
        s.ja = &ButtonParts(e, "JaKnopf", *s.question, s.yesHit);
        s.no = &ButtonParts(e, "NeinKnopf", *s.question, s.noHit);
        s.timeLeft = &e.CreateObject("RestzeitFeld", s.question).AddComponent<Text>();
        s.auswahl = &e.CreateObject("AuswahlWurzel", s.inhalt);

        s.loading = &e.CreateObject("StartLaden").AddComponent<StartLaden>();
        s.loading->videoDownloader = downloader;
        s.loading->frageWurzel = s.question;
        s.loading->jaKnopf = s.ja;
        s.loading->neinKnopf = s.no;
        s.loading->restzeitFeld = s.timeLeft;
        s.loading->auswahlWurzel = s.auswahl;
        s.loading->recenterer = s.recenterer;
        setup(*s.loading);
        return s;
    }
    static StartSceneParts Build(Engine& e, VideoDownloader* downloader) {
        return Build(e, downloader, [](StartLaden&) {});
    }

    bool QuestionVisible() const { return question->activeInHierarchy(); }
    bool SelectionVisible() const { return auswahl->activeInHierarchy(); }

    /// Aims at a button's ray surface, or at neither.
    void AimAt(meta::RayInteractable* hit) {
        for (auto* t : {yesHit, noHit}) {
            t->SetState(t == hit ? meta::InteractableState::Hover : meta::InteractableState::Normal);
        }
    }

private:
    static VerweilKnopf& ButtonParts(Engine& e, const std::string& name, SceneObject& question,
                                     meta::RayInteractable*& hit) {
        SceneObject& obj = e.CreateObject(name, &question);
        hit = &e.CreateObject("Treffer", &obj).AddComponent<meta::RayInteractable>();
        VerweilKnopf& button = obj.AddComponent<VerweilKnopf>();
        button.zielTreffer = hit;
        return button;
    }
};

}  // namespace obl::test
