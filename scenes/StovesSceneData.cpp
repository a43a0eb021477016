#include "scenes/StovesSceneData.h"

namespace obl::scenes {

namespace {

using Antwort = StovesSceneData::Antwort;

std::array<StovesSceneData::Quiz, 2> Quizzes() {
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
std::vector<Vec3> StickPlaces() {
    std::vector<Vec3> orte;
    for (int i = 0; i < 6; ++i) {
        orte.push_back({0.4f, -0.1f, 0.25f + 0.07f * static_cast<float>(i)});
    }
    return orte;
}

}  // namespace

const StovesSceneData& StovesData() {
    static const StovesSceneData daten{
        .scene = {"Oefen", "Szenen/Oefen.szene"},
        .videoClips = {"stufe-01.mp4", "stufe-02.mp4", "stufe-03.mp4", "stufe-04.mp4", "stufe-05.mp4"},
        .routinesTimings = {2.0f, 2.0f, 2.0f, 2.0f},
        .pictureWidth = 1280,
        .pictureHeight = 640,
        // On the floor in front of the user.
        .basket = {{0.0f, -0.65f, 0.55f}, {0.4f, 0.3f, 0.4f}},
        // To the front left; the fire fills the middle of its zone,
        // with a margin of more than a hand's or a throw's step in a frame.
        .fireplace = {{-0.65f, -0.45f, 0.8f}, {0.6f, 0.6f, 0.5f}},
        .fire = {{0.0f, -0.05f, 0.0f}, {0.26f, 0.24f, 0.2f}},
        .flamePosition = {0.0f, 0.05f, 0.0f},
        .stickPlaces = StickPlaces(),
        .stickSize = {0.3f, 0.04f, 0.04f},
        .quizzes = Quizzes(),
        .quizPosition = {0.0f, 0.65f, 1.3f},
        .quizSize = {1100.0f, 680.0f},
        .questionRect = {{0.0f, 230.0f}, {1040.0f, 160.0f}},
        .questionFontSize = 38,
        .firstAnswerRect = {{0.0f, 60.0f}, {840.0f, 100.0f}},
        .answerSpacing = 125.0f,
        .answerFontSize = 36,
        .frameMargin = 14.0f,
        .fireworksPosition = {0.0f, 1.1f, 1.7f},
        .hourglassPosition = {0.0f, 0.7f, 1.5f},
        .hourglassSize = {500.0f, 120.0f},
        .hourglassText = "Das Video wird geladen …",
        .clips =
            {
                .basketReminder = "oefen/erinnerung-korb.wav",
                .fireReminder = "oefen/erinnerung-feuer.wav",
                .praise = "oefen/lob.wav",
                .quizCorrect = "oefen/quiz-richtig.wav",
                .quizIncorrect = "oefen/quiz-falsch.wav",
                .quiz1Correct = "oefen/quiz1-richtig.wav",
                .quiz1Incorrect = "oefen/quiz1-falsch.wav",
                .quiz1Explanation = "oefen/quiz1-erklaerung.wav",
                .quiz2Explanation = "oefen/quiz2-erklaerung.wav",
                .numbers = {"oefen/zaehlen-eins.wav", "oefen/zaehlen-zwei.wav", "oefen/zaehlen-drei.wav"},
            },
    };
    return daten;
}

}  // namespace obl::scenes
