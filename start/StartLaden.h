#pragma once
// The start scene's loading sequence, between app start and the experience
// selection: it synchronises the stoves videos, then, if the school videos
// are not all on the headset, asks with a yes and a no dwell button and a
// visible countdown whether to load them (no answer within `wartefrist`
// counts as yes), loads them on yes, and finally shows the selection.
// Failures never block the way to the selection; the experiences then play
// what is already on the headset. Every wait uses real time. Main thread
// only.

#include <functional>
#include <string>

#include "content/VideoDownloader.h"
#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Routine.h"
#include "engine/SceneObject.h"
#include "engine/Text.h"
#include "interaction/Recenterer.h"
#include "interaction/VerweilKnopf.h"

namespace obl {

class StartLaden : public Component {
public:
    /// The start scene's download component.
    Ref<VideoDownloader> videoDownloader;
    /// Root of the question: its text, the two buttons and the countdown line.
    Ref<SceneObject> frageWurzel;
    Ref<VerweilKnopf> jaKnopf;
    Ref<VerweilKnopf> neinKnopf;
    /// The countdown line (rich text); optional, the countdown runs without it.
    Ref<Text> restzeitFeld;
    /// How long the question waits for an answer, in seconds of real time.
    float wartefrist = 230.0f;
    /// Root of the experience selection; activating it starts the selection.
    Ref<SceneObject> auswahlWurzel;
    /// Places the question in front of the user.
    Ref<Recenterer> recenterer;
    /// Pause, in seconds of real time, after a load that stayed incomplete,
    /// so that the download display's last message can be read.
    float fehlerLesezeit = 6.0f;
    /// The whole second the countdown line shows now; −1 before the first.
    int _angezeigteSekunde = -1;

protected:
    /// Normal speed; neither the question nor the selection shown.
    void Awake() override;
    /// Runs the sequence.
    void Start() override;

private:
    Routine Ablauf();
    Routine Lade(std::string kennung, std::string bezeichnung);
    bool SchuleFehlt() const;
    Routine Frage(std::function<void(bool)> antwort);
    void ZeigeRestzeit(float verbleibend);
    static std::string ZeitText(int sekunden);
    void ZeigeAuswahl();
};

}  // namespace obl
