#pragma once
// The stoves scene with a user doing its tasks: sticks carried along a path
// through the physics step (so the zones' trigger enter and exit run as under
// a hand), answers pressed on their buttons, and an ear on the task sounds
// that notes when each one starts and whether the video was muted then.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/interaction/HeadPlacementFixture.h"
#include "tests/stoves/StovesFixture.h"

namespace obl::test {

class TaskTest : public StovesTest {
protected:
    /// A task sound that began, `startedAt` seconds after the ear was last reset.
    struct Cue {
        std::string soundName;
        double startedAt = 0.0;
        bool videoMuted = false;
    };

    /// Carries stick `index` in a straight line to `destination` (world) over
    /// `frames` frames, one physics step each, as a hand does.
    void Carry(int index, Vec3 destination, int frames = 24) {
        Transform& t = allSticks[static_cast<std::size_t>(index)]->transform();
        const Vec3 von = t.position();
        for (int i = 1; i <= frames; ++i) {
            t.SetPosition(von + (destination - von) * (static_cast<float>(i) / static_cast<float>(frames)));
            StepListening();
        }
    }
    Vec3 Basket() const { return basketCounter->transform().position(); }
    Vec3 Fire() const { return fireComponent->transform().position(); }
    /// Into the basket, each stick a little apart from the others.
    void IntoTheBasket(int index) {
        Carry(index, Basket() + Vec3{0.0f, 0.0f, 0.02f * static_cast<float>(index) - 0.05f});
    }
    /// Out of the basket, to its side.
    void OutOfTheBasket(int index) { Carry(index, Basket() + Vec3{0.0f, 0.0f, -0.6f}); }

    /// Presses answer `index` of quiz `quiz` as a hand or controller does.
    bool Press(int quiz, int index) {
        auto& answers = quiz == 1 ? quiz1Answers : quiz2Answers;
        return answers[static_cast<std::size_t>(index)]->Select();
    }

    /// One frame, with the ear listening.
    void StepListening() {
        Step(kExactFrame);
        Listen();
    }
    void ListenFor(double duration) {
        const double end = engine().time().time + duration;
        while (engine().time().time + 1e-9 < end) {
            StepListening();
        }
    }
    bool ListenUntil(const std::function<bool()>& condition, double limitSeconds = 600.0) {
        for (double t = 0; t < limitSeconds && !condition(); t += kExactFrame) {
            StepListening();
        }
        return condition();
    }
    /// Forgets what was heard; times count from now.
    void ResetEar() {
        _heard.clear();
        _playing.clear();
        _origin = engine().time().time;
        for (AudioSource* soundName : Sounds()) {
            if (soundName->isPlaying()) {
                _playing.insert(soundName);
            }
        }
    }
    const std::vector<Cue>& Heard() const { return _heard; }
    std::vector<std::string> HeardSounds() const {
        std::vector<std::string> names;
        for (const Cue& e : _heard) {
            names.push_back(e.soundName);
        }
        return names;
    }
    double Now() { return engine().time().time - _origin; }

    /// Brings the sequence to stage `station` the quickest way a visitor
    /// could: each task left open, its video jumped to the still frame, the
    /// grace period run out.
    void ListenToStage(int station) {
        while (CurrentStage() < station) {
            const int next = CurrentStage() + 1;
            ASSERT_TRUE(RunToTask());
            SkipToBeforeTheEnd(0.5);
            ASSERT_TRUE(RunToStage(next));
        }
    }

    std::vector<AudioSource*> Sounds() const {
        return {reminderAudioBasket, reminderAudioFire, superAudio,       quizGeneralCorrect, quizGeneralIncorrect,
                quiz1Correct,        quiz1Incorrect,    quiz1Explanation, quiz2Explanation};
    }

private:
    void Listen() {
        for (AudioSource* soundName : Sounds()) {
            const bool plays = soundName->isPlaying();
            if (plays && !_playing.contains(soundName)) {
                _heard.push_back({soundName->gameObject().Name(), Now(), VideoVolume() == 0.0f});
            }
            if (plays) {
                _playing.insert(soundName);
            } else {
                _playing.erase(soundName);
            }
        }
    }

    std::vector<Cue> _heard;
    std::set<AudioSource*> _playing;
    double _origin = 0.0;
};

}  // namespace obl::test
