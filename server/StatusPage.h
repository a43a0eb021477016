#pragma once
// The operator's view of the fleet: one row per device and experience with
// the latest state of each slot, devices silent for over a day marked. As a
// plain HTML page (no scripts, no external assets) and as JSON for scripts.
// Everything in a row comes from devices, so the page escapes all of it.

#include <string>
#include <string_view>
#include <vector>

#include "server/ReportStore.h"

namespace obl::server {

class StatusPage {
public:
    struct Row {
        std::string deviceId;
        std::string experience;
        std::string lastReportAt;  ///< newest report of this device and experience
        bool stale = false;        ///< the device's newest report of all is older than the cut-off
        std::vector<ReportStore::LatestRow> slots;
    };

    /// Groups the latest reports (sorted by device, experience, slot) into
    /// rows. `staleBefore` is a time in the stored reports' format.
    static std::vector<Row> Rows(const std::vector<ReportStore::LatestRow>& latest, const std::string& staleBefore);

    static std::string Html(const std::vector<Row>& rows, const std::string& now);
    static std::string Json(const std::vector<Row>& rows, const std::string& now);

    /// Text safe inside HTML elements and quoted attributes.
    static std::string EscapeHtml(std::string_view text);
};

}  // namespace obl::server
