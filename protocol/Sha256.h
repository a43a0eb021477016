#pragma once
// Incremental SHA-256 over OpenSSL, for digests fed piece by piece (a file
// read in chunks, a file followed while it grows). Never throws: a failure
// is kept and reported by Finish, and every later Update is ignored.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "base/Result.h"

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace obl {

/// Why a digest has no value; each side words it in its own language.
struct DigestError {
    enum class Step {
        Context,  ///< no memory for OpenSSL's context
        Init,     ///< SHA-256 not available from OpenSSL
        Update,   ///< OpenSSL refused a piece
        Final,    ///< OpenSSL refused to finish
        Open,     ///< the file could not be opened (`code`)
        Read,     ///< a read failed (`code`)
        Close,    ///< closing the file failed (`code`)
        Stopped,  ///< the caller asked to stop
    };
    Step step;
    std::error_code code;  ///< the system's error for Open, Read and Close
};

class Sha256 {
public:
    static constexpr std::size_t DigestBytes = 32;

    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    /// Adds the bytes; ignored once the digest has failed or finished.
    void Update(std::span<const unsigned char> bytes);
    void Update(const void* data, std::size_t size) {
        Update(std::span<const unsigned char>(static_cast<const unsigned char*>(data), size));
    }
    /// False once a step has failed; Finish then says which.
    bool Ok() const { return !_error.has_value(); }

    /// The digest of everything added, as 64 lower-case hex digits. Ends the
    /// digest: call it once.
    [[nodiscard]] Result<std::string, DigestError> Finish();

    /// The digest of one text in one go.
    [[nodiscard]] static Result<std::string, DigestError> OfText(std::string_view text);

private:
    struct CtxFree {
        void operator()(EVP_MD_CTX* ctx) const;
    };
    void Fail(DigestError::Step step);

    std::unique_ptr<EVP_MD_CTX, CtxFree> _ctx;
    std::optional<DigestError> _error;
};

}  // namespace obl
