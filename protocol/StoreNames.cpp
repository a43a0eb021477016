/*
 * Spells and recognises the store's own names: ".manifest.local.json.tmp-3f" is reserved, while
 * ".clip.mp4.tmp-3f" is not.
 */
#include "protocol/StoreNames.h"

namespace obl {

std::string StoreNames::TempPrefix(std::string_view name) { return "." + std::string(name) + ".tmp-"; }

bool StoreNames::IsReserved(std::string_view name) {
    return name == MerkdateiName || name.starts_with(TempPrefix(MerkdateiName)) || name.ends_with(PartialSuffix);
}

}  // namespace obl
