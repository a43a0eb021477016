#pragma once
// The scenario steps that work the simulated PICO input: input, device,
// hand, hand-joints and controller (the grammar is in Scenario.h).

#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "hosts/common/Scenario.h"

namespace obl::app {

class SimulatedPicoInput;

/// Reads the words after one of these steps' names into `step`, its kind
/// included (hand and controller each have two); an error message when they
/// do not fit.
[[nodiscard]] Result<void> FillPicoStep(std::string_view name, const std::vector<std::string>& words,
                                        ScenarioStep& step);
bool IsPicoStep(ScenarioStep::Kind kind);
/// Does what the step says on the simulated input.
void RunPicoStep(const ScenarioStep& step, SimulatedPicoInput& input);

}  // namespace obl::app
