#include "server/HttpDaemon.h"

#include "server/ConnectionTable.h"
#include "server/HttpText.h"
#include "server/ListenSocket.h"
#include "server/RequestDeadline.h"
#include "server/WorkQueue.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace obl::server {

namespace {

// An oversized body is read on (and dropped) for a while, so that the client
// is still listening when the refusal arrives.
constexpr std::size_t DiscardLimitBytes = std::size_t{1} << 20;

// Every connection streaming a file holds two descriptors; some stay free
// for the database, the log and files being hashed.
constexpr rlim_t ReservedDescriptors = 64;

// Each connection has a thread of its own. What runs on it (the library, the
// token check, a file answer, the access log, TLS) needs little stack; open
// connections then cost a few touched pages each, not the default 8 MiB of
// address space.
constexpr std::size_t ConnectionStackBytes = 256 * 1024;

// The library accepts a few more than the limit: a connection evicted to make
// room is still closing while the new one is taken.
constexpr unsigned EvictionHeadroom = 64;

unsigned ConnectionLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    const rlim_t usable = limit.rlim_cur > ReservedDescriptors * 2 ? limit.rlim_cur - ReservedDescriptors : 64;
    return static_cast<unsigned>(std::min<rlim_t>(usable / 2, 1u << 20));
}

std::string AddressText(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (info == nullptr || info->client_addr == nullptr) {
        return "-";
    }
    char text[INET6_ADDRSTRLEN] = "-";
    const sockaddr* address = info->client_addr;
    if (address->sa_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    } else if (address->sa_family == AF_INET6) {
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
    }
    return text;
}

int SocketOf(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    return info != nullptr ? info->connect_fd : -1;
}

template <typename Map>
MHD_Result CollectValue(void* cls, MHD_ValueKind, const char* key, const char* value) {
    static_cast<Map*>(cls)->emplace(key, value != nullptr ? value : "");
    return MHD_YES;
}

template <typename Map>
void Collect(MHD_Connection* connection, MHD_ValueKind kind, Map& into) {
    MHD_get_connection_values(connection, kind, &CollectValue<Map>, &into);
}

}  // namespace

struct HttpDaemon::RequestState {
    HttpRequest request;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    int status = 0;
    std::uint64_t bodyBytes = 0;
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<HttpReply> ready;  ///< Guarded by mutex; made on a worker while the connection waits.
};

// The library's C callbacks, forwarding to the daemon named by their closure.
struct HttpDaemonCallbacks {
    static MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char* url, const char* method, const char*,
                                const char* data, std::size_t* size, void** requestContext) {
        auto& daemon = *static_cast<HttpDaemon*>(cls);
        const bool ok =
            *requestContext == nullptr
                ? daemon.Begin(connection, url, method, requestContext)
                : daemon.Continue(connection, *static_cast<HttpDaemon::RequestState*>(*requestContext), data, size);
        return ok ? MHD_YES : MHD_NO;
    }

    static void OnCompleted(void* cls, MHD_Connection* connection, void** requestContext,
                            MHD_RequestTerminationCode code) {
        auto& daemon = *static_cast<HttpDaemon*>(cls);
        std::unique_ptr<HttpDaemon::RequestState> state(static_cast<HttpDaemon::RequestState*>(*requestContext));
        *requestContext = nullptr;
        if (!state) {
            return;
        }
        daemon.Finish(*state, code == MHD_REQUEST_TERMINATED_COMPLETED_OK);
        daemon._connections->Idle(connection);
        // The next request on a kept-alive connection has its own time limit.
        if (const int fd = SocketOf(connection); fd >= 0 && code == MHD_REQUEST_TERMINATED_COMPLETED_OK) {
            daemon._deadline->Arm(connection, fd);
        }
    }

    static void OnConnection(void* cls, MHD_Connection* connection, void**, MHD_ConnectionNotificationCode code) {
        auto& daemon = *static_cast<HttpDaemon*>(cls);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            if (const int fd = SocketOf(connection); fd >= 0) {
                daemon._deadline->Arm(connection, fd);
                if (const auto evicted = daemon._connections->Open(connection, AddressText(connection), fd)) {
                    daemon._handler.Problem("server full, closed the idlest connection of " + *evicted);
                }
            }
        } else {
            daemon._deadline->Disarm(connection);
            daemon._connections->Close(connection);
        }
    }

    static std::size_t OnUnescape(void*, MHD_Connection*, char* text) { return HttpText::PercentDecodeInPlace(text); }

    static void OnLog(void* cls, const char* format, va_list args) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        std::string_view line(text);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.remove_suffix(1);
        }
        static_cast<HttpDaemon*>(cls)->_handler.Problem(line);
    }
};

HttpDaemon::HttpDaemon(Settings settings, Handler& handler) : _settings(std::move(settings)), _handler(handler) {}

HttpDaemon::~HttpDaemon() { Close(); }

Result<int> HttpDaemon::Start() {
    if (_settings.tls && MHD_is_feature_supported(MHD_FEATURE_TLS) != MHD_YES) {
        return Unexpected("this libmicrohttpd has no TLS support");
    }
    _listen = OBL_TRY(ListenSocket::Open(_settings.listen));
    _port = _listen->Port();
    _deadline = std::make_unique<RequestDeadline>(_settings.requestDeadline);
    const unsigned accepted = std::min(ConnectionLimit(), _settings.maxConnections + EvictionHeadroom);
    _connections = std::make_unique<ConnectionTable>(accepted > EvictionHeadroom ? accepted - EvictionHeadroom : 1);
    _work = std::make_unique<WorkQueue>(_settings.workerThreads);
    // The library gets its own descriptor of the socket: it closes that one
    // itself, while ours stays valid for refusing connections at shutdown.
    const int libraryFd = ::fcntl(_listen->Fd(), F_DUPFD_CLOEXEC, 0);
    if (libraryFd < 0) {
        return Unexpected("cannot duplicate the listening socket");
    }
    // A thread per connection: in this mode the library sends a file in
    // pieces of 2 MiB, where its epoll mode sends 128 KiB per call and wakes
    // once per piece, which cost about a third more CPU per GiB served. Poll,
    // not select, so that descriptors past 1024 are served. The
    // inter-thread channel lets MHD_quiesce_daemon stop the listening.
    unsigned flags = MHD_USE_THREAD_PER_CONNECTION | MHD_USE_POLL_INTERNAL_THREAD | MHD_USE_ITC | MHD_USE_ERROR_LOG;
    if (_settings.tls) {
        flags |= MHD_USE_TLS;
    }
    if (_listen->IsIpv6()) {
        flags |= MHD_USE_IPv6;
    }
    std::vector<MHD_OptionItem> options = {
        {MHD_OPTION_EXTERNAL_LOGGER, reinterpret_cast<intptr_t>(&HttpDaemonCallbacks::OnLog), this},
        {MHD_OPTION_LISTEN_SOCKET, libraryFd, nullptr},
        {MHD_OPTION_CONNECTION_LIMIT, static_cast<intptr_t>(accepted), nullptr},
        {MHD_OPTION_PER_IP_CONNECTION_LIMIT, static_cast<intptr_t>(_settings.maxConnectionsPerAddress), nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, static_cast<intptr_t>(_settings.idleTimeout.count()), nullptr},
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(_settings.connectionMemoryBytes), nullptr},
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&HttpDaemonCallbacks::OnCompleted), this},
        {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&HttpDaemonCallbacks::OnConnection), this},
        {MHD_OPTION_UNESCAPE_CALLBACK, reinterpret_cast<intptr_t>(&HttpDaemonCallbacks::OnUnescape), this},
    };
    options.push_back({MHD_OPTION_THREAD_STACK_SIZE, static_cast<intptr_t>(ConnectionStackBytes), nullptr});
    if (_settings.tls) {
        options.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, _settings.tls->certificatePem.data()});
        options.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, _settings.tls->keyPem.data()});
    }
    options.push_back({MHD_OPTION_END, 0, nullptr});
    _daemon = MHD_start_daemon(flags, 0, nullptr, nullptr, &HttpDaemonCallbacks::OnRequest, this, MHD_OPTION_ARRAY,
                               options.data(), MHD_OPTION_END);
    if (_daemon == nullptr) {
        ::close(libraryFd);
        return Unexpected("cannot start the HTTP server on " + _settings.listen.UrlHost() + ":" +
                          std::to_string(_listen->Port()));
    }
    return _port;
}

bool HttpDaemon::Begin(MHD_Connection* connection, const char* url, const char* method, void** requestContext) {
    auto owned = std::make_unique<RequestState>();
    HttpRequest& req = owned->request;
    req.method = method;
    req.path = url;
    req.remoteAddress = AddressText(connection);
    Collect(connection, MHD_HEADER_KIND, req.headers);
    Collect(connection, MHD_GET_ARGUMENT_KIND, req.query);
    {
        std::lock_guard lock(_mutex);
        ++_running;
    }
    RequestState& state = *owned;
    *requestContext = owned.release();
    _connections->Busy(connection);
    if (_draining) {
        _deadline->Disarm(connection);
        return Queue(connection, state, HttpReply::Text(503, "server is shutting down"), true);
    }
    if (auto refusal = _handler.Screen(req)) {
        _deadline->Disarm(connection);
        return Queue(connection, state, std::move(*refusal), true);
    }
    return true;
}

bool HttpDaemon::Continue(MHD_Connection* connection, RequestState& state, const char* data, std::size_t* size) {
    HttpRequest& req = state.request;
    if (*size > 0) {
        req.bodyBytesSeen += *size;
        if (req.body.size() < _settings.maxBodyBytes) {
            req.body.append(data, std::min(*size, _settings.maxBodyBytes - req.body.size()));
        }
        *size = 0;
        if (req.bodyBytesSeen <= DiscardLimitBytes) {
            return true;
        }
        _deadline->Disarm(connection);
        return Queue(connection, state, _handler.Answer(req), true);
    }
    _deadline->Disarm(connection);
    const bool tooLarge = req.bodyBytesSeen > req.body.size();
    if (!tooLarge && _handler.MayBlock(req)) {
        if (auto reply = AnswerOnWorker(state)) {
            return Queue(connection, state, std::move(*reply), _draining);
        }
    }
    return Queue(connection, state, _handler.Answer(req), tooLarge || _draining);
}

std::optional<HttpReply> HttpDaemon::AnswerOnWorker(RequestState& state) {
    // The connection's own thread waits; the workers bound how many answers
    // wait on the disk or the database at once. (Suspending the connection
    // instead would never resume it in this mode with libmicrohttpd 0.9.75.)
    const bool posted = _work->Post([this, &state] {
        HttpReply reply = _handler.Answer(state.request);
        // Notified under the lock: the waiter may end the state as soon as
        // it holds the lock again.
        std::lock_guard lock(state.mutex);
        state.ready = std::move(reply);
        state.answered.notify_one();
    });
    if (!posted) {
        return std::nullopt;
    }
    std::unique_lock lock(state.mutex);
    state.answered.wait(lock, [&state] { return state.ready.has_value(); });
    return std::move(state.ready);
}

bool HttpDaemon::Queue(MHD_Connection* connection, RequestState& state, HttpReply reply, bool close) {
    MHD_Response* response = nullptr;
    if (reply.file && reply.file->length > 0) {
        const int fd = reply.file->file.Release();
        response = MHD_create_response_from_fd_at_offset64(static_cast<std::uint64_t>(reply.file->length), fd,
                                                           static_cast<std::uint64_t>(reply.file->offset));
        if (response == nullptr) {
            ::close(fd);
        }
    } else {
        response = MHD_create_response_from_buffer(reply.body.size(), reply.body.data(), MHD_RESPMEM_MUST_COPY);
    }
    if (response == nullptr) {
        _handler.Problem("cannot create a response");
        return false;
    }
    for (const auto& [name, value] : reply.headers) {
        MHD_add_response_header(response, name.c_str(), value.c_str());
    }
    if (close) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    }
    state.status = reply.status;
    state.bodyBytes = state.request.IsHead() ? 0 : reply.BodyBytes();
    const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(reply.status), response);
    MHD_destroy_response(response);
    return queued == MHD_YES;
}

void HttpDaemon::Finish(RequestState& state, bool completed) {
    if (state.status != 0) {
        _handler.Finished(
            state.request, state.status, completed ? state.bodyBytes : 0,
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - state.start));
    }
    std::lock_guard lock(_mutex);
    --_running;
    _idle.notify_all();
}

void HttpDaemon::StopAccepting() {
    if (_draining.exchange(true) || _daemon == nullptr) {
        return;
    }
    _quiescedFd = MHD_quiesce_daemon(_daemon);
    _listen->Refuse();
}

bool HttpDaemon::WaitUntilIdle(std::chrono::milliseconds limit) {
    std::unique_lock lock(_mutex);
    return _idle.wait_for(lock, limit, [this] { return _running == 0; });
}

void HttpDaemon::Close() {
    if (_daemon == nullptr) {
        return;
    }
    StopAccepting();
    // Parked requests get their answers before the connections go.
    _work->Finish();
    MHD_stop_daemon(_daemon);
    _daemon = nullptr;
    if (_quiescedFd >= 0) {
        ::close(_quiescedFd);
        _quiescedFd = -1;
    }
    _deadline.reset();
    _connections.reset();
    _listen.reset();
}

std::uint64_t HttpDaemon::SlowClientsCut() const { return _deadline ? _deadline->CutCount() : 0; }

}  // namespace obl::server
