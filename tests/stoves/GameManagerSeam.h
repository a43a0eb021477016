#pragma once
// The stoves tests' access to GameManager's run-time state (see
// engine/TestSeam.h): what a task routine or handler would set, set by a
// test that plays that part itself.

#include "engine/Routine.h"
#include "engine/TestSeam.h"
#include "stoves/GameManager.h"

namespace obl {

template <>
struct TestSeam<GameManager> {
    static bool& _warteAufAufgabe(GameManager& gm) { return gm._warteAufAufgabe; }
    static int _stageIndex(const GameManager& gm) { return gm._stageIndex; }
    static RoutineHandle& _skipRoutine(GameManager& gm) { return gm._skipRoutine; }
    static RoutineHandle& _standbildRoutine(GameManager& gm) { return gm._standbildRoutine; }
};

using GameManagerSeam = TestSeam<GameManager>;

}  // namespace obl
