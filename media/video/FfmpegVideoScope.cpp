/*
 * Construction installs the FFmpeg backend with its default options; destruction sets an empty
 * factory in its place.
 */
#include "media/video/FfmpegVideoScope.h"

#include "engine/VideoPlayer.h"
#include "media/video/FfmpegVideoBackend.h"

namespace obl::media {

FfmpegVideoScope::FfmpegVideoScope() { FfmpegVideoBackend::InstallAsDefault(); }

FfmpegVideoScope::~FfmpegVideoScope() { VideoPlayer::SetDefaultBackendFactory({}); }

}  // namespace obl::media
