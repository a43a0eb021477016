#pragma once
// The libcurl easy handle of one transfer, owned by the worker thread while
// the transfer runs. Configures the handle from the request (TLS verification
// on, http/https only, redirects followed) and feeds curl's callbacks into the
// shared HttpTransfer. Neither copyable nor movable: curl keeps pointers to it.

#include <array>
#include <memory>
#include <optional>
#include <string>

#include <curl/curl.h>

#include "base/Result.h"
#include "net/HttpClient.h"

namespace obl {

class HttpTransfer;

class CurlEasyTransfer {
public:
    explicit CurlEasyTransfer(std::shared_ptr<HttpTransfer> transfer);
    ~CurlEasyTransfer();
    CurlEasyTransfer(const CurlEasyTransfer&) = delete;
    CurlEasyTransfer& operator=(const CurlEasyTransfer&) = delete;

    /// Creates and configures the easy handle. On failure returns the reason;
    /// the handle must then not be added to a multi handle.
    [[nodiscard]] Result<void> Setup(const HttpClient::Settings& defaults);
    CURL* Handle() const { return _easy.get(); }
    HttpTransfer& Transfer() const { return *_transfer; }
    /// Hands curl's verdict for this handle to the transfer.
    void Finish(CURLcode result);

private:
    struct EasyDeleter {
        void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
    };
    struct SlistDeleter {
        void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    };

    [[nodiscard]] Result<void> BuildHeaderList();
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);

    std::shared_ptr<HttpTransfer> _transfer;
    std::unique_ptr<CURL, EasyDeleter> _easy;
    std::unique_ptr<curl_slist, SlistDeleter> _headers;
    std::array<char, CURL_ERROR_SIZE> _errorBuffer{};
};

}  // namespace obl
