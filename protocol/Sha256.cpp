/*
 * Wraps one OpenSSL digest context: the constructor starts it, Update feeds it, and Finish ends it
 * and returns the hex text. A failed step is kept in _error, which the later steps check before
 * they touch the context. A null context without an error means that the digest was finished or
 * moved from.
 */
#include "protocol/Sha256.h"

#include <openssl/evp.h>

#include <array>

#include "protocol/Hex.h"

namespace obl {

void Sha256::CtxFree::operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }

Sha256::Sha256() : _ctx(EVP_MD_CTX_new()) {
    if (!_ctx) {
        Fail(DigestError::Step::Context);
    } else if (EVP_DigestInit_ex(_ctx.get(), EVP_sha256(), nullptr) != 1) {
        Fail(DigestError::Step::Init);
    }
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::Fail(DigestError::Step step) {
    // The first failure stays, so Finish names the step where things went wrong.
    if (!_error) {
        _error = DigestError{step, {}};
    }
}

void Sha256::Update(std::span<const unsigned char> bytes) {
    if (_error || !_ctx) {
        return;
    }
    if (EVP_DigestUpdate(_ctx.get(), bytes.data(), bytes.size()) != 1) {
        Fail(DigestError::Step::Update);
    }
}

Result<std::string, DigestError> Sha256::Finish() {
    if (!_error && !_ctx) {
        Fail(DigestError::Step::Final);  // finished before
    }
    if (_error) {
        return Unexpected(*_error);
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    const bool finished = EVP_DigestFinal_ex(_ctx.get(), digest.data(), &length) == 1 && length == DigestBytes;
    // Released on success and failure alike; a second Finish then finds no context and reports
    // Final.
    _ctx.reset();
    if (!finished) {
        Fail(DigestError::Step::Final);
        return Unexpected(*_error);
    }
    return Hex::Lower(std::span<const unsigned char>(digest.data(), length));
}

Result<std::string, DigestError> Sha256::OfText(std::string_view text) {
    Sha256 sha;
    sha.Update(text.data(), text.size());
    return sha.Finish();
}

}  // namespace obl
