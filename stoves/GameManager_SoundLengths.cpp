/*
 * Works out when the last sound a stage's task can start would end, in seconds of video time, and
 * logs a warning if the video is shorter. The sum takes the task time, fixed delays and clip
 * lengths, with the longer clip wherever the answer decides which one plays. Nothing in the
 * running sequence is changed.
 */
#include <algorithm>
#include <initializer_list>

#include "engine/Format.h"
#include "engine/Log.h"
#include "stoves/GameManager.h"

namespace obl {

namespace {

double ClipLength(const Ref<AudioSource>& ton) {
    const AudioSource* quelle = ton.Get();
    return quelle && quelle->clip ? static_cast<double>(quelle->clip->length()) : 0.0;
}

double Longest(std::initializer_list<double> laengen) { return std::max(laengen); }

}  // namespace

// Time the user takes to act is not counted. An index without a timing or a case of its own gives
// 0, which never leads to a warning.
double GameManager::SoundsEndOfStage(int index, double videoLaenge) const {
    if (index < 0 || static_cast<std::size_t>(index) >= routinesTimings.size()) {
        return 0.0;
    }
    const double aufgabe = routinesTimings[static_cast<std::size_t>(index)];
    const double allgemein = Longest({ClipLength(quizGeneralCorrect), ClipLength(quizGeneralIncorrect)});
    switch (index) {
        case 0: {
            // The praise may come at once; the reminder comes late, and not
            // at all from a video that stops before its time.
            const double erinnerung = aufgabe + kBasketReminderAfterSeconds;
            const double mitErinnerung = erinnerung < videoLaenge ? erinnerung + ClipLength(reminderAudioBasket) : 0.0;
            return Longest({aufgabe + ClipLength(superAudio), mitErinnerung});
        }
        // With the task at 40 s, a 6 s reminder and 4 s of praise, the result is 50 s.
        case 1:
            // The reminder comes at once, the praise at the earliest after it.
            return aufgabe + ClipLength(reminderAudioFire) + ClipLength(superAudio);
        case 2:
            return aufgabe + kAnswerSoundsAfterSeconds + allgemein +
                   Longest({ClipLength(quiz1Correct), ClipLength(quiz1Incorrect)}) + ClipLength(quiz1Explanation);
        case 3:
            return aufgabe + kAnswerSoundsAfterSeconds + allgemein + ClipLength(quiz2Explanation);
        default:
            return 0.0;
    }
}

void GameManager::WarnIfStageTooShort() const {
    const VideoPlayer* vp = currentVideoPlayer.Get();
    // A length of 0 or less leaves nothing to compare with, so the check is skipped.
    if (!vp || vp->length() <= 0.0) {
        return;
    }
    const double ende = SoundsEndOfStage(_stageIndex, vp->length());
    if (vp->length() >= ende) {
        return;
    }
    Log::Warning(Format("Stage {0}: its video lasts {1:F1} s, but the sounds its task can start run until {2:F1} s "
                        "and would be cut off",
                        _stageIndex, vp->length(), ende),
                 this);
}

}  // namespace obl
