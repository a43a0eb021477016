#include "server/StatusPage.h"

#include "server/AccessLog.h"
#include "server/FileUrl.h"
#include "server/TimeText.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <tuple>

namespace obl::server {

namespace {

// Device texts are shown as the log shows them (control bytes as \xHH,
// bidirectional controls as \uXXXX), then made safe for HTML.
std::string Shown(std::string_view text) { return StatusPage::EscapeHtml(AccessLog::Printable(text)); }

std::string When(const std::string& utc) {
    return utc.empty() ? "nie"
                       : "<time datetime=\"" + Shown(utc) + "\">" + Shown(TimeText::LocalGerman(utc)) + "</time>";
}

std::string FileVersionTime(std::int64_t mtimeNs) {
    return TimeText::Utc(std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(mtimeNs))));
}

// A slot counts as done only for the file the manifest lists now: a done of
// an older version (other size, or reported before the file appeared) does not.
bool DoneForCurrentFile(const ReportStore::LatestRow& row, const ContentCatalog::Entry& entry) {
    return row.report.event == "done" && row.report.bytes == entry.sizeBytes &&
           row.receivedAt >= FileVersionTime(entry.mtimeNs);
}

int Rank(const StatusPage::Device& d) {
    if (d.failure) {
        return 0;
    }
    if (d.stale) {
        return 1;
    }
    return d.ready ? 3 : 2;
}

std::string Percent(int done, int listed) { return std::to_string(done) + " von " + std::to_string(listed); }

constexpr const char* Style =
    "body{font-family:sans-serif;margin:1.5em}table{border-collapse:collapse}"
    "th,td{border:1px solid #bbb;padding:.3em .6em;text-align:left;vertical-align:top}"
    "tr.failed{background:#fdd}tr.stale{background:#fec}tr.ready td.state{color:#070}"
    ".error{color:#a00}.id{color:#666;font-size:.85em}";

std::string PageHead(const std::string& title) {
    return "<!DOCTYPE html>\n<html lang=\"de\"><head><meta charset=\"utf-8\">"
           "<meta http-equiv=\"refresh\" content=\"30\"><title>" +
           title + "</title><style>" + Style + "</style></head><body>\n";
}

std::string FleetRow(const StatusPage::Device& d) {
    const char* kind = d.failure ? "failed" : d.stale ? "stale" : d.ready ? "ready" : "pending";
    std::string row = std::string("<tr class=\"") + kind + "\" data-device=\"" + Shown(d.deviceId) + "\">";
    row += "<td class=\"name\"><a href=\"/status/" + StatusPage::EscapeHtml(FileUrl::PercentEncode(d.deviceId)) +
           "\">" + Shown(StatusPage::Label(d)) + "</a>";
    if (!d.name.empty()) {
        row += " <span class=\"id\">" + Shown(d.deviceId.substr(0, 8)) + "</span>";
    }
    row += "</td><td class=\"state\">";
    for (std::size_t i = 0; i < d.progress.size(); ++i) {
        const auto& p = d.progress[i];
        row += (i > 0 ? "<br>" : "") + Shown(p.experience) + ": " + Percent(p.done, p.listed);
    }
    row += "</td><td class=\"seen\">" + When(d.lastSeen) + (d.stale ? " (seit über einem Tag still)" : "") + "</td>";
    row += "<td class=\"error\">";
    if (d.failure) {
        row += Shown(d.failure->report.experience) + " " + std::to_string(d.failure->report.slot) + ": " +
               Shown(d.failure->report.Explained()) + ", " + When(d.failure->receivedAt);
    }
    return row + "</td></tr>\n";
}

}  // namespace

std::vector<StatusPage::Device> StatusPage::Fleet(const std::vector<ReportStore::LatestRow>& latest,
                                                  const std::map<std::string, ReportStore::Device>& devices,
                                                  const std::vector<Experience>& experiences,
                                                  const std::string& staleBefore) {
    std::map<std::string, Device> byId;
    for (const auto& [id, known] : devices) {
        auto& d = byId[id];
        d.deviceId = id;
        d.name = known.name;
        d.lastSeen = known.lastSeen;
    }
    for (const auto& row : latest) {
        auto& d = byId[row.report.deviceId];
        d.deviceId = row.report.deviceId;
        d.lastSeen = std::max(d.lastSeen, row.receivedAt);
        d.slots.push_back(row);
        if (row.report.event != "done" && (!d.failure || d.failure->receivedAt < row.receivedAt)) {
            d.failure = row;
        }
    }
    std::vector<Device> fleet;
    for (auto& [id, d] : byId) {
        std::map<std::pair<std::string, std::int32_t>, const ReportStore::LatestRow*> slotRows;
        for (const auto& row : d.slots) {
            slotRows[{row.report.experience, row.report.slot}] = &row;
        }
        d.ready = true;
        for (const auto& e : experiences) {
            Progress p{e.id, 0, static_cast<int>(e.slots.size())};
            for (const auto& entry : e.slots) {
                const auto it = slotRows.find({e.id, entry.slot});
                p.done += it != slotRows.end() && DoneForCurrentFile(*it->second, entry) ? 1 : 0;
            }
            d.ready = d.ready && p.done == p.listed;
            d.progress.push_back(std::move(p));
        }
        d.stale = d.lastSeen < staleBefore;
        fleet.push_back(std::move(d));
    }
    std::stable_sort(fleet.begin(), fleet.end(), [](const Device& a, const Device& b) {
        return std::make_tuple(Rank(a), Label(a), a.deviceId) < std::make_tuple(Rank(b), Label(b), b.deviceId);
    });
    return fleet;
}

std::string StatusPage::Html(const std::vector<Device>& fleet, const std::string& now) {
    const auto count = [&](auto pred) { return std::count_if(fleet.begin(), fleet.end(), pred); };
    const auto ready = count([](const Device& d) { return d.ready && !d.failure; });
    const auto failed = count([](const Device& d) { return d.failure.has_value(); });
    const auto stale = count([](const Device& d) { return d.stale; });
    std::string page = PageHead("Brillen – obl-server") + "<h1>Brillen</h1>\n";
    page += "<p id=\"summary\"><strong>" + std::to_string(ready) + " von " + std::to_string(fleet.size()) +
            " Brillen bereit</strong>";
    if (failed > 0) {
        page += ", " + std::to_string(failed) + " mit Fehler";
    }
    if (stale > 0) {
        page += ", " + std::to_string(stale) + " seit über einem Tag still";
    }
    page += " · Stand " + When(now) + "</p>\n";
    page +=
        "<table id=\"devices\"><thead><tr><th>Brille</th><th>Videos</th><th>Zuletzt gesehen</th>"
        "<th>Letzter Fehler</th></tr></thead><tbody>\n";
    for (const auto& d : fleet) {
        page += FleetRow(d);
    }
    return page + "</tbody></table>\n</body></html>\n";
}

std::string StatusPage::DeviceHtml(const Device& d, const std::string& now) {
    std::string page = PageHead(Shown(Label(d)) + " – obl-server");
    page += "<p><a href=\"/status\">Alle Brillen</a></p>\n<h1>" + Shown(Label(d)) + "</h1>\n";
    page += "<p>Kennung <code id=\"device-id\">" + Shown(d.deviceId) + "</code>, zuletzt gesehen " + When(d.lastSeen) +
            ", Stand " + When(now) + "</p>\n";
    page +=
        "<table id=\"slots\"><thead><tr><th>Erlebnis</th><th>Slot</th><th>Ergebnis</th><th>Größe</th>"
        "<th>Dauer</th><th>Fehler</th><th>Gemeldet</th></tr></thead><tbody>\n";
    for (const auto& row : d.slots) {
        const TransferReport& r = row.report;
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f s", static_cast<double>(r.durationMs) / 1000.0);
        std::string duration = seconds;
        std::replace(duration.begin(), duration.end(), '.', ',');
        page += std::string("<tr class=\"") + (r.event == "done" ? "done" : "failed") + "\"><td>" +
                Shown(r.experience) + "</td><td>" + std::to_string(r.slot) + "</td><td>" +
                (r.event == "done" ? "geladen" : "fehlgeschlagen") + "</td><td>" + Size(r.bytes) + "</td><td>" +
                duration + "</td><td class=\"error\">" + Shown(r.Explained()) + "</td><td>" + When(row.receivedAt) +
                "</td></tr>\n";
    }
    return page + "</tbody></table>\n</body></html>\n";
}

std::string StatusPage::Json(const std::vector<Device>& fleet, const std::string& now) {
    using nlohmann::ordered_json;
    ordered_json devices = ordered_json::array();
    for (const auto& d : fleet) {
        ordered_json progress = ordered_json::array();
        for (const auto& p : d.progress) {
            progress.push_back({{"experience", p.experience}, {"done", p.done}, {"listed", p.listed}});
        }
        ordered_json slots = ordered_json::array();
        for (const auto& slot : d.slots) {
            const TransferReport& r = slot.report;
            slots.push_back({{"experience", r.experience},
                             {"slot", r.slot},
                             {"event", r.event},
                             {"bytes", r.bytes},
                             {"durationMs", r.durationMs},
                             {"error", r.error},
                             {"cause", r.cause},
                             {"receivedAt", slot.receivedAt}});
        }
        devices.push_back({{"deviceId", d.deviceId},
                           {"name", d.name},
                           {"lastSeenAt", d.lastSeen},
                           {"stale", d.stale},
                           {"ready", d.ready},
                           {"experiences", std::move(progress)},
                           {"slots", std::move(slots)}});
    }
    ordered_json status = {{"generatedAt", now}, {"devices", std::move(devices)}};
    return status.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::string StatusPage::Label(const Device& device) {
    if (!device.name.empty()) {
        return device.name;
    }
    constexpr std::size_t Shown = 8;
    return device.deviceId.size() > Shown + 4 ? device.deviceId.substr(0, Shown) + "…" : device.deviceId;
}

std::string StatusPage::Size(std::int64_t bytes) {
    const double mb = static_cast<double>(bytes) / 1e6;
    char text[32];
    if (mb >= 1000.0) {
        std::snprintf(text, sizeof text, "%.2f GB", mb / 1000.0);
    } else {
        std::snprintf(text, sizeof text, "%.1f MB", mb);
    }
    std::string out = text;
    std::replace(out.begin(), out.end(), '.', ',');
    return out;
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
