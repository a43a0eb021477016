#pragma once
// Why a request or a slot's last attempt failed, in the words the failed
// report carries to the operator, and what the download display should
// advise: a refused token or a broken server is not the Wi-Fi's fault, and
// telling the visitor to check it sends the helpers looking in the wrong
// place.

#include <string>

namespace obl {

class HttpRequest;

struct FailureCause {
    enum class Kind {
        None,
        /// No connection, TLS, a dropped answer.
        Network,
        /// The request's time limit or the idle watch ended it.
        Timeout,
        /// 401 or 403: the server refuses this device's token.
        Refused,
        /// 502, 503, 504: a proxy that cannot reach the server, or a server
        /// that is away for a while; from the headset like no connection.
        Unavailable,
        /// Any other error status, an unreadable manifest, an unusable URL.
        Server,
        /// The transferred file does not have the announced size.
        Size,
        /// The transferred file's digest differs from the announced one.
        Digest,
        /// The digest could not be settled; the file stays for the next attempt.
        DigestUnsettled,
        /// The device cannot store the file (full, size limit, permissions).
        Storage,
        /// The storage has no room left for the rest of the file: no retry
        /// helps, and none of the run's other slots would fit either.
        StorageFull,
    };

    /// What the display advises, worst last: a run shows the worst of its slots'.
    enum class Advice { Network, Server, Access, Storage };

    Kind kind = Kind::None;
    /// The specifics: "HTTP 404", the transport's text, "900 statt 700" …
    std::string detail;

    /// The cause of a request that has failed (Failure() != None). An abort
    /// counts as a time-out: the routines abort only when a limit has passed.
    static FailureCause Of(const HttpRequest& req);

    /// The cause as the report's error text appends it, e.g.
    /// "Zugang verweigert (HTTP 401)".
    std::string Text() const;

    Advice Advises() const;
};

}  // namespace obl
