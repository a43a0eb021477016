#pragma once
// The manifest an experience's devices sync against: compact JSON
// {"slots":[{"slot","label","url","fileName","sizeBytes","sha256"}, ...]}
// with the keys in exactly that order.

#include <string>
#include <string_view>
#include <vector>

#include "server/ContentCatalog.h"

namespace obl::server {

class DigestCache;

class ManifestBuilder {
public:
    /// `digests` must outlive the builder.
    explicit ManifestBuilder(DigestCache& digests);

    /// The manifest of the listed slots, in their order. Digests come from the
    /// cache (hashing new file versions, which blocks the calling thread for as
    /// long as that takes). A slot whose file cannot be hashed is left out.
    std::string Build(std::string_view experience, const std::vector<ContentCatalog::Entry>& slots,
                      std::string_view filesBaseUrl) const;

private:
    DigestCache& _digests;
};

}  // namespace obl::server
