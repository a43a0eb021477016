#pragma once
// Why a request failed, for callers that act differently on a local cause
// (the storage is full, the answer is too large) than on the network's.

namespace obl {

enum class HttpFailure {
    /// Succeeded, or still running.
    None,
    /// The transport or the client: no connection, TLS, a dropped or garbled
    /// response, a request time limit, a refused configuration, shut down.
    Transport,
    /// The server answered with a final status of 400 or more.
    Status,
    /// Abort() was called, or the handle was dropped while running.
    Aborted,
    /// The body passed the request's body limit (SetMaxBodyBytes).
    BodyLimit,
    /// The target file could not be opened, written or closed (full storage,
    /// file size limit, permissions).
    Storage,
};

}  // namespace obl
