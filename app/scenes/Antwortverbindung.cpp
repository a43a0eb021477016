/*
 * Passes a button's selectEntered event on to the game manager with this component's correctness;
 * quiz 1 has its own handler, and any other number goes to quiz 2's.
 */
#include "app/scenes/Antwortverbindung.h"

#include "platform/xr/SimpleInteractable.h"
#include "stoves/GameManager.h"

namespace obl::app {

void Antwortverbindung::Awake() {
    if (knopf) {
        _abo = knopf->selectEntered.Subscribe([this] { Gewaehlt(); });
    }
}

void Antwortverbindung::Gewaehlt() {
    if (!gameManager) {
        return;
    }
    if (quiz == 1) {
        gameManager->OnQuiz1AnswerButtonPressed(correctness);
    } else {
        gameManager->OnQuiz2AnswerButtonPressed(correctness);
    }
}

}  // namespace obl::app
