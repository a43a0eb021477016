#pragma once
// The names the device's video store writes for itself beside the videos of
// an experience folder. The store takes them from here, and the safe-name
// rule refuses them, so that no name from a manifest or a slots list can
// ever land on one of them: the local manifest, the temporary file its
// crash-safe save writes first, and the partial file of every transfer.

#include <string>
#include <string_view>

namespace obl {

class StoreNames {
public:
    /// The local manifest in every experience folder.
    static constexpr std::string_view MerkdateiName = "manifest.local.json";
    /// A transfer writes to the file's name with this ending until the file
    /// is verified and renamed into place.
    static constexpr std::string_view PartialSuffix = ".part";

    /// The start of the hidden temporary file's name that a crash-safe save
    /// of the file `name` writes beside it; random hex digits follow.
    [[nodiscard]] static std::string TempPrefix(std::string_view name);

    /// True for the local manifest, its temporary files and any name ending
    /// in ".part". Byte-exact: the store's file systems tell case apart, and
    /// the store writes exactly these spellings.
    [[nodiscard]] static bool IsReserved(std::string_view name);
};

}  // namespace obl
