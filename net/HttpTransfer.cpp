/*
 * Holds a request's target and result while the worker fills them and the main thread polls or
 * aborts. The worker calls Begin(), then AcceptBody() for each piece, and ends with Complete() or
 * Fail(); Abort() can cut in between any of these. Each of them tests IsDone() under _mutex before
 * acting, so the first to finish decides the result and later ones leave it alone.
 */
#include "net/HttpTransfer.h"

#include <utility>

#include "net/HttpClient.h"
#include "net/HttpWorker.h"

namespace obl {

namespace {

const std::string kEmpty;

}  // namespace

HttpTransfer::HttpTransfer(HttpRequestConfig config, std::weak_ptr<HttpWorker> worker)
    : _config(std::move(config)), _worker(std::move(worker)) {}

bool HttpTransfer::Begin() {
    // Held across test and open, so an abort comes either before, and no file is opened, or after,
    // and closes the opened file.
    std::lock_guard lock(_mutex);
    if (IsDone()) {
        return false;
    }
    if (!_config.fileTarget) {
        return true;
    }
    if (auto opened = _file.Open(_config.fileTarget->path, _config.fileTarget->mode); !opened) {
        FinishLocked(HttpFailure::Storage, std::nullopt, std::move(opened).error());
        return false;
    }
    return true;
}

bool HttpTransfer::AcceptBody(const char* data, std::size_t size) {
    if (!StoreBody(data, size)) {
        return false;
    }
    // Outside the lock: whoever follows the file may look at once.
    if (_config.fileTarget && _config.fileTarget->onStored) {
        _config.fileTarget->onStored(_bytesReceived.load(std::memory_order_relaxed));
    }
    return true;
}

bool HttpTransfer::StoreBody(const char* data, std::size_t size) {
    std::lock_guard lock(_mutex);
    if (IsDone()) {
        return false;
    }
    // A piece that would cross the limit is refused whole. With a limit of 10 and 8 bytes stored,
    // 2 more are accepted, but 3 give 11 > 10 and the count stays at 8.
    if (_config.maxBodyBytes && _bytesReceived.load(std::memory_order_relaxed) + size > *_config.maxBodyBytes) {
        _bodyFailure = HttpFailure::BodyLimit;
        _bodyError = "response body larger than " + std::to_string(*_config.maxBodyBytes) + " bytes";
        return false;
    }
    if (_config.fileTarget) {
        if (auto wrote = _file.Write(data, size); !wrote) {
            _bodyFailure = HttpFailure::Storage;
            _bodyError = std::move(wrote).error();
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
    // Closed before the outcome is chosen, since closing can itself reveal a storage error. That
    // error counts only if nothing else failed.
    auto closed = _file.Close();
    // Checked first because stopping over a refused body can also surface as a transport error,
    // which would hide the real cause. A status of 400 or more likewise wins over a transport
    // error.
    if (_bodyFailure != HttpFailure::None) {
        FinishLocked(_bodyFailure, status, std::move(_bodyError));
    } else if (status && *status >= 400) {
        FinishLocked(HttpFailure::Status, status,
                     _statusLine.empty() ? "HTTP " + std::to_string(*status) : _statusLine);
    } else if (transportError) {
        FinishLocked(HttpFailure::Transport, status, std::move(*transportError));
    } else if (!closed) {
        FinishLocked(HttpFailure::Storage, status, std::move(closed).error());
    } else {
        FinishLocked(HttpFailure::None, status, {});
    }
}

void HttpTransfer::Fail(std::string error) {
    std::lock_guard lock(_mutex);
    if (IsDone()) {
        return;
    }
    (void)_file.Close();  // the transport's failure is the one to report
    FinishLocked(HttpFailure::Transport, std::nullopt, std::move(error));
}

void HttpTransfer::Abort(std::string reason) {
    {
        std::lock_guard lock(_mutex);
        if (IsDone()) {
            return;
        }
        // Set only when the abort wins; the worker's DropAborted() looks for this flag, so it must
        // be set before Wake().
        _abortRequested.store(true, std::memory_order_release);
        (void)_file.Close();  // aborted: a failing close changes nothing now
        FinishLocked(HttpFailure::Aborted, std::nullopt, std::move(reason));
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

HttpFailure HttpTransfer::Failure() const {
    std::lock_guard lock(_mutex);
    return _failure;
}

const std::string& HttpTransfer::Body() const { return IsDone() ? _body : kEmpty; }

// Call with _mutex held and the file closed or never opened. The listener runs under that lock
// too, so it must not call Succeeded(), StatusCode(), Error() or Failure() on this transfer.
void HttpTransfer::FinishLocked(HttpFailure failure, std::optional<long> status, std::string error) {
    _failure = failure;
    _succeeded = failure == HttpFailure::None;
    _status = status;
    _error = std::move(error);
    // Stored after the result fields: the release pairs with the acquire in IsDone(), which lets
    // Body() read _body without the lock.
    _done.store(true, std::memory_order_release);
    HttpClient::NotifyDone();
}

}  // namespace obl
