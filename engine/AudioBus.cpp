#include "engine/AudioBus.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <span>
#include <string>
#include <vector>

#include "engine/AudioSource.h"
#include "engine/AudioStream.h"
#include "engine/Component.h"
#include "engine/Describe.h"
#include "engine/Log.h"

namespace obl {

namespace {

struct FilterEntry {
    Component* filter = nullptr;
    bool failed = false;
};

struct BusState {
    std::mutex mutex;
    /// One source's share of a block before it joins the mix; audio thread,
    /// under the lock. Grows once to the block size.
    std::vector<float> share;
    std::vector<AudioSource*> sources;
    std::vector<FilterEntry> filters;
    std::vector<AudioStream*> streams;
    std::atomic<int> mixers{0};
};

BusState& Bus() {
    static BusState state;
    return state;
}

// Sources and streams alike: each on its list once, changed under the lock.
template <class T>
void AddOnce(std::vector<T*> BusState::*list, T& item) {
    BusState& bus = Bus();
    std::lock_guard lock(bus.mutex);
    std::vector<T*>& entries = bus.*list;
    if (std::find(entries.begin(), entries.end(), &item) == entries.end()) {
        entries.push_back(&item);
    }
}

template <class T>
void Remove(std::vector<T*> BusState::*list, T& item) {
    BusState& bus = Bus();
    std::lock_guard lock(bus.mutex);
    std::erase(bus.*list, &item);
}

/// Adds `share` to `block`, each sample that is not a finite number as
/// silence: a broken clip or filter must not turn the whole mix into NaN.
void AddFinite(std::span<float> block, std::span<const float> share) {
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] += std::isfinite(share[i]) ? share[i] : 0.0f;
    }
}

void RunFilter(FilterEntry& entry, std::span<float> block, int channels) {
    try {
        entry.filter->OnAudioFilterRead(block, channels);
    } catch (...) {
        entry.failed = true;
        Log::Error("Exception in OnAudioFilterRead of '" + entry.filter->Name() +
                       "': " + Describe(std::current_exception()) + "; the filter is skipped until it is enabled again",
                   entry.filter);
    }
}

}  // namespace

std::mutex& AudioBus::Mutex() { return Bus().mutex; }

void AudioBus::AddSource(AudioSource& source) { AddOnce(&BusState::sources, source); }
void AudioBus::RemoveSource(AudioSource& source) { Remove(&BusState::sources, source); }

void AudioBus::AddFilter(Component& filter) {
    BusState& bus = Bus();
    std::lock_guard lock(bus.mutex);
    const auto same = [&](const FilterEntry& e) { return e.filter == &filter; };
    if (std::none_of(bus.filters.begin(), bus.filters.end(), same)) {
        bus.filters.push_back({&filter, false});
    }
}

void AudioBus::RemoveFilter(Component& filter) {
    BusState& bus = Bus();
    std::lock_guard lock(bus.mutex);
    std::erase_if(bus.filters, [&](const FilterEntry& e) { return e.filter == &filter; });
}

void AudioBus::AddStream(AudioStream& stream) { AddOnce(&BusState::streams, stream); }
void AudioBus::RemoveStream(AudioStream& stream) { Remove(&BusState::streams, stream); }

bool AudioBus::MixerAttached() { return Bus().mixers.load() > 0; }
void AudioBus::AttachMixer() { Bus().mixers.fetch_add(1); }
void AudioBus::DetachMixer() { Bus().mixers.fetch_sub(1); }

void AudioBus::Render(std::span<float> block, int channels, int sampleRate) {
    BusState& bus = Bus();
    std::lock_guard lock(bus.mutex);
    std::fill(block.begin(), block.end(), 0.0f);
    bus.share.resize(std::max(bus.share.size(), block.size()));
    const std::span<float> share(bus.share.data(), block.size());
    const auto mix = [&](const auto& into) {
        std::fill(share.begin(), share.end(), 0.0f);
        into(share);
        AddFinite(block, share);
    };
    for (AudioSource* source : bus.sources) {
        mix([&](std::span<float> b) { source->MixInto(b, channels, sampleRate); });
    }
    for (AudioStream* stream : bus.streams) {
        mix([&](std::span<float> b) { stream->MixInto(b, channels, sampleRate, 1.0f); });
    }
    for (FilterEntry& entry : bus.filters) {
        if (!entry.failed) {
            RunFilter(entry, block, channels);
        }
    }
    for (float& sample : block) {
        if (!std::isfinite(sample)) {
            sample = 0.0f;
        }
    }
}

}  // namespace obl
