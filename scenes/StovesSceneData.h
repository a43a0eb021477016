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
    BuildSzene szene;

    /// Per stage, the file played when the local manifest names none.
    std::vector<std::string> videoClips;
    /// Per task stage, the video time in seconds at which its task shows.
    std::vector<float> routinesTimings;
    /// The picture the players decode into, in pixels (2:1, as the 360°
    /// surface maps it).
    int bildBreite = 1280;
    int bildHoehe = 640;

    /// A box: its centre and its size along the parent's axes.
    struct Quader {
        Vec3 mitte;
        Vec3 groesse;
    };
    /// The basket's counting zone.
    Quader korb;
    /// The fireplace's counting zone, and inside it the fire's trigger (in
    /// the fireplace's space): a stick the fire takes is already counted.
    Quader kamin;
    Quader feuer;
    /// Where the flame burst starts, in the fireplace's space.
    Vec3 flammenOrt;
    /// Where each stick lies at scene load, "Stick1" first; each its own box.
    std::vector<Vec3> stockOrte;
    Vec3 stockGroesse;

    struct Antwort {
        std::string text;
        bool richtig = false;
    };
    struct Quiz {
        std::string frage;
        /// The buttons "Quiz<n>Answer1" … from top to bottom.
        std::vector<Antwort> antworten;
    };
    std::array<Quiz, 2> quizze;
    /// Both panels stand here, 1.3 m ahead near eye height.
    Vec3 quizOrt;
    Vec2 quizGroesse;
    UiPlatz fragePlatz;
    int frageSchriftgroesse = 40;
    /// The first answer button; the others follow below it.
    UiPlatz ersteAntwortPlatz;
    float antwortAbstand = 130.0f;
    int antwortSchriftgroesse = 32;
    /// How far the correct-answer frame reaches beyond its button, in
    /// canvas units.
    float rahmenRand = 14.0f;
    /// Where the fireworks burst, above the panels.
    Vec3 feuerwerkOrt;

    /// The hourglass shown while a stage's video is being prepared.
    Vec3 sanduhrOrt;
    Vec2 sanduhrGroesse;
    std::string sanduhrText;

    /// The spoken clips, as paths below the host's sounds folder.
    struct Klaenge {
        std::string erinnerungKorb;
        std::string erinnerungFeuer;
        std::string lob;
        std::string quizRichtig;
        std::string quizFalsch;
        std::string quiz1Richtig;
        std::string quiz1Falsch;
        std::string quiz1Erklaerung;
        std::string quiz2Erklaerung;
        /// "eins", "zwei", "drei": spoken as a zone's count rises.
        std::array<std::string, 3> zaehlen;
    };
    Klaenge klaenge;
};

/// The stoves scene of this build.
const StovesSceneData& OefenSzenenDaten();

}  // namespace obl::scenes
