#include "server/StatusPage.h"

#include "server/AccessLog.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

namespace obl::server {

namespace {

// Device texts are shown as the log shows them (control bytes as \xHH),
// then made safe for HTML.
std::string Shown(std::string_view text) { return StatusPage::EscapeHtml(AccessLog::Printable(text)); }

std::string SlotItem(const ReportStore::LatestRow& row) {
    const TransferReport& r = row.report;
    std::string item = "<li class=\"" + std::string(r.event == "done" ? "done" : "failed") + "\">";
    item += "<b>" + std::to_string(r.slot) + "</b> " + Shown(r.event);
    if (!r.error.empty()) {
        item += ": <span class=\"error\">" + Shown(r.error) + "</span>";
    }
    item += ", " + std::to_string(r.bytes) + " bytes, " + std::to_string(r.durationMs) + " ms, <time>" +
            Shown(row.receivedAt) + "</time></li>";
    return item;
}

constexpr const char* Style =
    "body{font-family:sans-serif;margin:1.5em}table{border-collapse:collapse}"
    "th,td{border:1px solid #bbb;padding:.3em .6em;text-align:left;vertical-align:top}"
    "ul{margin:0;padding-left:1.2em}li.failed{color:#a00}tr.stale{background:#fdd}"
    ".stale-mark{font-weight:bold;color:#a00}";

}  // namespace

std::vector<StatusPage::Row> StatusPage::Rows(const std::vector<ReportStore::LatestRow>& latest,
                                              const std::string& staleBefore) {
    std::map<std::string, std::string> newestOfDevice;
    for (const auto& row : latest) {
        auto& newest = newestOfDevice[row.report.deviceId];
        newest = std::max(newest, row.receivedAt);
    }
    std::vector<Row> rows;
    for (const auto& row : latest) {
        if (rows.empty() || rows.back().deviceId != row.report.deviceId ||
            rows.back().experience != row.report.experience) {
            rows.push_back({row.report.deviceId,
                            row.report.experience,
                            "",
                            newestOfDevice[row.report.deviceId] < staleBefore,
                            {}});
        }
        rows.back().lastReportAt = std::max(rows.back().lastReportAt, row.receivedAt);
        rows.back().slots.push_back(row);
    }
    return rows;
}

std::string StatusPage::Html(const std::vector<Row>& rows, const std::string& now) {
    const auto stale = std::count_if(rows.begin(), rows.end(), [](const Row& row) { return row.stale; });
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>obl-server status</title>";
    page += "<style>" + std::string(Style) + "</style></head><body>\n<h1>obl-server status</h1>\n";
    page += "<p>As of <time id=\"now\">" + Shown(now) + "</time>: " + std::to_string(rows.size()) +
            " device and experience rows, " + std::to_string(stale) + " of them silent for more than a day.</p>\n";
    page +=
        "<table id=\"devices\"><thead><tr><th>Device</th><th>Experience</th><th>Last report</th><th>Slots</th></tr>"
        "</thead><tbody>\n";
    for (const auto& row : rows) {
        page += std::string("<tr") + (row.stale ? " class=\"stale\"" : "") + " data-device=\"" + Shown(row.deviceId) +
                "\" data-experience=\"" + Shown(row.experience) + "\">";
        page += "<td class=\"device\">" + Shown(row.deviceId) + "</td><td class=\"experience\">" +
                Shown(row.experience) + "</td><td><time>" + Shown(row.lastReportAt) + "</time>";
        if (row.stale) {
            page += " <span class=\"stale-mark\">no report for more than a day</span>";
        }
        page += "</td><td><ul>";
        for (const auto& slot : row.slots) {
            page += SlotItem(slot);
        }
        page += "</ul></td></tr>\n";
    }
    page += "</tbody></table>\n</body></html>\n";
    return page;
}

std::string StatusPage::Json(const std::vector<Row>& rows, const std::string& now) {
    using nlohmann::ordered_json;
    ordered_json devices = ordered_json::array();
    for (const auto& row : rows) {
        ordered_json slots = ordered_json::array();
        for (const auto& slot : row.slots) {
            const TransferReport& r = slot.report;
            slots.push_back({{"slot", r.slot},
                             {"event", r.event},
                             {"bytes", r.bytes},
                             {"durationMs", r.durationMs},
                             {"error", r.error},
                             {"receivedAt", slot.receivedAt}});
        }
        devices.push_back({{"deviceId", row.deviceId},
                           {"experience", row.experience},
                           {"lastReportAt", row.lastReportAt},
                           {"stale", row.stale},
                           {"slots", std::move(slots)}});
    }
    ordered_json status = {{"generatedAt", now}, {"devices", std::move(devices)}};
    return status.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::string StatusPage::EscapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

}  // namespace obl::server
