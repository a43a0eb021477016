// VideoDownloader: moving the older store layout, whose stoves videos lay
// loose in the store root, into the stoves experience folder.
//
// Moving never overwrites: the experience folder's file always wins, also
// when something appears there between the check and the move. So the move
// itself refuses an existing target (renameat2 with RENAME_NOREPLACE, or
// link()+unlink() on file systems without it). Only where the file system
// offers neither does a plain rename follow the check. A target on another
// file system is not copied: that would mean copying whole videos on the
// main thread; the file stays and the failure is logged.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "content/VideoDownloader.h"
#include "engine/Format.h"
#include "engine/Log.h"
#include "engine/ThreadCheck.h"

namespace obl {

namespace fs = std::filesystem;

namespace {

enum class MoveOutcome { Moved, TargetTaken, Failed };

bool NoAtomicMove(int err) { return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP; }

/// Moves `quelle` to `ziel` unless `ziel` exists; `fehler` gets the reason on
/// failure.
MoveOutcome MoveWithoutOverwrite(const fs::path& quelle, const fs::path& ziel, std::error_code& fehler) {
    // The system call itself: older C libraries (and Android's before API 30)
    // lack the wrapper; a kernel without it answers ENOSYS.
    if (::syscall(SYS_renameat2, AT_FDCWD, quelle.c_str(), AT_FDCWD, ziel.c_str(), RENAME_NOREPLACE) == 0) {
        return MoveOutcome::Moved;
    }
    int err = errno;
    if (err == EEXIST) {
        return MoveOutcome::TargetTaken;
    }
    if (!NoAtomicMove(err)) {
        fehler.assign(err, std::generic_category());
        return MoveOutcome::Failed;
    }

    if (::link(quelle.c_str(), ziel.c_str()) == 0) {
        if (::unlink(quelle.c_str()) == 0) {
            return MoveOutcome::Moved;
        }
        err = errno;
        // Two names for one file would count it twice; take the new name back.
        if (::unlink(ziel.c_str()) != 0) {
            err = errno;
        }
        fehler.assign(err, std::generic_category());
        return MoveOutcome::Failed;
    }
    err = errno;
    if (err == EEXIST) {
        return MoveOutcome::TargetTaken;
    }
    if (err != EPERM && err != EOPNOTSUPP && err != ENOSYS) {
        fehler.assign(err, std::generic_category());
        return MoveOutcome::Failed;
    }

    std::error_code ec;
    if (fs::exists(fs::symlink_status(ziel, ec))) {
        return MoveOutcome::TargetTaken;
    }
    fs::rename(quelle, ziel, fehler);
    return fehler ? MoveOutcome::Failed : MoveOutcome::Moved;
}

/// The plain files directly in `ordner`; symbolic links and other special
/// entries are no stock of ours and stay.
std::vector<fs::path> LooseFiles(const fs::path& ordner, std::error_code& fehler) {
    std::vector<fs::path> dateien;
    fs::directory_iterator it(ordner, fehler);
    for (; !fehler && it != fs::directory_iterator(); it.increment(fehler)) {
        std::error_code ec;
        if (it->is_regular_file(ec) && !it->is_symlink(ec)) {
            dateien.push_back(it->path());
        }
    }
    return dateien;
}

}  // namespace

void VideoDownloader::ZieheAltbestandUm(const std::string& wurzelVerzeichnis, const std::string& zielVerzeichnis) {
    OBL_ASSERT_MAIN_THREAD();
    std::error_code ec;
    if (!fs::exists(wurzelVerzeichnis, ec)) {
        return;
    }

    const std::vector<fs::path> dateien = LooseFiles(wurzelVerzeichnis, ec);
    if (ec) {
        Log::Error("Altbestand in '" + wurzelVerzeichnis + "' nicht auflistbar: " + ec.message());
        return;
    }
    if (dateien.empty()) {
        return;
    }

    // A folder that cannot be made shows in the move errors of every file.
    fs::create_directories(zielVerzeichnis, ec);

    int verschoben = 0;
    int liegengeblieben = 0;
    const auto zaehle = [&](bool ok) { ++(ok ? verschoben : liegengeblieben); };

    // The manifest goes first, so that it never lags behind its videos.
    for (const auto& datei : dateien) {
        if (datei.filename() == MerkdateiName) {
            zaehle(Verschiebe(datei.string(), zielVerzeichnis));
        }
    }
    for (const auto& datei : dateien) {
        if (datei.filename() != MerkdateiName) {
            zaehle(Verschiebe(datei.string(), zielVerzeichnis));
        }
    }

    Log::Info("Altbestand aus '" + wurzelVerzeichnis + "' nach '" + zielVerzeichnis +
              "': " + Format("{0} Datei(en) verschoben, {1} liegengeblieben.", verschoben, liegengeblieben));
}

bool VideoDownloader::Verschiebe(const std::string& quellPfad, const std::string& zielVerzeichnis) {
    const fs::path quelle(quellPfad);
    const std::string name = quelle.filename().string();
    const fs::path ziel = fs::path(zielVerzeichnis) / name;
    const std::string bleibtLiegen = "Altbestand '" + name + "' bleibt liegen — im Erlebnis gibt es die Datei bereits.";

    std::error_code ec;
    if (fs::exists(fs::symlink_status(ziel, ec))) {
        Log::Warning(bleibtLiegen);
        return false;
    }

    const auto groesse = fs::file_size(quelle, ec);
    MoveOutcome zug = MoveOutcome::Failed;
    if (!ec) {
        zug = MoveWithoutOverwrite(quelle, ziel, ec);
    }
    switch (zug) {
        case MoveOutcome::Moved:
            Log::Info("Altbestand verschoben: '" + name + "' (" + std::to_string(groesse) + " Bytes) → '" +
                      zielVerzeichnis + "'");
            return true;
        case MoveOutcome::TargetTaken:
            Log::Warning(bleibtLiegen);
            return false;
        case MoveOutcome::Failed:
            break;
    }
    Log::Error("Altbestand '" + name + "' konnte nicht verschoben werden: " + ec.message());
    return false;
}

}  // namespace obl
