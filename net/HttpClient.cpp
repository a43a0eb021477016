/*
 * Owns one worker and the thread that runs it, and passes transfers on to that worker. One
 * process-wide listener, shared by all clients, is told when a transfer ends.
 */
#include "net/HttpClient.h"

#include <atomic>

#include <pthread.h>

#include <utility>

#include "net/HttpTransfer.h"
#include "net/HttpWorker.h"

namespace obl {

HttpClient::HttpClient() : HttpClient(Settings{}) {}

HttpClient::HttpClient(Settings settings)
    : _settings(std::move(settings)), _worker(std::make_shared<HttpWorker>(_settings)) {
    _thread = std::thread([worker = _worker] {
        // The name only helps debugging; failing to set it changes nothing.
        (void)pthread_setname_np(pthread_self(), "obl-http");
        worker->Run();
    });
}

HttpClient::~HttpClient() {
    // Must come before join(): Run() returns only after Stop(), so joining first would wait
    // forever.
    _worker->Stop();
    if (_thread.joinable()) {
        _thread.join();
    }
}

namespace {

std::atomic<void (*)()> g_doneListener{nullptr};

}  // namespace

void HttpClient::SetDoneListener(void (*listener)()) { g_doneListener.store(listener, std::memory_order_release); }

void HttpClient::NotifyDone() {
    // Loaded once into a local, so a concurrent SetDoneListener(nullptr) cannot turn the pointer
    // null between test and call.
    if (auto* listener = g_doneListener.load(std::memory_order_acquire)) {
        listener();
    }
}

HttpClient& HttpClient::Default() {
    static HttpClient client;
    return client;
}

void HttpClient::Enqueue(std::shared_ptr<HttpTransfer> transfer) { _worker->Enqueue(std::move(transfer)); }

}  // namespace obl
