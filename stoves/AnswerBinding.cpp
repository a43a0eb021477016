/*
 * Turns a button's select event into a call on the game manager, with `quiz` choosing the handler.
 */
#include "stoves/AnswerBinding.h"

#include "platform/xr/SimpleInteractable.h"
#include "stoves/GameManager.h"

namespace obl {

void AnswerBinding::Awake() {
    if (button) {
        _subscription = button->selectEntered.Subscribe([this] { OnSelected(); });
    }
}

void AnswerBinding::OnSelected() {
    if (!gameManager) {
        return;
    }
    // Any number other than 1 goes to quiz 2.
    if (quiz == 1) {
        gameManager->OnQuiz1AnswerButtonPressed(correctness);
    } else {
        gameManager->OnQuiz2AnswerButtonPressed(correctness);
    }
}

}  // namespace obl
