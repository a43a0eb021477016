#include "engine/AudioBus.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <exception>
#include <span>
#include <string>
#include <vector>

#include "engine/AudioLimiter.h"
#include "engine/AudioListener.h"
#include "engine/AudioSource.h"
#include "engine/AudioStream.h"
#include "engine/Component.h"
#include "engine/Describe.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"

namespace obl {

namespace {

struct FilterEntry {
    Component* filter = nullptr;
    // Taken on the main thread when the filter is enabled: the audio thread
    // never looks at an object's components.
    const SceneObject* object = nullptr;
    bool onListener = false;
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
    /// The sound of one filtered object's sources; grows to the block size once.
    std::vector<float> scratch;
    AudioLimiter limiter;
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
        const SceneObject& object = filter.gameObject();
        bus.filters.push_back({&filter, &object, object.GetComponent<AudioListener>() != nullptr, false});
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
void AudioBus::AttachMixer() {
    BusState& bus = Bus();
    std::lock_guard lock(bus.mutex);
    bus.limiter.Reset();
    bus.mixers.fetch_add(1);
}
void AudioBus::DetachMixer() { Bus().mixers.fetch_sub(1); }

namespace {

bool FilteredObject(const BusState& bus, const SceneObject* object) {
    return std::any_of(bus.filters.begin(), bus.filters.end(),
                       [&](const FilterEntry& e) { return !e.onListener && e.object == object; });
}

// One source's sound into `into`, apart first, so that what is not a number stays out.
void MixSource(BusState& bus, AudioSource& source, std::span<float> into, int channels, int sampleRate) {
    const std::span<float> share(bus.share.data(), into.size());
    std::fill(share.begin(), share.end(), 0.0f);
    source.MixInto(share, channels, sampleRate);
    AddFinite(into, share);
}

// The sources of one object mixed apart, through that object's filters in
// the order they were enabled, then into the block.
void MixFilteredObject(BusState& bus, const SceneObject* object, std::span<float> block, int channels, int sampleRate) {
    const std::span<float> own(bus.scratch.data(), block.size());
    std::fill(own.begin(), own.end(), 0.0f);
    bool sounds = false;
    for (AudioSource* source : bus.sources) {
        if (&source->gameObject() == object) {
            MixSource(bus, *source, own, channels, sampleRate);
            sounds = true;
        }
    }
    if (!sounds) {
        return;
    }
    for (FilterEntry& entry : bus.filters) {
        if (!entry.failed && !entry.onListener && entry.object == object) {
            RunFilter(entry, own, channels);
        }
    }
    AddFinite(block, own);
}

}  // namespace

void AudioBus::Render(std::span<float> block, int channels, int sampleRate) {
    BusState& bus = Bus();
    std::lock_guard lock(bus.mutex);
    std::fill(block.begin(), block.end(), 0.0f);
    bus.share.resize(std::max(bus.share.size(), block.size()));
    bus.scratch.resize(std::max(bus.scratch.size(), block.size()));
    for (AudioSource* source : bus.sources) {
        if (!FilteredObject(bus, &source->gameObject())) {
            MixSource(bus, *source, block, channels, sampleRate);
        }
    }
    for (std::size_t i = 0; i < bus.filters.size(); ++i) {
        const FilterEntry& entry = bus.filters[i];
        const auto sameObjectBefore = [&](const FilterEntry& e) { return !e.onListener && e.object == entry.object; };
        if (!entry.onListener &&
            std::none_of(bus.filters.begin(), bus.filters.begin() + static_cast<std::ptrdiff_t>(i), sameObjectBefore)) {
            MixFilteredObject(bus, entry.object, block, channels, sampleRate);
        }
    }
    const std::span<float> share(bus.share.data(), block.size());
    for (AudioStream* stream : bus.streams) {
        std::fill(share.begin(), share.end(), 0.0f);
        stream->MixInto(share, channels, sampleRate, 1.0f);
        AddFinite(block, share);
    }
    for (FilterEntry& entry : bus.filters) {
        if (!entry.failed && entry.onListener) {
            RunFilter(entry, block, channels);
        }
    }
    // The limiter also turns what a listener's filter left that is not a number into silence.
    bus.limiter.Process(block, channels, sampleRate);
}

}  // namespace obl
