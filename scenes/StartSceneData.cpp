#include "scenes/StartSceneData.h"

namespace obl::scenes {

const StartSceneData& StartData() {
    static const StartSceneData daten = [] {
        StartSceneData d;
        d.scene = {"Start", "Szenen/Start.szene"};

        // 2 m ahead at eye height; the buttons leave a gap in the middle, so
        // a user who looks straight ahead chooses nothing by accident.
        d.questionPosition = {0.0f, 0.7f, 2.0f};
        d.questionSize = {1000.0f, 600.0f};
        d.questionText = "Die Videos der Schule sind noch nicht alle auf der Brille.\nSollen sie jetzt geladen werden?";
        d.questionTextRect = {{0.0f, 190.0f}, {940.0f, 160.0f}};
        d.jaKnopf = {"JaKnopf", "Ja", {{-220.0f, -20.0f}, {300.0f, 180.0f}}};
        d.neinKnopf = {"NeinKnopf", "Nein", {{220.0f, -20.0f}, {300.0f, 180.0f}}};
        // Two lines of the countdown fit, should a long time wrap it.
        d.timeLeftRect = {{0.0f, -225.0f}, {960.0f, 110.0f}};
        d.timeLeftFontSize = 40;

        d.selectionPosition = {0.0f, 0.7f, 2.0f};
        d.selectionSize = {1100.0f, 500.0f};
        d.selectionTitle = "Welches Erlebnis möchtest du sehen?\nSchau auf ein Bild und halte den Blick.";
        d.selectionTitleRect = {{0.0f, 170.0f}, {1040.0f, 130.0f}};
        d.experiences = {
            {{"ErlebnisSchule", "Schule", {{-270.0f, -60.0f}, {440.0f, 260.0f}}}, "Schule", "schule"},
            {{"ErlebnisOefen", "Öfen", {{270.0f, -60.0f}, {440.0f, 260.0f}}}, "Oefen", "oefen"},
        };

        // Left of the label; "Nein" still fits between it and the margin
        // that mirrors it.
        d.ringRect = {{0.0f, 0.0f}, {70.0f, 70.0f}};
        d.versionText = "v1.0.0";
        return d;
    }();
    return daten;
}

}  // namespace obl::scenes
