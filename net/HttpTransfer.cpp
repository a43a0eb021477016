#include "net/HttpTransfer.h"

#include <utility>

#include "net/HttpWorker.h"

namespace obl {

namespace {

const std::string kEmpty;

}  // namespace

HttpTransfer::HttpTransfer(HttpRequestConfig config, std::weak_ptr<HttpWorker> worker)
    : _config(std::move(config)), _worker(std::move(worker)) {}

bool HttpTransfer::Begin() {
    std::lock_guard lock(_mutex);
    if (IsDone()) {
        return false;
    }
    if (!_config.fileTarget) {
        return true;
    }
    std::string error;
    if (!_file.Open(_config.fileTarget->path, _config.fileTarget->mode, error)) {
        FinishLocked(false, std::nullopt, std::move(error));
        return false;
    }
    return true;
}

bool HttpTransfer::AcceptBody(const char* data, std::size_t size) {
    std::lock_guard lock(_mutex);
    if (IsDone()) {
        return false;
    }
    if (_config.fileTarget) {
        if (!_file.Write(data, size, _writeError)) {
            return false;
        }
    } else {
        _body.append(data, size);
    }
    _bytesReceived.fetch_add(size, std::memory_order_relaxed);
    return true;
}

void HttpTransfer::AcceptStatusLine(std::string line) { _statusLine = std::move(line); }

void HttpTransfer::Complete(std::optional<long> status, std::optional<std::string> transportError) {
    std::lock_guard lock(_mutex);
    if (IsDone()) {
        return;
    }
    std::string closeError;
    _file.Close(closeError);
    if (!_writeError.empty()) {
        FinishLocked(false, status, _writeError);
    } else if (status && *status >= 400) {
        FinishLocked(false, status, _statusLine.empty() ? "HTTP " + std::to_string(*status) : _statusLine);
    } else if (transportError) {
        FinishLocked(false, status, std::move(*transportError));
    } else if (!closeError.empty()) {
        FinishLocked(false, status, std::move(closeError));
    } else {
        FinishLocked(true, status, {});
    }
}

void HttpTransfer::Fail(std::string error) {
    std::lock_guard lock(_mutex);
    if (IsDone()) {
        return;
    }
    std::string ignored;
    _file.Close(ignored);
    FinishLocked(false, std::nullopt, std::move(error));
}

void HttpTransfer::Abort() {
    {
        std::lock_guard lock(_mutex);
        if (IsDone()) {
            return;
        }
        _abortRequested.store(true, std::memory_order_release);
        std::string ignored;
        _file.Close(ignored);
        FinishLocked(false, std::nullopt, "request aborted");
    }
    if (auto worker = _worker.lock()) {
        worker->Wake();
    }
}

bool HttpTransfer::Succeeded() const {
    std::lock_guard lock(_mutex);
    return _succeeded;
}

std::optional<long> HttpTransfer::StatusCode() const {
    std::lock_guard lock(_mutex);
    return _status;
}

std::string HttpTransfer::Error() const {
    std::lock_guard lock(_mutex);
    return _error;
}

const std::string& HttpTransfer::Body() const { return IsDone() ? _body : kEmpty; }

void HttpTransfer::FinishLocked(bool succeeded, std::optional<long> status, std::string error) {
    _succeeded = succeeded;
    _status = status;
    _error = std::move(error);
    _done.store(true, std::memory_order_release);
}

}  // namespace obl
