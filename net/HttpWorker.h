#pragma once
// The client's transfer engine: one libcurl multi handle driven by one thread
// running Run(). Other threads only hand over new transfers (Enqueue), wake
// it (Wake) or ask it to end (Stop); all three are thread-safe and never block
// on network activity.
//
// Shared ownership: the client owns it and runs its thread; transfers keep a
// weak reference to wake it on abort. Whoever drops the last reference frees
// the multi handle, after which libcurl's global state is released.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "net/CurlEasyTransfer.h"
#include "net/CurlGlobal.h"
#include "net/HttpClient.h"

namespace obl {

class HttpTransfer;

class HttpWorker {
public:
    explicit HttpWorker(HttpClient::Settings defaults);
    ~HttpWorker();
    HttpWorker(const HttpWorker&) = delete;
    HttpWorker& operator=(const HttpWorker&) = delete;

    /// Queues a transfer for the worker thread to start. After Stop() the
    /// transfer fails at once instead.
    void Enqueue(std::shared_ptr<HttpTransfer> transfer);
    /// Interrupts the worker's wait so that it looks at its queue and at
    /// aborted transfers now.
    void Wake();
    /// Makes Run() fail every transfer it holds and return.
    void Stop();
    /// The worker thread's body; returns after Stop().
    void Run();

private:
    struct MultiDeleter {
        void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
    };
    using Active = std::vector<std::unique_ptr<CurlEasyTransfer>>;

    bool TakePending(std::vector<std::shared_ptr<HttpTransfer>>& pending);
    void Start(std::shared_ptr<HttpTransfer> transfer, Active& active);
    void DropAborted(Active& active);
    void CollectFinished(Active& active);
    void FailAll(Active& active, const std::string& error);
    void Detach(CurlEasyTransfer& transfer);

    // Declared first: outlives the multi handle.
    CurlGlobal _curl;
    const HttpClient::Settings _defaults;
    std::unique_ptr<CURLM, MultiDeleter> _multi;

    std::mutex _mutex;
    // Guarded by _mutex.
    std::vector<std::shared_ptr<HttpTransfer>> _pending;
    bool _stopping = false;
    std::condition_variable _stopRequested;
};

}  // namespace obl
