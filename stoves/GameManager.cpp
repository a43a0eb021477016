#include "stoves/GameManager.h"

#include "content/VideoDownloader.h"

namespace obl {

// The sequence itself is still to come; until then the component holds its
// settings and does nothing.

std::string GameManager::VideosVerzeichnis() const { return VideoDownloader::VerzeichnisFuer(ErlebnisKennung); }

std::string GameManager::GetVideoClipPath(int index) const {
    (void)index;
    return {};
}

void GameManager::OnCurrentVideoFinished(VideoPlayer* source) { (void)source; }

void GameManager::AdvanceToNextStage() {}

Routine GameManager::MoveToNextRoutine() { co_return; }

void GameManager::Start() {}

void GameManager::Update() {}

void GameManager::OnDestroy() {}

Routine GameManager::StartAblauf() { co_return; }

Routine GameManager::Advance() { co_return; }

}  // namespace obl
