#pragma once
// Shared fixture of the content tests: an engine on a manual clock with a
// fresh persistent data folder, a captured log and one VideoDownloader on
// its own object, plus builders for what a scene gives the downloader (a
// main camera, a camera rig with its centre-eye anchor, audio sources).

#include <memory>
#include <string>

#include "content/VideoDownloader.h"
#include "engine/AudioClip.h"
#include "engine/AudioSource.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/LogCapture.h"
#include "engine/SceneObject.h"
#include "platform/meta/CameraRig.h"
#include "platform/xr/XRSettings.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TempDir.h"

namespace obl::test {

class ContentTest : public EngineTest {
protected:
    ContentTest() {
        engine().persistentDataPath = data.str();
        xr::XRSettings::Reset();
        Engine::AwakeBatch batch(engine());
        downloader = &engine().CreateObject("VideoDownloader").AddComponent<VideoDownloader>();
    }
    ~ContentTest() override { xr::XRSettings::Reset(); }

    /// A camera on an object tagged "MainCamera", at a world pose.
    Camera& AddMainCamera(Vec3 position = {0.0f, 1.6f, 0.0f}, Quat rotation = Quat::Identity()) {
        SceneObject& obj = engine().CreateObject("Main Camera");
        obj.tag = "MainCamera";
        obj.transform().SetPositionAndRotation(position, rotation);
        return obj.AddComponent<Camera>();
    }

    /// A camera rig whose centre-eye anchor stands at a world pose; the
    /// downloader's `cameraRig` points at it.
    Transform& AddCameraRig(Vec3 eyePosition, Quat eyeRotation = Quat::Identity()) {
        auto& rig = engine().CreateObject("CameraRig").AddComponent<meta::CameraRig>();
        Transform& eye = rig.CreateAnchors();
        eye.SetPositionAndRotation(eyePosition, eyeRotation);
        downloader->cameraRig = rig;
        return eye;
    }

    AudioSource& AddAudioSource(const std::string& name) {
        return engine().CreateObject(name).AddComponent<AudioSource>();
    }

    /// A silent mono clip of `seconds` at 44100 Hz.
    static std::shared_ptr<AudioClip> Clip(const std::string& name, float seconds = 0.5f) {
        return AudioClip::Create(name, static_cast<int>(seconds * 44100.0f), 1, 44100, false);
    }

    TempDir data;
    LogCapture log;
    VideoDownloader* downloader = nullptr;
};

}  // namespace obl::test
