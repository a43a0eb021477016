/*
 * Drives all transfers of a client from one loop. Each pass takes the queue, starts its transfers,
 * drops aborted ones, lets libcurl move data, collects finished ones and then sleeps until network
 * activity, a wake-up or the timeout. The active list is local to Run() and needs no lock; the
 * queue and the stop flag are shared under _mutex. Other threads change state first and call
 * Wake() second, so the next pass sees the change.
 */
#include "net/HttpWorker.h"

#include <algorithm>
#include <utility>

#include "net/HttpTransfer.h"

namespace obl {

namespace {

// Upper bound of one wait; wake-ups normally end it much earlier.
constexpr int kPollTimeoutMs = 1000;
const std::string kShutDown = "HTTP client shut down";

}  // namespace

// If libcurl's setup fails, _multi stays null. Enqueue(), Wake() and Run() test for that, so the
// client still works but fails its requests.
HttpWorker::HttpWorker(HttpClient::Settings defaults) : _defaults(std::move(defaults)) {
    if (_curl.Ok()) {
        _multi.reset(curl_multi_init());
    }
}

HttpWorker::~HttpWorker() = default;

void HttpWorker::Enqueue(std::shared_ptr<HttpTransfer> transfer) {
    if (!_multi) {
        transfer->Fail(_curl.Ok() ? "cannot create a curl multi handle" : _curl.Error());
        return;
    }
    {
        std::lock_guard lock(_mutex);
        if (!_stopping) {
            _pending.push_back(std::move(transfer));
            transfer = nullptr;
        }
    }
    // Non-null only if the queue refused it. Failing it after the lock is released keeps the done
    // listener from running under the worker's mutex.
    if (transfer) {
        transfer->Fail(kShutDown);
        return;
    }
    Wake();
}

void HttpWorker::Wake() {
    // A failed wake-up only delays the worker until its poll times out.
    if (_multi) {
        (void)curl_multi_wakeup(_multi.get());
    }
}

void HttpWorker::Stop() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _stopRequested.notify_all();
    Wake();
}

void HttpWorker::Run() {
    if (!_multi) {
        // Enqueue fails every transfer at once; only Stop() is left to wait for.
        std::unique_lock lock(_mutex);
        _stopRequested.wait(lock, [this] { return _stopping; });
        return;
    }
    Active active;
    std::vector<std::shared_ptr<HttpTransfer>> pending;
    while (TakePending(pending)) {
        for (auto& transfer : pending) {
            Start(std::move(transfer), active);
        }
        pending.clear();
        DropAborted(active);
        int running = 0;
        CURLMcode mc = curl_multi_perform(_multi.get(), &running);
        if (mc != CURLM_OK) {
            FailAll(active, std::string("curl: ") + curl_multi_strerror(mc));
        }
        CollectFinished(active);
        // A wake-up sent after curl_multi_perform() but before this call is not lost: libcurl
        // remembers it and the poll returns at once.
        mc = curl_multi_poll(_multi.get(), nullptr, 0, kPollTimeoutMs, nullptr);
        if (mc != CURLM_OK) {
            FailAll(active, std::string("curl: ") + curl_multi_strerror(mc));
        }
    }
    // The last TakePending() returned false but still handed over the queue; these transfers were
    // never started.
    for (auto& transfer : pending) {
        transfer->Fail(kShutDown);
    }
    FailAll(active, kShutDown);
}

bool HttpWorker::TakePending(std::vector<std::shared_ptr<HttpTransfer>>& pending) {
    std::lock_guard lock(_mutex);
    // Swapping and reading _stopping under one lock loses no transfer at shutdown: it is either in
    // this batch or refused by Enqueue(). The caller passes an empty vector, which becomes the new
    // queue.
    pending.swap(_pending);
    return !_stopping;
}

void HttpWorker::Start(std::shared_ptr<HttpTransfer> transfer, Active& active) {
    if (!transfer->Begin()) {
        return;
    }
    auto easy = std::make_unique<CurlEasyTransfer>(std::move(transfer));
    if (auto setup = easy->Setup(_defaults); !setup) {
        easy->Transfer().Fail(std::move(setup).error());
        return;
    }
    const CURLMcode mc = curl_multi_add_handle(_multi.get(), easy->Handle());
    if (mc != CURLM_OK) {
        easy->Transfer().Fail(std::string("curl: ") + curl_multi_strerror(mc));
        return;
    }
    // Only attached handles enter the list, so Detach() is valid for each entry; the failed cases
    // above just destroy theirs.
    active.push_back(std::move(easy));
}

void HttpWorker::DropAborted(Active& active) {
    std::erase_if(active, [this](const std::unique_ptr<CurlEasyTransfer>& easy) {
        if (!easy->Transfer().AbortRequested()) {
            return false;
        }
        // Must precede the erase, which destroys the easy handle: libcurl wants it removed from
        // the multi handle first.
        Detach(*easy);
        return true;
    });
}

void HttpWorker::CollectFinished(Active& active) {
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(_multi.get(), &queued)) {
        if (msg->msg != CURLMSG_DONE) {
            continue;
        }
        const auto it = std::find_if(active.begin(), active.end(),
                                     [msg](const auto& easy) { return easy->Handle() == msg->easy_handle; });
        if (it == active.end()) {
            continue;
        }
        // Read the result before removing the handle: msg is invalid afterwards.
        const CURLcode result = msg->data.result;
        (*it)->Finish(result);
        Detach(**it);
        active.erase(it);
    }
}

void HttpWorker::FailAll(Active& active, const std::string& error) {
    for (auto& easy : active) {
        // Has no effect on a transfer that was aborted meanwhile; it keeps its own reason.
        easy->Transfer().Fail(error);
        Detach(*easy);
    }
    active.clear();
}

void HttpWorker::Detach(CurlEasyTransfer& transfer) {
    // Removing a handle that this worker added only fails on a corrupted multi
    // handle; the easy handle is cleaned up either way.
    (void)curl_multi_remove_handle(_multi.get(), transfer.Handle());
}

}  // namespace obl
