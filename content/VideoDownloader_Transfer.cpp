// VideoDownloader: one transfer attempt of one slot, resumed from its partial
// file, watched for silence, and handed to verification when complete.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "content/VideoDownloader.h"
#include "engine/Engine.h"
#include "engine/Format.h"
#include "engine/Log.h"
#include "net/HttpRequest.h"
#include "protocol/StoreNames.h"

namespace obl {

namespace fs = std::filesystem;

namespace {

/// The scheme of an absolute URL in lower case; none when `url` does not start
/// with one ("scheme:" with a letter first, RFC 3986).
std::optional<std::string> SchemeOf(std::string_view url) {
    const auto doppelpunkt = url.find(':');
    if (doppelpunkt == std::string_view::npos || doppelpunkt == 0) {
        return std::nullopt;
    }
    std::string schema;
    for (std::size_t i = 0; i < doppelpunkt; ++i) {
        const char c = url[i];
        const bool buchstabe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool sonst = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!buchstabe && !(i > 0 && sonst)) {
            return std::nullopt;
        }
        schema += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return schema;
}

/// Bytes a transfer writes between two wake-ups of the digest that follows
/// it, and in its last MiB: what is left to hash when the last byte lands is
/// at most the near distance, and a long file costs a wake-up per MiB.
constexpr std::uint64_t kWakeSpacing = 1024 * 1024;
constexpr std::uint64_t kWakeSpacingNearEnd = 128 * 1024;

/// Wakes the digest that follows a transfer as the body reaches the file.
/// Called on the HTTP worker only, so its count needs no lock.
class FollowerWaker {
public:
    FollowerWaker(std::shared_ptr<VideoDownloader::HashLauf> lauf, std::uint64_t erwartet)
        : _hashRun(std::move(lauf)), _expected(erwartet) {}
    void operator()(std::uint64_t gespeichert) {
        const std::uint64_t abstand = gespeichert + kWakeSpacing >= _expected ? kWakeSpacingNearEnd : kWakeSpacing;
        if (gespeichert >= _expected || gespeichert - _lastWake >= abstand) {
            _lastWake = gespeichert;
            _hashRun->Wake();
        }
    }

private:
    std::shared_ptr<VideoDownloader::HashLauf> _hashRun;
    std::uint64_t _expected;
    std::uint64_t _lastWake = 0;
};

/// Bytes in the partial file, 0 when there is none (or it cannot be read:
/// then the attempt starts afresh and truncates it).
std::int64_t PartialFileBytes(const std::string& tempPfad) {
    std::error_code ec;
    if (!fs::is_regular_file(tempPfad, ec)) {
        return 0;
    }
    const auto groesse = fs::file_size(tempPfad, ec);
    return ec ? 0 : static_cast<std::int64_t>(groesse);
}

/// Whether the storage of `tempPfad` has no room for the rest of the file:
/// then the write failed for lack of space, not for a limit or a permission.
bool NoRoomLeft(const std::string& tempPfad, std::int64_t erwarteteGroesse) {
    std::error_code ec;
    const fs::space_info platz = fs::space(fs::path(tempPfad).parent_path(), ec);
    const std::int64_t rest = erwarteteGroesse - PartialFileBytes(tempPfad);
    return !ec && rest > 0 && platz.available < static_cast<std::uintmax_t>(rest);
}

/// Gives up the worker that follows a transfer, however the attempt ends:
/// a failed or aborted transfer, a rejected size, a destroyed component. Once
/// the digest is done this changes nothing.
class FollowerGuard {
public:
    explicit FollowerGuard(std::shared_ptr<VideoDownloader::HashLauf> lauf) : _hashRun(std::move(lauf)) {}
    ~FollowerGuard() {
        if (_hashRun) {
            _hashRun->SetInflow(VideoDownloader::Inflow::Abandoned);
        }
    }
    FollowerGuard(const FollowerGuard&) = delete;
    FollowerGuard& operator=(const FollowerGuard&) = delete;

private:
    std::shared_ptr<VideoDownloader::HashLauf> _hashRun;
};

}  // namespace

void VideoDownloader::DiscardOverflow(const std::string& tempPfad, std::int64_t erwarteteGroesse, bool keinAnschluss) {
    Log::Warning("Server sendet mehr als " + std::to_string(erwarteteGroesse) + " Bytes — Abbruch.", this);
    // A range answered with the whole file was appended to what lay there:
    // no prefix of the slot's file. Bytes that continue the partial file are
    // kept for the next attempt, which asks for the rest again.
    if (keinAnschluss) {
        std::error_code ec;
        fs::remove(tempPfad, ec);
    }
}

Routine VideoDownloader::DownloadWithResume(std::string url, std::string zielPfad, std::int64_t erwarteteGroesse,
                                            std::string erwarteterHash, std::int64_t bytesVorherigerSlots,
                                            std::int64_t gesamtBytesZuLaden, std::string videoLabel,
                                            SlotResultCallback onResult) {
    _phase = SyncPhase::Transferring;
    const std::string tempPfad = zielPfad + std::string(StoreNames::PartialSuffix);
    const Time& zeit = engine().time();
    const double startzeit = zeit.realtimeSinceStartup;

    // A manifest is outside input: a "file:" or "ftp:" URL must never make the
    // device read local files or talk other protocols. Refused before anything
    // touches the partial file.
    const auto schema = SchemeOf(url);
    if (!schema || (*schema != "http" && *schema != "https")) {
        Log::Warning("Video-Adresse mit unzulässigem Schema abgelehnt: " + schema.value_or("(keines)"), this);
        _lastFailure = {FailureCause::Kind::Server, "Adressschema " + schema.value_or("(keines)")};
        onResult(false, 0, DurationMsSince(startzeit));
        co_return;
    }

    std::int64_t vorhanden = PartialFileBytes(tempPfad);
    if (vorhanden > erwarteteGroesse) {
        // Stale or overgrown (the server's file became shorter, or a server
        // ignored the range): never resumed.
        std::error_code ec;
        fs::remove(tempPfad, ec);
        vorhanden = 0;
    } else if (vorhanden == erwarteteGroesse && erwarteteGroesse > 0) {
        co_await VerifiziereUndUebernehme(tempPfad, zielPfad, erwarteteGroesse, erwarteterHash, videoLabel, startzeit,
                                          std::move(onResult));
        co_return;
    }

    // The digest follows the partial file from byte 0 while it grows, so that
    // only the tail is left when the last byte lands; the writer wakes it
    // after each piece. Without a thread the check starts its own afterwards.
    std::shared_ptr<HashLauf> folger;
    if (!erwarteterHash.empty()) {
        auto gestartet = StartHashWorker(tempPfad, Inflow::Running, erwarteteGroesse, true);
        folger = gestartet ? std::move(*gestartet) : nullptr;
    }
    const auto rest = static_cast<std::uint64_t>(std::max<std::int64_t>(erwarteteGroesse - vorhanden, 0));
    std::function<void(std::uint64_t)> geschrieben;
    if (folger) {
        // Not after every piece the network delivers (16 KiB): each wake-up
        // costs both threads a switch. The last byte always wakes it.
        geschrieben = FollowerWaker(folger, rest);
    }

    // A routine local: however the routine ends, destroying it stops the
    // transfer, and the partial file keeps what arrived.
    std::optional<HttpRequest> req(HttpRequest::Get(url));
    req->SetBodyToFile(tempPfad, vorhanden > 0 ? HttpRequest::FileMode::Append : HttpRequest::FileMode::Create,
                       std::move(geschrieben));
    Authorized(*req, url);
    if (vorhanden > 0) {
        req->SetHeader("Range", "bytes=" + std::to_string(vorhanden) + "-");
    }
    // A server that sends more than the slot's size (no end, a lying length,
    // the whole file for a range) must not fill the storage: the transfer
    // ends before a byte beyond the size is written.
    req->SetMaxBodyBytes(rest);

    const FollowerGuard folgerAufgabe(folger);
    req->Send();

    // Silence, not slowness, ends a transfer: any growth restarts the clock,
    // and the wait for the first byte counts as silence.
    std::uint64_t letzteBytes = 0;
    double letzteBewegung = zeit.realtimeSinceStartup;
    bool stillAbgebrochen = false;
    while (!req->IsDone()) {
        const std::uint64_t empfangen = req->BytesReceived();
        if (empfangen == letzteBytes) {
            if (zeit.realtimeSinceStartup - letzteBewegung > idleTimeoutSeconds) {
                Log::Warning(Format("Seit {0} s keine Daten — Abbruch.", idleTimeoutSeconds), this);
                req->Abort();
                stillAbgebrochen = true;
                break;
            }
        } else {
            letzteBytes = empfangen;
            letzteBewegung = zeit.realtimeSinceStartup;
        }
        UpdateGesamtFortschritt(vorhanden + static_cast<std::int64_t>(empfangen) + bytesVorherigerSlots,
                                gesamtBytesZuLaden);
        co_await NextFrame{};
    }
    if (req->Succeeded()) {
        // The request has closed the file: every byte is on disk.
        req.reset();
        if (folger) {
            folger->SetInflow(Inflow::Ended);
        }
        co_await VerifiziereUndUebernehme(tempPfad, zielPfad, erwarteteGroesse, erwarteterHash, videoLabel, startzeit,
                                          std::move(onResult), folger);
        co_return;
    }
    if (req->Failure() == HttpFailure::BodyLimit) {
        DiscardOverflow(tempPfad, erwarteteGroesse, req->StatusCode() != 206);
    } else if (req->Failure() == HttpFailure::Status) {
        LogRefusal(*req);
    } else if (req->Failure() == HttpFailure::Storage) {
        // Not the network's fault: the log must name the cause (full storage,
        // file size limit), or the only hint left is to check the Wi-Fi.
        Log::Warning("Teildatei nicht beschreibbar: " + req->Error(), this);
    }
    _lastFailure = FailureCause::Of(*req);
    if (req->Failure() == HttpFailure::BodyLimit) {
        // The server's file is not the one announced: the transfer stopped at
        // the announced size, before the size test could see how much longer.
        _lastFailure = {FailureCause::Kind::Size, "mehr als " + std::to_string(erwarteteGroesse) + " Bytes"};
    }
    if (stillAbgebrochen) {
        _lastFailure.detail = Format("seit {0} s keine Daten", idleTimeoutSeconds);
    }
    const bool speicherfehler = req->Failure() == HttpFailure::Storage;
    req.reset();
    if (speicherfehler && NoRoomLeft(tempPfad, erwarteteGroesse)) {
        _lastFailure.kind = FailureCause::Kind::StorageFull;
    }
    // An attempt that wrote nothing leaves nothing to resume.
    if (std::error_code ec; fs::is_regular_file(tempPfad, ec) && PartialFileBytes(tempPfad) == 0) {
        fs::remove(tempPfad, ec);
    }
    onResult(false, 0, DurationMsSince(startzeit));
}

}  // namespace obl
