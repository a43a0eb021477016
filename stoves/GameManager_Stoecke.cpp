/*
 * Gives the stick tasks empty bodies: starting one does nothing, counts are dropped, and both
 * coroutines finish without waiting.
 */
#include "stoves/GameManager.h"

namespace obl {

void GameManager::StartBasketRoutine() {}

void GameManager::OnBasketStickCountChanged(int count) { (void)count; }

void GameManager::StartFireRoutine() {}

void GameManager::OnFireStickCountChanged(int count) { (void)count; }

Routine GameManager::BasketRoutine() { co_return; }

Routine GameManager::FireRoutine() { co_return; }

}  // namespace obl
