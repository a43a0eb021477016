#pragma once
// The operator's view of the fleet, read at a glance in a class: one line
// per headset with its name, a compact cell per experience against its
// current manifest ("oefen 3/5"), when it last asked for one, and the cause
// of its latest failure, shortened (the headset's own page has it whole);
// failures and silent headsets first, under a summary that counts ready,
// unfinished, failed and silent headsets, a page of headsets at a time. On a
// narrow screen each headset is a card. Headsets refused for a wrong token
// have a section of their own. Plain HTML in German (no scripts, no external
// assets, refreshed by a meta tag), and JSON for scripts. Everything from a
// device is escaped, and bidirectional controls are shown as code points so
// they cannot reorder what surrounds them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/ContentCatalog.h"
#include "server/RefusedDevices.h"
#include "server/ReportStore.h"

namespace obl::server {

class StatusPage {
public:
    /// An experience as its manifest lists it now.
    struct Experience {
        std::string id;
        std::vector<ContentCatalog::Entry> slots;
    };

    /// How far a device is with one experience.
    struct Progress {
        std::string experience;
        int done = 0;  ///< listed slots whose latest report is a done of the current file
        int listed = 0;
    };

    struct Device {
        std::string deviceId;
        std::string name;      ///< the operator's; empty: none
        std::string lastSeen;  ///< newest manifest request or report, reports' time format
        bool stale = false;    ///< last seen before the cut-off, or never
        bool ready = false;    ///< every experience complete
        std::vector<Progress> progress;
        /// The newest latest-row that failed: a slot still failed.
        std::optional<ReportStore::LatestRow> failure;
        std::vector<ReportStore::LatestRow> slots;  ///< by experience, slot
    };

    /// Which headsets of the fleet one page shows (1-based).
    struct Page {
        std::size_t number = 1;
        std::size_t size = 100;
    };

    /// The fleet, failures first, then silent, then unfinished, then ready
    /// headsets, each group by name (or id). Only slots the current manifests
    /// list count, for readiness and for failures. `staleBefore` is a time in
    /// the reports' format.
    static std::vector<Device> Fleet(std::vector<ReportStore::LatestRow> latest,
                                     const std::map<std::string, ReportStore::Device>& devices,
                                     const std::vector<Experience>& experiences, const std::string& staleBefore);

    static std::string Html(const std::vector<Device>& fleet, const std::string& now, const Page& page,
                            const std::vector<RefusedDevices::Entry>& refused);
    /// The first page, without refused headsets.
    static std::string Html(const std::vector<Device>& fleet, const std::string& now);
    static std::string DeviceHtml(const Device& device, const std::string& now);
    static std::string Json(const std::vector<Device>& fleet, const std::string& now, const Page& page);
    static std::string Json(const std::vector<Device>& fleet, const std::string& now);

    /// What a failed slot shows as its cause.
    static const std::string& CauseOf(const ReportStore::LatestRow& row);
    /// `text` cut to `characters` UTF-8 characters, with "…" when cut.
    static std::string Shortened(std::string_view text, std::size_t characters);

    /// Text safe inside HTML elements and quoted attributes.
    static std::string EscapeHtml(std::string_view text);
    /// The name, else the id cut to its first characters.
    static std::string Label(const Device& device);
    /// Bytes in MB or GB with a decimal comma ("407,0 MB").
    static std::string Size(std::int64_t bytes);
};

}  // namespace obl::server
