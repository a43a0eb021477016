/*
 * Builds and recognises the store's own names; the manifest's temporary files start with
 * ".manifest.local.json.tmp-".
 */
#include "protocol/StoreNames.h"

namespace obl {

std::string StoreNames::TempPrefix(std::string_view name) { return "." + std::string(name) + ".tmp-"; }

bool StoreNames::IstReserviert(std::string_view name) {
    return name == MerkdateiName || name.starts_with(TempPrefix(MerkdateiName)) || name.ends_with(TeilEndung);
}

}  // namespace obl
