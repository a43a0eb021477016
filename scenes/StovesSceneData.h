#pragma once
// What the stoves scene shows and where: the stage videos and the video
// times of their tasks, the basket, the fireplace and the sticks, the two
// quizzes with their questions and answers, and the spoken clips of every
// sound source. A content editor changes these in StovesSceneData.cpp;
// StovesScene.cpp only wires the components to them.
//
// Places are in the content root's space (metres): the Recenterer stands the
// root 0.7 m below the eyes, turned to the user's heading, so +z is ahead,
// +x to the right and y 0 is a table's height for a standing user.

#include <array>
#include <string>
#include <vector>

#include "scenes/SceneData.h"

namespace obl::scenes {

struct StovesSceneData {
    BuildSceneEntry scene;

    /// Per stage, the file played when the local manifest names none.
    std::vector<std::string> videoClips;
    /// Per task stage, the video time in seconds at which its task shows.
    std::vector<float> routinesTimings;
    /// The picture the players decode into, in pixels (2:1, as the 360°
    /// surface maps it).
    int pictureWidth = 1280;
    int pictureHeight = 640;

    /// A box: its centre and its size along the parent's axes.
    struct Box {
        Vec3 center;
        Vec3 size;
    };
    /// The basket's counting zone.
    Box basket;
    /// The fireplace's counting zone, and inside it the fire's trigger (in
    /// the fireplace's space): a stick the fire takes is already counted.
    Box fireplace;
    Box fire;
    /// Where the flame burst starts, in the fireplace's space.
    Vec3 flamePosition;
    /// Where each stick lies at scene load, "Stick1" first; each its own box.
    std::vector<Vec3> stickPlaces;
    Vec3 stickSize;

    struct Antwort {
        std::string text;
        bool correct = false;
    };
    struct Quiz {
        std::string question;
        /// The buttons "Quiz<n>Answer1" … from top to bottom.
        std::vector<Antwort> answers;
    };
    std::array<Quiz, 2> quizzes;
    /// Both panels stand here, 1.3 m ahead near eye height.
    Vec3 quizPosition;
    Vec2 quizSize;
    UiRect questionRect;
    int questionFontSize = 40;
    /// The first answer button; the others follow below it.
    UiRect firstAnswerRect;
    float answerSpacing = 130.0f;
    int answerFontSize = 32;
    /// How far the correct-answer frame reaches beyond its button, in
    /// canvas units.
    float frameMargin = 14.0f;
    /// Where the fireworks burst, above the panels.
    Vec3 fireworksPosition;

    /// The hourglass shown while a stage's video is being prepared.
    Vec3 hourglassPosition;
    Vec2 hourglassSize;
    std::string hourglassText;

    /// The spoken clips, as paths below the host's sounds folder.
    struct Clips {
        std::string basketReminder;
        std::string fireReminder;
        std::string praise;
        std::string quizCorrect;
        std::string quizIncorrect;
        std::string quiz1Correct;
        std::string quiz1Incorrect;
        std::string quiz1Explanation;
        std::string quiz2Explanation;
        /// "eins", "zwei", "drei": spoken as a zone's count rises.
        std::array<std::string, 3> numbers;
    };
    Clips clips;
};

/// The stoves scene of this build.
const StovesSceneData& StovesData();

}  // namespace obl::scenes
