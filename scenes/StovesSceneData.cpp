#include "scenes/StovesSceneData.h"

namespace obl::scenes {

namespace {

using Antwort = StovesSceneData::Antwort;

std::array<StovesSceneData::Quiz, 2> Quizze() {
    return {{
        {"Welches Holz eignet sich am besten zum Heizen?",
         {Antwort{"Frisch geschlagenes Holz", false}, Antwort{"Gut getrocknetes Holz", true},
          Antwort{"Lackiertes Restholz", false}}},
        {"Wie zündet man einen Kaminofen am saubersten an?",
         {Antwort{"Von unten mit viel Papier", false}, Antwort{"Von oben mit Anzündhilfe", true},
          Antwort{"Mit Brennspiritus", false}}},
    }};
}

/// Six sticks side by side on a table to the right of the basket, within
/// an arm's reach of a user standing in front of it.
std::vector<Vec3> StockOrte() {
    std::vector<Vec3> orte;
    for (int i = 0; i < 6; ++i) {
        orte.push_back({0.4f, -0.1f, 0.25f + 0.07f * static_cast<float>(i)});
    }
    return orte;
}

}  // namespace

const StovesSceneData& OefenSzenenDaten() {
    static const StovesSceneData daten{
        .szene = {"Oefen", "Szenen/Oefen.szene"},
        .videoClips = {"stufe-01.mp4", "stufe-02.mp4", "stufe-03.mp4", "stufe-04.mp4", "stufe-05.mp4"},
        .routinesTimings = {2.0f, 2.0f, 2.0f, 2.0f},
        .bildBreite = 1280,
        .bildHoehe = 640,
        // On the floor in front of the user.
        .korb = {{0.0f, -0.65f, 0.55f}, {0.4f, 0.3f, 0.4f}},
        // To the front left; the fire fills the middle of its zone,
        // with a margin of more than a hand's or a throw's step in a frame.
        .kamin = {{-0.65f, -0.45f, 0.8f}, {0.6f, 0.6f, 0.5f}},
        .feuer = {{0.0f, -0.05f, 0.0f}, {0.26f, 0.24f, 0.2f}},
        .flammenOrt = {0.0f, 0.05f, 0.0f},
        .stockOrte = StockOrte(),
        .stockGroesse = {0.3f, 0.04f, 0.04f},
        .quizze = Quizze(),
        .quizOrt = {0.0f, 0.65f, 1.3f},
        .quizGroesse = {1100.0f, 680.0f},
        .fragePlatz = {{0.0f, 230.0f}, {1040.0f, 160.0f}},
        .frageSchriftgroesse = 38,
        .ersteAntwortPlatz = {{0.0f, 60.0f}, {840.0f, 100.0f}},
        .antwortAbstand = 125.0f,
        .antwortSchriftgroesse = 36,
        .rahmenRand = 14.0f,
        .feuerwerkOrt = {0.0f, 1.1f, 1.7f},
        .sanduhrOrt = {0.0f, 0.7f, 1.5f},
        .sanduhrGroesse = {500.0f, 120.0f},
        .sanduhrText = "Das Video wird geladen …",
        .klaenge =
            {
                .erinnerungKorb = "oefen/erinnerung-korb.wav",
                .erinnerungFeuer = "oefen/erinnerung-feuer.wav",
                .lob = "oefen/lob.wav",
                .quizRichtig = "oefen/quiz-richtig.wav",
                .quizFalsch = "oefen/quiz-falsch.wav",
                .quiz1Richtig = "oefen/quiz1-richtig.wav",
                .quiz1Falsch = "oefen/quiz1-falsch.wav",
                .quiz1Erklaerung = "oefen/quiz1-erklaerung.wav",
                .quiz2Erklaerung = "oefen/quiz2-erklaerung.wav",
                .zaehlen = {"oefen/zaehlen-eins.wav", "oefen/zaehlen-zwei.wav", "oefen/zaehlen-drei.wav"},
            },
    };
    return daten;
}

}  // namespace obl::scenes
