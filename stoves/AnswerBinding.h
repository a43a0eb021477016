#pragma once
// Connects a quiz answer button to its quiz's handler with the button's
// fixed answer, as a scene connects a button's select event: each accepted
// selection of the button's SimpleInteractable calls
// GameManager::OnQuiz<quiz>AnswerButtonPressed(correctness). Connected when
// it wakes, disconnected when it goes. Main thread only.

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Ref.h"

namespace obl {
class GameManager;
namespace xr {
class SimpleInteractable;
}  // namespace xr
}  // namespace obl

namespace obl {

class AnswerBinding : public Component {
public:
    Ref<xr::SimpleInteractable> button;
    Ref<GameManager> gameManager;
    /// 1 or 2.
    int quiz = 1;
    /// True for the button of the correct answer.
    bool correctness = false;

protected:
    void Awake() override;

private:
    void OnSelected();

    Subscription _subscription;
};

}  // namespace obl
