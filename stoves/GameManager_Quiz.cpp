/*
 * Runs the two quiz stages: each waits for its task time, shows a panel and opens the task. An
 * answer closes the task, and a separate coroutine then shows the verdict and plays the sounds one
 * after another. Quiz 1 also starts the wait that advances the stage after its explanation.
 */
#include "engine/Describe.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "stoves/GameManager.h"

namespace obl {

namespace {

// The panel stays this long after the explanation has begun.
constexpr double kPanelStaysSeconds = 5.0;

// A missing source or clip counts as 0 seconds, so the sequence goes on to its next sound.
double ClipLength(const Ref<AudioSource>& ton) {
    const AudioSource* quelle = ton.Get();
    return quelle && quelle->clip ? static_cast<double>(quelle->clip->length()) : 0.0;
}

/// After an answer: the right answer's frame, the firework for a right one,
/// and no further answers.
void ShowAnswerVerdict(const Ref<Image>& richtigRahmen, const Ref<ParticleSystem>& feuerwerk,
                       const std::vector<Ref<Component>>& knoepfe, bool correctness) {
    if (Image* rahmen = richtigRahmen.Get()) {
        rahmen->gameObject().SetActive(true);
    }
    if (ParticleSystem* effekt = feuerwerk.Get()) {
        // A wrong answer also hides a firework that was already showing.
        effekt->gameObject().SetActive(correctness);
    }
    for (const Ref<Component>& knopf : knoepfe) {
        if (Component* k = knopf.Get()) {
            k->SetEnabled(false);
        }
    }
}

}  // namespace

// --- quiz 1 -----------------------------------------------------------------------

void GameManager::StartQuiz1Routine() {
    _currentRoutine.Stop();
    if (AudioSource* erinnerung = reminderAudioFire.Get()) {
        erinnerung->Stop();
    }
    // While subscribed, a stick landing late in the fire could still complete the count, close the
    // quiz's task and start a skip.
    if (StickCounter* feuerstelle = fireplace.Get()) {
        if (Event<int>* ereignis = feuerstelle->StickCountChanged()) {
            ereignis->Unsubscribe(this, &GameManager::OnFireStickCountChanged);
        }
    }
    SetShown(basket.Get(), false);
    ShowSticks(false);
    SetShown(fireplace.Get(), false);
    _currentRoutine = StartRoutine(Quiz1Routine());
}

Routine GameManager::Quiz1Routine() {
    co_await WaitForTaskTime();
    SetShown(quizGroup1.Get(), true);
    OpenTask();
}

void GameManager::OnQuiz1AnswerButtonPressed(bool correctness) {
    // Closing comes first: it clears the waiting flag and stops the grace period, whose timeout
    // could otherwise advance the stage during the verdict.
    CloseTask();
    StartRoutine(Quiz1ExplanationRoutine(correctness));
}

Routine GameManager::Quiz1ExplanationRoutine(bool correctness) {
    co_await Seconds{kAnswerSoundsAfterSeconds};
    ShowAnswerVerdict(quiz1CorrectFrame, quiz1Firework, quizGroup1Interactables, correctness);

    const Ref<AudioSource> general = correctness ? quizGeneralCorrect : quizGeneralIncorrect;
    if (const AudioSource* quelle = general.Get()) {
        Log::Info(Describe(*quelle), this);
    }
    PlayAudioOverVideo(general.Get());
    // Waits out the whole clip, because the next PlayAudioOverVideo stops whatever sound is
    // current.
    co_await Seconds{ClipLength(general)};

    const Ref<AudioSource> specific = correctness ? quiz1Correct : quiz1Incorrect;
    PlayAudioOverVideo(specific.Get());
    co_await Seconds{ClipLength(specific)};

    PlayAudioOverVideo(quiz1Explanation.Get());
    // Runs beside the panel's wait: with a 12 second explanation the panel goes after 5 seconds
    // and the stage advances after 12, if it is still the same stage.
    _skipRoutine = StartRoutine(WaitForAudioAndSkipVideo(quiz1Explanation));
    co_await Seconds{kPanelStaysSeconds};
    SetShown(quizGroup1.Get(), false);
}

// --- quiz 2 -----------------------------------------------------------------------

void GameManager::StartQuiz2Routine() {
    _currentRoutine.Stop();
    // An explanation shorter than the panel's stay advances the stage before quiz 1's own routine
    // has hidden its panel.
    SetShown(quizGroup1.Get(), false);
    _currentRoutine = StartRoutine(Quiz2Routine());
}

Routine GameManager::Quiz2Routine() {
    co_await WaitForTaskTime();
    SetShown(quizGroup2.Get(), true);
    OpenTask();
}

void GameManager::OnQuiz2AnswerButtonPressed(bool correctness) {
    CloseTask();
    StartRoutine(Quiz2ExplanationRoutine(correctness));
}

Routine GameManager::Quiz2ExplanationRoutine(bool correctness) {
    co_await Seconds{kAnswerSoundsAfterSeconds};
    ShowAnswerVerdict(quiz2CorrectFrame, quiz2Firework, quizGroup2Interactables, correctness);

    const Ref<AudioSource> general = correctness ? quizGeneralCorrect : quizGeneralIncorrect;
    PlayAudioOverVideo(general.Get());
    co_await Seconds{ClipLength(general)};

    PlayAudioOverVideo(quiz2Explanation.Get());
    // No skip wait is started here, unlike in quiz 1; the routine just ends once the panel is
    // hidden.
    co_await Seconds{kPanelStaysSeconds};
    SetShown(quizGroup2.Get(), false);
}

}  // namespace obl
