#include "net/CurlEasyTransfer.h"

#include <limits>
#include <string_view>
#include <utility>

#include "net/HttpTransfer.h"

namespace obl {

namespace {

constexpr long kReceiveBufferBytes = 512L * 1024L;

constexpr const char* kAllowedProtocols = "http,https";

// libcurl has no "no limit" for connecting: 0 selects its built-in 300 s. A
// limit of about 24 days stands for none, so that connecting and the TLS
// handshake end only by the request's own time limit or by the caller.
constexpr long kNoConnectLimitMs = std::numeric_limits<int>::max();

// Applies options one after the other and keeps the first failure, so that a
// whole configuration is checked with one test at its end.
class OptionSetter {
public:
    explicit OptionSetter(CURL* easy) : _easy(easy) {}

    template <typename T>
    void Set(CURLoption option, T value) {
        if (_rc == CURLE_OK) {
            _rc = curl_easy_setopt(_easy, option, value);
        }
    }
    CURLcode Result() const { return _rc; }

private:
    CURL* _easy;
    CURLcode _rc = CURLE_OK;
};

bool IsToken(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    for (const char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
        if (!ok) {
            return false;
        }
    }
    return true;
}

bool IsSafeValue(std::string_view value) {
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string TrimLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) {
        line.remove_suffix(1);
    }
    return std::string(line);
}

}  // namespace

CurlEasyTransfer::CurlEasyTransfer(std::shared_ptr<HttpTransfer> transfer) : _transfer(std::move(transfer)) {}

CurlEasyTransfer::~CurlEasyTransfer() = default;

Result<void> CurlEasyTransfer::Setup(const HttpClient::Settings& defaults) {
    _easy.reset(curl_easy_init());
    if (!_easy) {
        return Unexpected("cannot create a curl handle");
    }
    OBL_TRY(BuildHeaderList());

    const HttpRequestConfig& config = _transfer->Config();
    OptionSetter opt(_easy.get());
    opt.Set(CURLOPT_URL, config.url.c_str());
    opt.Set(CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
    opt.Set(CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
    opt.Set(CURLOPT_FOLLOWLOCATION, 1L);
    opt.Set(CURLOPT_MAXREDIRS, defaults.maxRedirects);
    opt.Set(CURLOPT_UNRESTRICTED_AUTH, 0L);
    opt.Set(CURLOPT_SSL_VERIFYPEER, 1L);
    opt.Set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (const auto& caFile = config.caFile ? config.caFile : defaults.caFile) {
        opt.Set(CURLOPT_CAINFO, caFile->c_str());
    }
    // An HTTP error ends the transfer at its status line, so an error page
    // never lands in a file that a later attempt would append to.
    opt.Set(CURLOPT_FAILONERROR, 1L);
    opt.Set(CURLOPT_NOSIGNAL, 1L);
    opt.Set(CURLOPT_TCP_KEEPALIVE, 1L);
    opt.Set(CURLOPT_CONNECTTIMEOUT_MS, kNoConnectLimitMs);
    opt.Set(CURLOPT_TIMEOUT_MS, config.timeout ? static_cast<long>(config.timeout->count()) : 0L);
    opt.Set(CURLOPT_ERRORBUFFER, _errorBuffer.data());
    opt.Set(CURLOPT_HTTPHEADER, _headers.get());
    // Video bodies are large: bigger receive chunks mean fewer callbacks, locks
    // and write(2) calls per gigabyte.
    opt.Set(CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    opt.Set(CURLOPT_WRITEFUNCTION, &CurlEasyTransfer::OnBody);
    opt.Set(CURLOPT_WRITEDATA, static_cast<void*>(this));
    opt.Set(CURLOPT_HEADERFUNCTION, &CurlEasyTransfer::OnHeader);
    opt.Set(CURLOPT_HEADERDATA, static_cast<void*>(this));
    opt.Set(CURLOPT_PRIVATE, static_cast<void*>(this));
    if (config.method == HttpRequestConfig::Method::Post) {
        opt.Set(CURLOPT_POST, 1L);
        opt.Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(config.uploadBody.size()));
        opt.Set(CURLOPT_POSTFIELDS, config.uploadBody.data());
    } else {
        opt.Set(CURLOPT_HTTPGET, 1L);
    }
    if (opt.Result() != CURLE_OK) {
        return Unexpected(std::string("cannot configure the request: ") + curl_easy_strerror(opt.Result()));
    }
    return {};
}

Result<void> CurlEasyTransfer::BuildHeaderList() {
    for (const auto& [name, value] : _transfer->Config().headers) {
        // Name only in the message: values carry credentials.
        if (!IsToken(name)) {
            return Unexpected("invalid request header name \"" + name + "\"");
        }
        if (!IsSafeValue(value)) {
            return Unexpected("invalid value for request header \"" + name + "\"");
        }
        // "Name;" is curl's way to send a header with an empty value; "Name:"
        // would remove it.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        curl_slist* extended = curl_slist_append(_headers.get(), line.c_str());
        if (!extended) {
            return Unexpected("out of memory building request headers");
        }
        (void)_headers.release();
        _headers.reset(extended);
    }
    return {};
}

void CurlEasyTransfer::Finish(CURLcode result) {
    long code = 0;
    std::optional<long> status;
    if (curl_easy_getinfo(_easy.get(), CURLINFO_RESPONSE_CODE, &code) == CURLE_OK && code > 0) {
        status = code;
    }
    std::optional<std::string> transportError;
    if (result != CURLE_OK) {
        transportError = _errorBuffer[0] != '\0' ? TrimLineEnd(_errorBuffer.data()) : curl_easy_strerror(result);
    }
    _transfer->Complete(status, std::move(transportError));
}

std::size_t CurlEasyTransfer::OnBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto& transfer = static_cast<CurlEasyTransfer*>(self)->Transfer();
    const std::size_t bytes = size * count;
    // Any count other than `bytes` makes curl stop the transfer.
    return transfer.AcceptBody(data, bytes) ? bytes : 0;
}

std::size_t CurlEasyTransfer::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto& transfer = static_cast<CurlEasyTransfer*>(self)->Transfer();
    const std::size_t bytes = size * count;
    const std::string_view line(data, bytes);
    if (line.starts_with("HTTP/")) {
        transfer.AcceptStatusLine(TrimLineEnd(line));
    }
    return bytes;
}

}  // namespace obl
