/*
 * Hashes a file chunk by chunk through OpenSSL's EVP interface, so memory use does not grow with
 * the file, and returns the digest as lower-case hex. A failure or a cancel returns no value and
 * leaves the reason in `error`.
 */
#include "server/Sha256File.h"

#include "server/FileHandle.h"

#include <openssl/evp.h>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace obl::server {

namespace {

// Lets the unique_ptr in Compute free the context on every early return.
struct MdContextFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

std::string ToHex(const unsigned char* bytes, unsigned int length) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High four bits first: the byte 0x3f becomes "3f".
        hex.push_back(Digits[bytes[i] >> 4]);
        hex.push_back(Digits[bytes[i] & 0x0f]);
    }
    return hex;
}

}  // namespace

std::optional<std::string> Sha256File::Compute(const FileHandle& file, std::string& error,
                                               const std::atomic<bool>* cancelled) {
    std::unique_ptr<EVP_MD_CTX, MdContextFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
        error = "OpenSSL SHA-256 unavailable";
        return std::nullopt;
    }
    std::vector<char> chunk(ChunkBytes);
    for (;;) {
        // Checked once per chunk, so a cancel takes effect after the read in progress. With a null
        // pointer the run cannot be cancelled.
        if (cancelled != nullptr && cancelled->load()) {
            error = "cancelled";
            return std::nullopt;
        }
        const std::int64_t n = file.ReadNext(chunk.data(), chunk.size());
        if (n < 0) {
            error = std::string("read failed: ") + std::strerror(errno);
            return std::nullopt;
        }
        // An empty file gets here on its first read and yields the digest of no data.
        if (n == 0) {
            break;
        }
        if (EVP_DigestUpdate(ctx.get(), chunk.data(), static_cast<std::size_t>(n)) != 1) {
            error = "OpenSSL digest update failed";
            return std::nullopt;
        }
    }
    // Sized for the largest digest EVP supports; for SHA-256 `length` becomes 32, which gives 64
    // hex digits.
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1) {
        error = "OpenSSL digest final failed";
        return std::nullopt;
    }
    return ToHex(digest.data(), length);
}

}  // namespace obl::server
