#pragma once
// The content tests' hold on the local manifest's save worker (see
// engine/TestSeam.h): a SaveGate stops every "Merkdatei" save just before it
// writes, until the test lets it pass, so a test can see what the sync run
// does while its records are not on disk yet. The saves themselves are the
// real ones, on the real file.

#include <condition_variable>
#include <mutex>
#include <string>

#include "content/ManifestSaver.h"
#include "engine/TestSeam.h"

namespace obl {

template <>
struct TestSeam<ManifestSaver> {
    static void SetBeforeSave(ManifestSaver::BeforeSave hook) {
        ManifestSaver::s_beforeSave.store(hook, std::memory_order_release);
    }
};

namespace test {

/// While one lives, each manifest save waits until the test lets it pass.
/// Destroying it lets every save pass, so that no worker is left waiting.
class SaveGate {
public:
    SaveGate() {
        Open(0);
        TestSeam<ManifestSaver>::SetBeforeSave(&Arrive);
    }
    ~SaveGate() {
        Open(-1);
        TestSeam<ManifestSaver>::SetBeforeSave(nullptr);
    }
    SaveGate(const SaveGate&) = delete;
    SaveGate& operator=(const SaveGate&) = delete;

    /// Lets `n` more saves pass.
    void Let(int n) {
        std::lock_guard lock(State().mutex);
        State().allowed += n;
        State().changed.notify_all();
    }
    /// Saves that have reached the gate so far, passed or waiting.
    int Arrived() const {
        std::lock_guard lock(State().mutex);
        return State().arrived;
    }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        // Guarded by mutex; negative: every save passes.
        int allowed = -1;
        // Guarded by mutex.
        int arrived = 0;
    };
    // Static: detached workers may reach the gate after the test that held
    // them has ended.
    static Shared& State() {
        static Shared& shared = *new Shared;
        return shared;
    }
    static void Open(int allowed) {
        std::lock_guard lock(State().mutex);
        State().allowed = allowed;
        State().arrived = 0;
        State().changed.notify_all();
    }
    static void Arrive(const std::string&) {
        std::unique_lock lock(State().mutex);
        ++State().arrived;
        State().changed.notify_all();
        State().changed.wait(lock, [] { return State().allowed != 0; });
        if (State().allowed > 0) {
            --State().allowed;
        }
    }
};

}  // namespace test
}  // namespace obl
