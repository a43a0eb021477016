// The C entry of obl_headset.h over HeadsetApp. Handles are checked against
// the set of live ones, so a destroyed or made-up handle is refused instead
// of being used.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "base/Version.h"
#include "engine/Log.h"
#include "headset/CallbackAudioSink.h"
#include "headset/CallbackBridge.h"
#include "headset/CallbackLogSink.h"
#include "headset/HeadsetApp.h"
#include "headset/obl_headset.h"

// Members are destroyed in reverse order, so the app goes first while the bridge and the log sink
// still exist, and logScope goes before the logSink it was built on. Keep that order when adding
// fields.
struct obl_headset {
    enum class State { Created, Running, Ran };

    std::optional<obl::headset::CallbackLogSink> logSink;
    std::optional<obl::ScopedLogSink> logScope;
    std::optional<obl::headset::CallbackBridge> bridge;
    std::unique_ptr<obl::headset::HeadsetApp> app;
    // Written by the run's thread, read by request_exit from any thread.
    std::atomic<State> state{State::Created};
};

namespace {

std::mutex liveMutex;
// Guarded by liveMutex.
std::set<const obl_headset*>& Live() {
    static std::set<const obl_headset*> live;
    return live;
}

// The pointer is only compared, not followed. The lock is gone once this returns, so acting on the
// answer relies on run and destroy sharing one thread.
bool IsLive(const obl_headset* headset) {
    const std::lock_guard<std::mutex> lock(liveMutex);
    return Live().count(headset) != 0;
}

std::optional<std::string> Text(const char* text) { return text ? std::optional<std::string>(text) : std::nullopt; }

// The size is checked before any later field is read: a smaller struct is refused, a larger one
// passes and its extra fields are ignored. An empty data_dir or base_url counts as missing.
bool Valid(const obl_headset_config* config) {
    return config && config->size >= sizeof(obl_headset_config) && config->data_dir && *config->data_dir &&
           config->base_url && *config->base_url;
}

// Needs a config that passed Valid, since data_dir and base_url are used without a null check. A
// null token becomes an empty string, while a null ca_file or sounds_dir stays absent.
obl::headset::HeadsetSettings Settings(const obl_headset_config& config) {
    return {config.data_dir,
            {config.base_url, config.api_token ? config.api_token : "", Text(config.ca_file), std::nullopt},
            Text(config.sounds_dir)};
}

}  // namespace

extern "C" {

const char* obl_headset_version(void) { return obl::Version(); }

int obl_headset_create(const obl_headset_config* config, obl_headset** out) {
    if (!out || !Valid(config)) {
        return OBL_HEADSET_BAD_ARGUMENT;
    }
    auto headset = std::make_unique<obl_headset>();
    if (config->log) {
        headset->logSink.emplace(config->log, config->log_user);
        headset->logScope.emplace(*headset->logSink);
    }
    if (config->android) {
        // CallbackBridge keeps its own copy of the table, so the caller's struct may go after this
        // call; what its `user` points to must last.
        headset->bridge.emplace(*config->android);
    }
    std::unique_ptr<obl::AudioSink> sound;
    if (config->sound) {
        sound = std::make_unique<obl::headset::CallbackAudioSink>(config->sound, config->sound_user);
    }
    headset->app = std::make_unique<obl::headset::HeadsetApp>(Settings(*config), std::move(sound));
    {
        const std::lock_guard<std::mutex> lock(liveMutex);
        // Inserted while the unique_ptr still owns the handle, so a throwing insert frees it and
        // leaves *out unwritten.
        Live().insert(headset.get());
    }
    *out = headset.release();
    return OBL_HEADSET_OK;
}

int obl_headset_run(obl_headset* headset) {
    if (!IsLive(headset)) {
        return OBL_HEADSET_UNKNOWN_HANDLE;
    }
    obl_headset::State expected = obl_headset::State::Created;
    // One atomic step from Created to Running: a second run finds Running or Ran and is refused,
    // even if the first one ended without a runtime.
    if (!headset->state.compare_exchange_strong(expected, obl_headset::State::Running)) {
        return OBL_HEADSET_WRONG_STATE;
    }
    obl::headset::HeadsetApp::Outcome outcome = obl::headset::HeadsetApp::Outcome::Ended;
    {
        // The inner block ends the bridge's scope before Ran is stored, the state from which
        // destroy is accepted again.
        std::optional<obl::android::ScopedBridge> bridge;
        if (headset->bridge) {
            bridge.emplace(*headset->bridge);
        }
        outcome = headset->app->Run();
    }
    headset->state.store(obl_headset::State::Ran);
    switch (outcome) {
        case obl::headset::HeadsetApp::Outcome::NoRuntime:
            return OBL_HEADSET_NO_RUNTIME;
        case obl::headset::HeadsetApp::Outcome::RuntimeLost:
            return OBL_HEADSET_RUNTIME_LOST;
        case obl::headset::HeadsetApp::Outcome::Ended:
            break;
    }
    return OBL_HEADSET_OK;
}

int obl_headset_request_exit(obl_headset* headset) {
    // Under the lock, so that a destroy on the run's thread cannot free the
    // handle between the check and the request.
    const std::lock_guard<std::mutex> lock(liveMutex);
    if (Live().count(headset) == 0) {
        return OBL_HEADSET_UNKNOWN_HANDLE;
    }
    // This only sets an atomic flag, so the lock is held briefly. The flag is not reset, so a
    // request made before the run still counts.
    headset->app->RequestExit();
    return OBL_HEADSET_OK;
}

int obl_headset_destroy(obl_headset* headset) {
    {
        const std::lock_guard<std::mutex> lock(liveMutex);
        if (Live().count(headset) == 0) {
            return OBL_HEADSET_UNKNOWN_HANDLE;
        }
        if (headset->state.load() == obl_headset::State::Running) {
            return OBL_HEADSET_WRONG_STATE;
        }
        // Once erased, the handle is refused by request_exit, so the delete can run its
        // destructors without holding the lock.
        Live().erase(headset);
    }
    delete headset;  // NOLINT(cppcoreguidelines-owning-memory): the C caller owns the handle until here.
    return OBL_HEADSET_OK;
}

}  // extern "C"
