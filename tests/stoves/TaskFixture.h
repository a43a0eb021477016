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
    /// A task sound that began, `sekunden` after the ear was last reset.
    struct Einsatz {
        std::string ton;
        double sekunden = 0.0;
        bool videoStumm = false;
    };

    /// Carries stick `index` in a straight line to `ziel` (world) over
    /// `frames` frames, one physics step each, as a hand does.
    void Trage(int index, Vec3 ziel, int frames = 24) {
        Transform& t = stoecke[static_cast<std::size_t>(index)]->transform();
        const Vec3 von = t.position();
        for (int i = 1; i <= frames; ++i) {
            t.SetPosition(von + (ziel - von) * (static_cast<float>(i) / static_cast<float>(frames)));
            Schritt();
        }
    }
    Vec3 Korb() const { return korb->transform().position(); }
    Vec3 Feuer() const { return feuer->transform().position(); }
    /// Into the basket, each stick a little apart from the others.
    void InDenKorb(int index) { Trage(index, Korb() + Vec3{0.0f, 0.0f, 0.02f * static_cast<float>(index) - 0.05f}); }
    /// Out of the basket, to its side.
    void AusDemKorb(int index) { Trage(index, Korb() + Vec3{0.0f, 0.0f, -0.6f}); }

    /// Presses answer `index` of quiz `quiz` as a hand or controller does.
    bool Druecke(int quiz, int index) {
        auto& antworten = quiz == 1 ? quiz1Antworten : quiz2Antworten;
        return antworten[static_cast<std::size_t>(index)]->Select();
    }

    /// One frame, with the ear listening.
    void Schritt() {
        Step(kFrame);
        Hoere();
    }
    void Hoeren(double sekunden) {
        const double ende = engine().time().time + sekunden;
        while (engine().time().time + 1e-9 < ende) {
            Schritt();
        }
    }
    bool HoereBis(const std::function<bool()>& bedingung, double hoechstens = 600.0) {
        for (double t = 0; t < hoechstens && !bedingung(); t += kFrame) {
            Schritt();
        }
        return bedingung();
    }
    /// Forgets what was heard; times count from now.
    void OhrZuruecksetzen() {
        _gehoert.clear();
        _spielend.clear();
        _nullpunkt = engine().time().time;
        for (AudioSource* ton : Toene()) {
            if (ton->isPlaying()) {
                _spielend.insert(ton);
            }
        }
    }
    const std::vector<Einsatz>& Gehoert() const { return _gehoert; }
    std::vector<std::string> GehoerteToene() const {
        std::vector<std::string> namen;
        for (const Einsatz& e : _gehoert) {
            namen.push_back(e.ton);
        }
        return namen;
    }
    double Jetzt() { return engine().time().time - _nullpunkt; }

    /// Brings the sequence to stage `station` the quickest way a visitor
    /// could: each task left open, its video jumped to the still frame, the
    /// grace period run out.
    void BisStation(int station) {
        while (Station() < station) {
            const int naechste = Station() + 1;
            ASSERT_TRUE(LaufeBisAufgabe());
            SpringeVorsEnde(0.5);
            ASSERT_TRUE(LaufeBisStation(naechste));
        }
    }

    std::vector<AudioSource*> Toene() const {
        return {reminderAudioBasket, reminderAudioFire, superAudio,       quizGeneralCorrect, quizGeneralIncorrect,
                quiz1Correct,        quiz1Incorrect,    quiz1Explanation, quiz2Explanation};
    }

private:
    void Hoere() {
        for (AudioSource* ton : Toene()) {
            const bool spielt = ton->isPlaying();
            if (spielt && !_spielend.contains(ton)) {
                _gehoert.push_back({ton->gameObject().Name(), Jetzt(), Videoton() == 0.0f});
            }
            if (spielt) {
                _spielend.insert(ton);
            } else {
                _spielend.erase(ton);
            }
        }
    }

    std::vector<Einsatz> _gehoert;
    std::set<AudioSource*> _spielend;
    double _nullpunkt = 0.0;
};

}  // namespace obl::test
