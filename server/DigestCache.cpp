/*
 * Answers digest requests from the cheapest source that has the version: memory, then the shared
 * table, then reading the file. Sha256 is the entry point and lets one caller per version do the
 * work while others wait on its future. `_mutex` guards both maps but is not held during database
 * calls or hashing, so a large file does not hold up requests for other files. Failures yield no
 * digest and are not remembered, so a later request tries again.
 */
#include "server/DigestCache.h"

#include "base/ScopeExit.h"
#include "server/AccessLog.h"
#include "server/FileHandle.h"
#include "server/SqlStore.h"

#include "protocol/Sha256File.h"

namespace obl::server {

namespace {

std::string Describe(const DigestError& e) {
    using Step = DigestError::Step;
    switch (e.step) {
        case Step::Context:
        case Step::Init:
            return "OpenSSL SHA-256 unavailable";
        case Step::Update:
            return "OpenSSL digest update failed";
        case Step::Final:
            return "OpenSSL digest final failed";
        case Step::Open:
            return "open failed: " + e.code.message();
        case Step::Read:
            return "read failed: " + e.code.message();
        case Step::Close:
            return "close failed: " + e.code.message();
        case Step::Stopped:
            return "cancelled";
    }
    return e.code.message();
}

}  // namespace

StoreResult<std::unique_ptr<DigestCache>> DigestCache::Open(SqlStore& db, AccessLog& log) {
    std::unique_ptr<DigestCache> cache(new DigestCache(db, log));
    OBL_TRY(cache->Load());
    return cache;
}

// Takes no lock, since Open has not handed the cache to anyone yet. A size or time that is not an
// integer fails the whole Open.
StoreResult<void> DigestCache::Load() {
    OBL_TRY(
        _db.Migrate("CREATE TABLE IF NOT EXISTS digests ("
                    " path TEXT PRIMARY KEY, size_bytes BIGINT NOT NULL,"
                    " mtime_ns BIGINT NOT NULL, sha256 TEXT NOT NULL)"));
    for (const auto& row : OBL_TRY(_db.Run("SELECT path, size_bytes, mtime_ns, sha256 FROM digests"))) {
        _known[row.at(0)] = {OBL_TRY(SqlStore::Integer(row.at(1))), OBL_TRY(SqlStore::Integer(row.at(2))), row.at(3)};
    }
    return {};
}

std::optional<std::string> DigestCache::Known(const Key& key) {
    std::lock_guard lock(_mutex);
    const auto it = _known.find(std::get<0>(key));
    // The key starts with the path and the stored tuple does not, so their indexes differ by one.
    // With size 10 and mtime 5 remembered, a request for size 10 and mtime 6 finds nothing.
    if (it == _known.end() || std::get<0>(it->second) != std::get<1>(key) ||
        std::get<1>(it->second) != std::get<2>(key)) {
        return std::nullopt;
    }
    return std::get<2>(it->second);
}

void DigestCache::Remember(const Key& key, const std::string& sha256) {
    std::lock_guard lock(_mutex);
    // One entry per path, like the table's primary key: a new version replaces the old one.
    _known[std::get<0>(key)] = {std::get<1>(key), std::get<2>(key), sha256};
}

std::optional<std::string> DigestCache::Sha256(const FileVersion& version) {
    const Key key{version.path.string(), version.sizeBytes, version.mtimeNs};
    if (auto known = Known(key)) {
        return known;
    }
    std::promise<std::optional<std::string>> promise;
    std::shared_future<std::optional<std::string>> pending;
    {
        std::lock_guard lock(_mutex);
        // The first caller inserts the entry and fills in its future under the same lock, so no
        // other thread sees an empty one. If A, B and C ask for one new version together, A
        // computes and B and C copy its future.
        auto [it, inserted] = _inFlight.try_emplace(key);
        if (inserted) {
            it->second = promise.get_future().share();
        } else {
            pending = it->second;
        }
    }
    // Only a waiter has a valid future here. It waits without the mutex, which the computing
    // thread needs to remember its result and to leave `_inFlight`.
    if (pending.valid()) {
        return pending.get();
    }
    // The next caller of this version starts afresh, however this one ends.
    const ScopeExit leave([this, &key] {
        std::lock_guard lock(_mutex);
        _inFlight.erase(key);
    });
    auto result = ComputeAndStore(version, key);
    // Comes before `leave` erases the entry. By then a successful digest is also in `_known`, so a
    // caller arriving after the erase finds it there. Waiters get a failure too, rather than each
    // trying again.
    promise.set_value(result);
    return result;
}

std::optional<std::string> DigestCache::ComputeAndStore(const FileVersion& version, const Key& key) {
    // Another thread may have finished this version between our first look
    // and taking the in-flight slot, or another replica may have hashed it.
    if (auto known = Known(key)) {
        return known;
    }
    if (auto stored = Stored(key)) {
        Remember(key, *stored);
        return stored;
    }
    auto result = Compute(version);
    if (!result) {
        return result;
    }
    // Memory first: if the write below fails, this process still has the digest and only
    // persistence is lost.
    Remember(key, *result);
    // Unavailable: the store logs the episode. The digest serves from
    // memory; a replica that meets this version hashes it for itself.
    if (auto stored = Store(key, *result); !stored && !stored.error().IsUnavailable()) {
        _log.Warning("digest not stored: " + stored.error().message);
    }
    return result;
}

std::optional<std::string> DigestCache::Stored(const Key& key) {
    // All three columns must match, because the row of a path may describe an older or newer
    // version than the one asked for.
    const auto rows = _db.Run("SELECT sha256 FROM digests WHERE path = $1 AND size_bytes = $2 AND mtime_ns = $3",
                              {std::get<0>(key), std::get<1>(key), std::get<2>(key)});
    if (!rows) {
        // Unavailable: hashed here instead; the store logs the episode.
        if (!rows.error().IsUnavailable()) {
            _log.Warning("digest lookup failed: " + rows.error().message);
        }
        return std::nullopt;
    }
    if (rows->empty()) {
        return std::nullopt;
    }
    return rows->front().at(0);
}

StoreResult<void> DigestCache::Store(const Key& key, const std::string& sha256) {
    // The upsert keeps one row per path, and two replicas that hashed the same version can both
    // write it without a key conflict.
    OBL_TRY(
        _db.Run("INSERT INTO digests (path, size_bytes, mtime_ns, sha256) VALUES ($1, $2, $3, $4)"
                " ON CONFLICT(path) DO UPDATE SET size_bytes = excluded.size_bytes,"
                " mtime_ns = excluded.mtime_ns, sha256 = excluded.sha256",
                {std::get<0>(key), std::get<1>(key), std::get<2>(key), sha256}));
    return {};
}

std::optional<std::string> DigestCache::Compute(const FileVersion& version) {
    auto file = FileHandle::Open(version.path);
    if (!file) {
        _log.Warning("cannot open " + version.path.string() + ": " + file.error());
        return std::nullopt;
    }
    // The file may have been replaced since the catalog listed it; hashing it now would file the
    // new content's digest under the old version.
    if (file->SizeBytes() != version.sizeBytes || file->MtimeNs() != version.mtimeNs) {
        return std::nullopt;
    }
    ++_hashesComputed;
    // The callback is asked as reading goes on, and returning false ends it, which is how Cancel
    // stops a long hash.
    auto digest = obl::Sha256File::OfDescriptor(file->Descriptor(), obl::Sha256File::ChunkBytes,
                                                [this](std::int64_t) { return !_cancelled.load(); });
    // A shutdown is no fault of the file, so it ends without the warning below.
    if (!digest && _cancelled) {
        return std::nullopt;
    }
    if (!digest) {
        _log.Warning("digest failed for " + version.path.string() + ": " + Describe(digest.error()));
        return std::nullopt;
    }
    // A file still being copied in changes under the reader; its digest
    // describes no version worth remembering.
    const auto after = file->StatNow();
    if (!after || after->first != version.sizeBytes || after->second != version.mtimeNs) {
        _log.Warning("file changed while hashing, skipped: " + version.path.string());
        return std::nullopt;
    }
    return std::move(*digest);
}

}  // namespace obl::server
