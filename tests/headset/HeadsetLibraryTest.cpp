// The headset library as a headset's platform glue uses it: loaded with
// dlopen, reached only through its C entry. The life cycle needs no runtime;
// the visit plays the school in the OpenXR test runtime against a content
// server that tests/headset/headset-e2e.sh starts, with this test as the
// visitor who turns the head through the runtime's remote driver.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "base/MathConstants.h"
#include "base/Version.h"
#include "engine/Math.h"
#include "headset/obl_headset.h"
#include "hosts/openxr/RemoteClient.h"
#include "tests/support/TempDir.h"

namespace obl {
namespace {

// The C entry as the glue resolves it.
struct HeadsetLibrary {
    void* handle = nullptr;
    decltype(&obl_headset_version) version = nullptr;
    decltype(&obl_headset_create) create = nullptr;
    decltype(&obl_headset_run) run = nullptr;
    decltype(&obl_headset_request_exit) requestExit = nullptr;
    decltype(&obl_headset_destroy) destroy = nullptr;

    HeadsetLibrary() {
        handle = dlopen(OBL_HEADSET_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            return;
        }
        version = reinterpret_cast<decltype(version)>(dlsym(handle, "obl_headset_version"));
        create = reinterpret_cast<decltype(create)>(dlsym(handle, "obl_headset_create"));
        run = reinterpret_cast<decltype(run)>(dlsym(handle, "obl_headset_run"));
        requestExit = reinterpret_cast<decltype(requestExit)>(dlsym(handle, "obl_headset_request_exit"));
        destroy = reinterpret_cast<decltype(destroy)>(dlsym(handle, "obl_headset_destroy"));
    }
    ~HeadsetLibrary() {
        if (handle) {
            dlclose(handle);
        }
    }
    HeadsetLibrary(const HeadsetLibrary&) = delete;
    HeadsetLibrary& operator=(const HeadsetLibrary&) = delete;

    bool Complete() const { return handle && version && create && run && requestExit && destroy; }
};

// The log lines the library hands the glue, for the visitor to wait on.
class LogLines {
public:
    static void Receive(void* user, int level, const char* line) {
        auto& self = *static_cast<LogLines*>(user);
        std::fprintf(stderr, "[%d] %s\n", level, line);
        const std::lock_guard<std::mutex> lock(self._mutex);
        self._lines.emplace_back(line);
        self._changed.notify_all();
    }

    /// Whether a line containing `text` came within `seconds`.
    bool WaitFor(const std::string& text, double seconds) {
        std::unique_lock<std::mutex> lock(_mutex);
        return _changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
            for (const std::string& line : _lines) {
                if (line.find(text) != std::string::npos) {
                    return true;
                }
            }
            return false;
        });
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<std::string> _lines;  // Guarded by _mutex.
};

// The config points into the strings, which must outlive it.
obl_headset_config ConfigFor(const std::string& dataDir, const std::string& baseUrl, LogLines* log) {
    obl_headset_config config{};
    config.size = sizeof config;
    config.data_dir = dataDir.c_str();
    config.base_url = baseUrl.c_str();
    config.log = log ? &LogLines::Receive : nullptr;
    config.log_user = log;
    return config;
}

class HeadsetLibraryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(lib.Complete()) << "cannot load " << OBL_HEADSET_LIBRARY << ": " << dlerror(); }

    HeadsetLibrary lib;
    test::TempDir dir;
};

TEST_F(HeadsetLibraryTest, ReportsTheProjectsVersion) { EXPECT_STREQ(lib.version(), Version()); }

TEST_F(HeadsetLibraryTest, RefusesAConfigWithoutDataFolderOrServerOrSize) {
    const std::string data = dir.path().string();
    obl_headset* headset = nullptr;
    EXPECT_EQ(lib.create(nullptr, &headset), OBL_HEADSET_BAD_ARGUMENT);
    const std::string url = "http://127.0.0.1:9";
    obl_headset_config config = ConfigFor(data, url, nullptr);
    EXPECT_EQ(lib.create(&config, nullptr), OBL_HEADSET_BAD_ARGUMENT);
    config.size = sizeof config - 1;
    EXPECT_EQ(lib.create(&config, &headset), OBL_HEADSET_BAD_ARGUMENT);
    const std::string empty;
    config = ConfigFor(empty, "http://127.0.0.1:9", nullptr);
    EXPECT_EQ(lib.create(&config, &headset), OBL_HEADSET_BAD_ARGUMENT);
    config = ConfigFor(data, empty, nullptr);
    EXPECT_EQ(lib.create(&config, &headset), OBL_HEADSET_BAD_ARGUMENT);
    EXPECT_EQ(headset, nullptr);
}

TEST_F(HeadsetLibraryTest, AHandleIsDestroyedOnceAndThenRefusedLikeOneNeverMade) {
    const std::string data = dir.path().string();
    const std::string url = "http://127.0.0.1:9";
    const obl_headset_config config = ConfigFor(data, url, nullptr);
    obl_headset* headset = nullptr;
    ASSERT_EQ(lib.create(&config, &headset), OBL_HEADSET_OK);
    ASSERT_NE(headset, nullptr);
    EXPECT_EQ(lib.requestExit(headset), OBL_HEADSET_OK);
    EXPECT_EQ(lib.destroy(headset), OBL_HEADSET_OK);
    EXPECT_EQ(lib.destroy(headset), OBL_HEADSET_UNKNOWN_HANDLE);
    EXPECT_EQ(lib.run(headset), OBL_HEADSET_UNKNOWN_HANDLE);
    EXPECT_EQ(lib.requestExit(headset), OBL_HEADSET_UNKNOWN_HANDLE);
    int notAHandle = 0;
    EXPECT_EQ(lib.destroy(reinterpret_cast<obl_headset*>(&notAHandle)), OBL_HEADSET_UNKNOWN_HANDLE);
    EXPECT_EQ(lib.destroy(nullptr), OBL_HEADSET_UNKNOWN_HANDLE);
}

TEST_F(HeadsetLibraryTest, WithoutARuntimeTheRunSaysSoAndTheHandleRunsOnlyOnce) {
    // No runtime anywhere the loader looks.
    const std::string none = (dir.path() / "none").string();
    setenv("XR_RUNTIME_JSON", (none + "/runtime.json").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", none.c_str(), 1);
    setenv("XDG_CONFIG_HOME", none.c_str(), 1);
    const std::string data = (dir.path() / "data").string();
    LogLines log;
    const std::string url = "http://127.0.0.1:9";
    const obl_headset_config config = ConfigFor(data, url, &log);
    obl_headset* headset = nullptr;
    ASSERT_EQ(lib.create(&config, &headset), OBL_HEADSET_OK);
    EXPECT_EQ(lib.run(headset), OBL_HEADSET_NO_RUNTIME);
    EXPECT_TRUE(log.WaitFor("OpenXR runtime", 0.0));
    EXPECT_EQ(lib.run(headset), OBL_HEADSET_WRONG_STATE);
    EXPECT_EQ(lib.destroy(headset), OBL_HEADSET_OK);
}

// The visitor: looks straight ahead until the selection has settled in
// front of them, then at the school's picture until it is chosen, and asks
// the app to end once the first school video plays.
void Visit(LogLines& log, const HeadsetLibrary& lib, obl_headset* headset, std::string& failure) {
    // The remote driver listens once the app has loaded the runtime.
    std::string why;
    const char* port = std::getenv("OBL_XR_REMOTE_PORT");
    std::unique_ptr<openxr::RemoteClient> remote;
    for (int attempt = 0; attempt < 200 && !remote; ++attempt) {
        auto connected = openxr::RemoteClient::Connect(static_cast<std::uint16_t>(std::atoi(port ? port : "4242")));
        if (connected) {
            remote = std::move(*connected);
        } else {
            why = connected.error();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    auto look = [&](float yaw, float pitch) {
        openxr::RemoteState state;
        state.headRotation = Quat::Euler(-pitch, yaw, 0.0f);
        if (!remote) {
            return;
        }
        if (const Result<void> sent = remote->Send(state); !sent && failure.empty()) {
            failure = sent.error();
        }
    };
    auto step = [&](const std::string& text, double seconds) {
        if (failure.empty() && !log.WaitFor(text, seconds)) {
            failure = "no log line \"" + text + "\" within " + std::to_string(seconds) + " s";
        }
        return failure.empty();
    };
    if (!remote) {
        failure = "no remote driver: " + why;
    }
    look(0.0f, 0.0f);
    if (step("es wird nicht gefragt", 60)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        // The school's picture, 27 cm left of and 6 cm below the middle of a
        // selection 2 m ahead.
        look(std::atan2(-0.27f, 2.0f) * kRad2Deg, std::atan2(-0.06f, 2.0f) * kRad2Deg);
    }
    step("„Schule“ gewählt per Verweilen", 10) && step("Schul-Erlebnis: Video 1 von 9", 30);
    lib.requestExit(headset);
}

TEST_F(HeadsetLibraryTest, PlaysTheSchoolInTheRuntimeAndEndsWhenAsked) {
    const char* baseUrl = std::getenv("OBL_HEADSET_E2E_URL");
    const char* dataDir = std::getenv("OBL_HEADSET_E2E_DATA");
    if (!baseUrl || !dataDir) {
        GTEST_SKIP() << "run by tests/headset/headset-e2e.sh (a server, synced videos, the test runtime)";
    }
    LogLines log;
    const std::string data = dataDir;
    const std::string url = baseUrl;
    obl_headset_config config = ConfigFor(data, url, &log);
    config.api_token = std::getenv("OBL_API_TOKEN");
    obl_headset* headset = nullptr;
    ASSERT_EQ(lib.create(&config, &headset), OBL_HEADSET_OK);
    std::string failure;
    std::thread visitor([&] { Visit(log, lib, headset, failure); });
    const int ran = lib.run(headset);
    visitor.join();
    EXPECT_EQ(failure, "");
    EXPECT_EQ(ran, OBL_HEADSET_OK);
    EXPECT_TRUE(log.WaitFor("Schul-Erlebnis: Video 1 von 9", 0.0));
    EXPECT_EQ(lib.destroy(headset), OBL_HEADSET_OK);
    EXPECT_EQ(lib.destroy(headset), OBL_HEADSET_UNKNOWN_HANDLE);
}

}  // namespace
}  // namespace obl
