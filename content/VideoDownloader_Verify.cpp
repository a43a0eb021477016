// VideoDownloader: size and SHA-256 check of a transferred file, the digest
// worker, and moving an accepted file into place.
//
// The digest of a video of several GiB takes long, so it runs on a detached
// "VideoHash" thread in 1 MiB reads while the main thread polls a HashLauf
// once per frame. A transfer starts the worker with its request and the
// worker follows the growing partial file from byte 0, so hashing hides
// behind the network; the verdict still rests on every byte of the file as
// the worker reads it from disk, up to the end it has once the transfer has
// closed it, and the size is tested before the digest. The worker owns its
// share of the HashLauf and nothing else of ours: a component destroyed
// mid-digest gives it up, and it ends at its next read.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/AsciiCase.h"
#include "base/OwnedFd.h"
#include "content/DetachedWorker.h"
#include "content/FileFlush.h"
#include "content/VideoDownloader.h"
#include "engine/Describe.h"
#include "engine/Engine.h"
#include "engine/Format.h"
#include "engine/FrameAlarm.h"
#include "engine/Log.h"
#include "protocol/Sha256.h"

namespace obl {

namespace fs = std::filesystem;

namespace {

/// Length of the file at `pfad` as the file system reports it (stat, so a
/// special file such as a pipe reads as 0 instead of failing).
std::int64_t FileLength(const std::string& pfad, std::error_code& fehler) {
    struct stat st {};
    if (::stat(pfad.c_str(), &st) != 0) {
        fehler.assign(errno, std::generic_category());
        return 0;
    }
    fehler.clear();
    return static_cast<std::int64_t>(st.st_size);
}

/// The failure in the words of the device's log.
std::string DescribeDigestError(const DigestError& e, const std::string& pfad) {
    using Step = DigestError::Step;
    switch (e.step) {
        case Step::Context:
            return "SHA-256: kein Speicher für den Kontext";
        case Step::Init:
            return "SHA-256 nicht verfügbar";
        case Step::Update:
            return "SHA-256: Fortschreiben fehlgeschlagen";
        case Step::Final:
            return "SHA-256: Abschluss fehlgeschlagen";
        case Step::Open:
            return "'" + pfad + "' nicht lesbar: " + e.code.message();
        case Step::Read:
            return "Lesefehler: " + e.code.message();
        case Step::Close:
            return "Schließen fehlgeschlagen: " + e.code.message();
        case Step::Stopped:
            return "abgebrochen";
    }
    return e.code.message();
}

using Inflow = VideoDownloader::Inflow;

// How long a worker that has caught up with a transfer sleeps at most
// before it looks again: the writer wakes it, so this only bounds the cost
// of a wake-up that never comes (a writer of our own that forgot to).
constexpr auto kDataWaitLimit = std::chrono::milliseconds(50);

Inflow InflowOf(const VideoDownloader::HashLauf& lauf) { return lauf.CurrentInflow.load(std::memory_order_acquire); }

/// The digest of the whole file from byte 0; counts each chunk in `lauf`.
/// While a transfer still writes, the end of the file means "wait for more";
/// once it has ended, the end of the file is the end of the digest. Bytes go
/// into the digest as they are read, so that a file that is still growing is
/// hashed up to its last byte when that byte lands; every chunk counted but
/// the last is a full HashHaeppchenBytes, as the progress shown counts chunks.
Result<std::string, DigestError> DigestOf(const std::string& pfad, VideoDownloader::HashLauf& lauf) {
    // The transfer's request creates the file when it starts, and its first
    // piece wakes the worker.
    for (;;) {
        const std::uint64_t weckstand = lauf.WakeCount();
        if (InflowOf(lauf) != Inflow::Running || fs::exists(pfad)) {
            break;
        }
        lauf.WaitForWake(weckstand, kDataWaitLimit);
    }
    auto datei = OwnedFd::Open(pfad, O_RDONLY);
    if (!datei) {
        return Unexpected(DigestError{DigestError::Step::Open, datei.error()});
    }
    std::vector<unsigned char> puffer(VideoDownloader::HashHaeppchenBytes);
    Sha256 sha;
    // Bytes of the file in the digest, and of them in the current chunk.
    std::int64_t gelesen = 0;
    std::size_t imHaeppchen = 0;
    const auto wievielHoechstens = [&]() -> std::size_t {
        const std::size_t bisHaeppchenEnde = puffer.size() - imHaeppchen;
        if (lauf.ExpectedBytes < 0) {
            return bisHaeppchenEnde;
        }
        return static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(bisHaeppchenEnde), lauf.ExpectedBytes - gelesen));
    };
    const auto haeppchenFertig = [&] {
        imHaeppchen = 0;
        // The worker is the only writer; release pairs with the poll's acquire.
        lauf.HaeppchenFertig.store(lauf.HaeppchenFertig.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    };
    for (;;) {
        // Taken before the file is looked at: a piece written after it wakes
        // the wait below at once.
        const std::uint64_t weckstand = lauf.WakeCount();
        // Looked at before the read: once the transfer has ended, every byte
        // was on disk before this read started, so its end is the file's end.
        const Inflow zustrom = InflowOf(lauf);
        if (zustrom == Inflow::Abandoned) {
            return Unexpected(DigestError{DigestError::Step::Stopped, {}});
        }
        if (!sha.Ok()) {
            return sha.Finish();
        }
        // Every byte the transfer may write is in: no need to wait for it to
        // say so, and the verdict can follow in the frame that sees it end.
        if (lauf.ExpectedBytes >= 0 && gelesen >= lauf.ExpectedBytes) {
            break;
        }
        const auto stueck = ReadSome(datei->get(), puffer.data(), wievielHoechstens());
        if (!stueck) {
            return Unexpected(DigestError{DigestError::Step::Read, stueck.error()});
        }
        const std::size_t n = *stueck;
        if (n > 0) {
            if (zustrom == Inflow::Running) {
                // The bytes just read are on their way to the storage from
                // now on, so the flush before the file is put in place finds
                // little left to write. Only a hint: its failure changes nothing.
                (void)::sync_file_range(datei->get(), gelesen, static_cast<off_t>(n), SYNC_FILE_RANGE_WRITE);
            }
            sha.Update(puffer.data(), n);
            gelesen += static_cast<std::int64_t>(n);
            imHaeppchen += n;
            if (imHaeppchen == puffer.size()) {
                haeppchenFertig();
            }
        } else if (zustrom == Inflow::Ended) {
            break;
        } else {
            lauf.WaitForWake(weckstand, kDataWaitLimit);
        }
    }
    if (imHaeppchen > 0) {
        haeppchenFertig();
    }
    if (lauf.FlushWhenDone) {
        // Every byte the slot may have is in the file: its data goes to the
        // storage here, while the main thread still waits for the verdict.
        lauf.Flushed = true;
        FileFlush::Announce(pfad);
        if (::fdatasync(datei->get()) != 0) {
            lauf.FlushFehlertext = std::error_code(errno, std::generic_category()).message();
        }
    }
    auto digest = sha.Finish();
    // A failing close may be the first sign of a bad medium.
    if (auto geschlossen = datei->Close(); !geschlossen && digest) {
        return Unexpected(DigestError{DigestError::Step::Close, geschlossen.error()});
    }
    return digest;
}

}  // namespace

void VideoDownloader::HashLauf::Wake() {
    {
        std::lock_guard lock(_wakeMutex);
        ++_wakeCount;
    }
    _woken.notify_one();
}

void VideoDownloader::HashLauf::SetInflow(Inflow zustrom) {
    CurrentInflow.store(zustrom, std::memory_order_release);
    Wake();
}

std::uint64_t VideoDownloader::HashLauf::WakeCount() {
    std::lock_guard lock(_wakeMutex);
    return _wakeCount;
}

void VideoDownloader::HashLauf::WaitForWake(std::uint64_t gesehen, std::chrono::milliseconds hoechstens) {
    std::unique_lock lock(_wakeMutex);
    _woken.wait_for(lock, hoechstens, [&] { return _wakeCount != gesehen; });
}

void VideoDownloader::BildeHash(const std::string& pfad, const std::shared_ptr<HashLauf>& lauf) {
    // Only the truly unexpected (no memory for the read buffer) throws here;
    // nothing may escape the worker thread.
    try {
        auto digest = DigestOf(pfad, *lauf);
        if (digest) {
            lauf->Berechnet = std::move(*digest);
        } else {
            lauf->Berechnet.clear();
            lauf->Fehlertext = DescribeDigestError(digest.error(), pfad);
        }
    } catch (...) {
        lauf->Berechnet.clear();
        lauf->Fehlertext = Describe(std::current_exception());
    }
    // Last of all, after the file and the buffer are gone: whoever sees it
    // also sees the texts.
    lauf->Fertig.store(true, std::memory_order_release);
    FrameAlarm::Ring();
}

Result<std::shared_ptr<VideoDownloader::HashLauf>> VideoDownloader::StartHashWorker(const std::string& pfad,
                                                                                    Inflow zustrom,
                                                                                    std::int64_t erwartet,
                                                                                    bool sichern) const {
    auto lauf = std::make_shared<HashLauf>();
    lauf->ExpectedBytes = erwartet;
    lauf->FlushWhenDone = sichern;
    lauf->SetInflow(zustrom);
    // The worker owns its share of the record and nothing else of ours; it
    // ends at the end of the file or at its next read once given up.
    auto arbeit = [pfad, lauf] { BildeHash(pfad, lauf); };
    OBL_TRY(StartDetachedWorker("VideoHash", std::move(arbeit), "Prüfsummen-Thread nicht benennbar: ", this));
    return lauf;
}

Routine VideoDownloader::PruefeHash(std::string pfad, std::string erwartet, std::string videoLabel,
                                    std::function<void(HashErgebnis)> onResult, std::shared_ptr<HashLauf> folger) {
    const Time& zeit = engine().time();
    std::error_code fehler;
    const std::int64_t gesamtgroesse = FileLength(pfad, fehler);
    if (fehler) {
        Log::Error("Größe für die Prüfsumme nicht lesbar: " + fehler.message(), this);
        onResult(HashErgebnis::Unklar);
        co_return;
    }

    std::shared_ptr<HashLauf> lauf = std::move(folger);
    if (!lauf) {
        auto gestartet = StartHashWorker(pfad, Inflow::Ended, -1);
        if (!gestartet) {
            Log::Error("Prüfsumme konnte nicht gebildet werden: " + gestartet.error(), this);
            onResult(HashErgebnis::Unklar);
            co_return;
        }
        lauf = std::move(*gestartet);
    }

    std::int32_t letzterStand = -1;
    double letzteBewegung = zeit.realtimeSinceStartup;
    for (;;) {
        if (lauf->Fertig.load(std::memory_order_acquire)) {
            if (!lauf->Fehlertext.empty()) {
                Log::Error("Prüfsumme konnte nicht gebildet werden: " + lauf->Fehlertext, this);
                onResult(HashErgebnis::Unklar);
            } else if (!lauf->Berechnet.empty()) {
                onResult(EqualsIgnoringAsciiCase(lauf->Berechnet, erwartet) ? HashErgebnis::Ok
                                                                            : HashErgebnis::Abweichung);
            } else {
                Log::Error("Prüfsumme blieb ohne Ergebnis — Datei bleibt liegen.", this);
                onResult(HashErgebnis::Unklar);
            }
            co_return;
        }
        const std::int32_t stand = lauf->HaeppchenFertig.load(std::memory_order_acquire);
        if (stand != letzterStand) {
            letzterStand = stand;
            letzteBewegung = zeit.realtimeSinceStartup;
            if (gesamtgroesse > 0) {
                const double anteil =
                    static_cast<double>(stand) * HashHaeppchenBytes / static_cast<double>(gesamtgroesse);
                const float progress = std::clamp(static_cast<float>(anteil), 0.0f, 1.0f);
                UpdateProgressBar(progress);
                UpdateStatusText("Prüfe " + videoLabel + "… " + Format(De(), "{0:F0}", progress * 100.0f) + " %");
            }
        } else if (zeit.realtimeSinceStartup - letzteBewegung > HashStillstandSekunden) {
            // The worker is left to run to its end; its result is never read.
            Log::Error(Format("Prüfsumme für '{0}' seit {1:F0} s ohne Fortschritt — aufgegeben. Datei bleibt liegen.",
                              pfad, HashStillstandSekunden),
                       this);
            onResult(HashErgebnis::Unklar);
            co_return;
        }
        co_await NextFrame{};
    }
}

Routine VideoDownloader::VerifiziereUndUebernehme(std::string tempPfad, std::string zielPfad,
                                                  std::int64_t erwarteteGroesse, std::string erwarteterHash,
                                                  std::string videoLabel, double startzeit, SlotResultCallback onResult,
                                                  std::shared_ptr<HashLauf> folger) {
    _phase = SyncPhase::Verifying;
    std::error_code fehler;
    const std::int64_t endgroesse = FileLength(tempPfad, fehler);
    if (fehler) {
        Log::Warning("Teildatei nicht lesbar: " + fehler.message(), this);
        _lastFailure = {FailureCause::Kind::Storage, fehler.message()};
        onResult(false, 0, DurationMsSince(startzeit));
        co_return;
    }
    if (endgroesse != erwarteteGroesse) {
        Log::Warning("Größe weicht ab (" + std::to_string(endgroesse) + " statt " + std::to_string(erwarteteGroesse) +
                         ") — Datei verworfen.",
                     this);
        _lastFailure = {FailureCause::Kind::Size,
                        std::to_string(endgroesse) + " statt " + std::to_string(erwarteteGroesse)};
        fs::remove(tempPfad, fehler);
        onResult(false, 0, DurationMsSince(startzeit));
        co_return;
    }

    // Whether the worker that followed the transfer has flushed the file.
    const std::shared_ptr<const HashLauf> gefolgt = folger;
    if (!erwarteterHash.empty()) {
        HashErgebnis ergebnis = HashErgebnis::Unklar;
        Routine pruefen = PruefeHash(
            tempPfad, erwarteterHash, videoLabel, [&ergebnis](HashErgebnis e) { ergebnis = e; }, std::move(folger));
        co_await std::move(pruefen);
        if (ergebnis == HashErgebnis::Unklar) {
            Log::Warning("Prüfsumme unvollständig — Datei bleibt für den nächsten Versuch liegen.", this);
            _lastFailure = {FailureCause::Kind::DigestUnsettled, {}};
            onResult(false, 0, DurationMsSince(startzeit));
            co_return;
        }
        if (ergebnis == HashErgebnis::Abweichung) {
            Log::Warning("Prüfsumme weicht ab — Datei verworfen.", this);
            _lastFailure = {FailureCause::Kind::Digest, {}};
            fs::remove(tempPfad, fehler);
            onResult(false, 0, DurationMsSince(startzeit));
            co_return;
        }
    }

    // The record that will name the file must never reach the disk before
    // the file's bytes: after a power cut it would vouch for whatever the
    // storage kept.
    std::optional<std::string> nichtGesichert;
    if (gefolgt && gefolgt->Flushed) {
        if (!gefolgt->FlushFehlertext.empty()) {
            nichtGesichert = gefolgt->FlushFehlertext;
        }
    } else {
        co_await FlushOnWorker(tempPfad, nichtGesichert);
    }
    if (nichtGesichert) {
        // The complete partial file stays; the next attempt verifies it again.
        Log::Error("Datei nicht auf den Speicher zu bringen: " + *nichtGesichert, this);
        _lastFailure = {FailureCause::Kind::Storage, *nichtGesichert};
        onResult(false, 0, DurationMsSince(startzeit));
        co_return;
    }
    // The attempt ends here; what follows waits for the slot before it.
    const std::int64_t dauerMs = DurationMsSince(startzeit);
    if (_beforePlacing) {
        Routine warten = _beforePlacing();
        co_await std::move(warten);
    }

    // Renamed over the old version in one step: deleting it first would leave
    // the slot without any file if the app died in between.
    fs::rename(tempPfad, zielPfad, fehler);
    if (fehler) {
        // The complete partial file stays; the next attempt verifies it again.
        Log::Error("Datei nicht an ihren Platz zu bringen: " + fehler.message(), this);
        _lastFailure = {FailureCause::Kind::Storage, fehler.message()};
        onResult(false, 0, dauerMs);
        co_return;
    }
    onResult(true, endgroesse, dauerMs);
}

Routine VideoDownloader::FlushOnWorker(std::string pfad, std::optional<std::string>& fehler) {
    auto gestartet = FileFlush::Start(pfad, this);
    if (!gestartet) {
        // Rare (no thread to be had), and the promise is worth a blocked frame.
        Log::Warning("Sichern ohne eigenen Thread: " + gestartet.error(), this);
        if (auto gesichert = FileFlush::Now(pfad); !gesichert) {
            fehler = gesichert.error().message();
        }
        co_return;
    }
    const std::shared_ptr<const FileFlush> flush = std::move(*gestartet);
    Until fertig{[flush] { return flush->Done(); }};
    co_await fertig;
    if (flush->Error()) {
        fehler = flush->Error().message();
    }
}

}  // namespace obl
