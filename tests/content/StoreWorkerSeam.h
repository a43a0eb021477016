#pragma once
// The content tests' hold on the store's workers (see engine/TestSeam.h): a
// SaveGate stops every "Merkdatei" save just before it writes, a FlushGate
// every "Sichern" flush of a video before it flushes, until the test lets
// it pass, so a test can see what the sync run does while its records or
// files are not on disk yet. The saves and flushes themselves are the real
// ones, on the real files.

#include <condition_variable>
#include <mutex>
#include <string>

#include "content/FileFlush.h"
#include "content/ManifestSaver.h"
#include "engine/TestSeam.h"

namespace obl {

template <>
struct TestSeam<ManifestSaver> {
    static void SetHook(ManifestSaver::BeforeSave hook) {
        ManifestSaver::s_beforeSave.store(hook, std::memory_order_release);
    }
};

template <>
struct TestSeam<FileFlush> {
    static void SetHook(FileFlush::BeforeFlush hook) {
        FileFlush::s_beforeFlush.store(hook, std::memory_order_release);
    }
};

namespace test {

/// While one lives, each piece of work of `Worker` waits until the test
/// lets it pass. Destroying it lets every one pass, so that no worker is
/// left waiting.
template <class Worker>
class WorkerGate {
public:
    WorkerGate() {
        Open(0);
        TestSeam<Worker>::SetHook(&Arrive);
    }
    ~WorkerGate() {
        Open(-1);
        TestSeam<Worker>::SetHook(nullptr);
    }
    WorkerGate(const WorkerGate&) = delete;
    WorkerGate& operator=(const WorkerGate&) = delete;

    /// Lets `n` more pass.
    void Let(int n) {
        std::lock_guard lock(State().mutex);
        State().allowed += n;
        State().changed.notify_all();
    }
    /// Pieces of work that have reached the gate so far, passed or waiting.
    int Arrived() const {
        std::lock_guard lock(State().mutex);
        return State().arrived;
    }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        // Guarded by mutex; negative: everything passes.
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

using SaveGate = WorkerGate<ManifestSaver>;
using FlushGate = WorkerGate<FileFlush>;

}  // namespace test
}  // namespace obl
