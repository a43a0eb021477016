#include "stoves/GameManager.h"

namespace obl {

void GameManager::StartQuiz1Routine() {}

void GameManager::OnQuiz1AnswerButtonPressed(bool correctness) { (void)correctness; }

void GameManager::StartQuiz2Routine() {}

Routine GameManager::Quiz2Routine() { co_return; }

void GameManager::OnQuiz2AnswerButtonPressed(bool correctness) { (void)correctness; }

Routine GameManager::Quiz1Routine() { co_return; }

Routine GameManager::Quiz1ExplanationRoutine(bool correctness) {
    (void)correctness;
    co_return;
}

Routine GameManager::Quiz2ExplanationRoutine(bool correctness) {
    (void)correctness;
    co_return;
}

}  // namespace obl
