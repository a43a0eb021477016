/*
 * Turns a finished HttpRequest into a cause made of a kind and a detail string, then renders it as
 * German text for the report and as advice for the display. Of fills both fields, while Text and
 * Advises read them and change nothing, so they also work on a cause built elsewhere.
 */
#include "content/FailureCause.h"

#include "net/HttpRequest.h"

namespace obl {

FailureCause FailureCause::Of(const HttpRequest& req) {
    switch (req.Failure()) {
        case HttpFailure::None:
            return {};
        case HttpFailure::Status: {
            // A request without a status code reads as 0 and ends as Server with "HTTP 0". 500,
            // 501 and 505 stay Server too, as only 502 to 504 become Unavailable.
            const long status = req.StatusCode().value_or(0);
            Kind kind = Kind::Server;
            if (status == 401 || status == 403) {
                kind = Kind::Refused;
            } else if (status >= 502 && status <= 504) {
                kind = Kind::Unavailable;
            }
            return {kind, "HTTP " + std::to_string(status)};
        }
        case HttpFailure::Aborted:
            return {Kind::Timeout, req.Error()};
        case HttpFailure::BodyLimit:
            return {Kind::Server, req.Error()};
        case HttpFailure::Storage:
            return {Kind::Storage, req.Error()};
        // Leaves the switch for the Network return below, which also catches a value that no case
        // lists.
        case HttpFailure::Transport:
            break;
    }
    return {Kind::Network, req.Error()};
}

// None gives empty text even when detail is set, and Digest leaves its detail out.
std::string FailureCause::Text() const {
    const std::string withDetail = detail.empty() ? std::string() : " (" + detail + ")";
    switch (kind) {
        case Kind::None:
            return {};
        case Kind::Network:
            return "keine Verbindung" + withDetail;
        case Kind::Timeout:
            return "Zeitüberschreitung" + withDetail;
        case Kind::Refused:
            return "Zugang verweigert" + withDetail;
        case Kind::Unavailable:
            return "Server nicht verfügbar" + withDetail;
        case Kind::Server:
            return "Serverfehler" + withDetail;
        case Kind::Size:
            return "Größe weicht ab" + withDetail;
        case Kind::Digest:
            return "Prüfsumme weicht ab";
        case Kind::DigestUnsettled:
            return "Prüfsumme unvollständig" + withDetail;
        case Kind::Storage:
            return "Speicher voll oder nicht beschreibbar" + withDetail;
        case Kind::StorageFull:
            return "Speicher voll" + withDetail;
    }
    return {};
}

// The default covers None as well, so the advice has meaning only once a failure is known.
FailureCause::Advice FailureCause::Advises() const {
    switch (kind) {
        case Kind::Refused:
            return Advice::Access;
        case Kind::Server:
            return Advice::Server;
        case Kind::Storage:
        case Kind::StorageFull:
            return Advice::Storage;
        default:
            return Advice::Network;
    }
}

}  // namespace obl
