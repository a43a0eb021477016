/*
 * Builds the operator's view of all headsets, as German HTML pages or as JSON. Fleet merges known
 * devices, their latest slot reports and the current manifests into sorted Device records; the
 * Html, DeviceHtml and Json functions only render those records. Rank is the shared classification
 * behind the sort order, the row colours and the summary counts. Timestamps travel as UTC text and
 * are compared as strings, which requires one form that sorts by time. Text from devices passes
 * through Shown before it enters HTML.
 */
#include "server/StatusPage.h"

#include "server/AccessLog.h"
#include "server/FileUrl.h"
#include "server/TimeText.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <tuple>

namespace obl::server {

namespace {

// Device texts are shown as the log shows them (control bytes as \xHH,
// bidirectional controls as \uXXXX), then made safe for HTML.
std::string Shown(std::string_view text) { return StatusPage::EscapeHtml(AccessLog::Printable(text)); }

// An empty time means the event never happened and shows as "nie". Otherwise the attribute keeps
// the UTC text for machines while the reader sees local German time.
std::string When(const std::string& utc) {
    return utc.empty() ? "nie"
                       : "<time datetime=\"" + Shown(utc) + "\">" + Shown(TimeText::LocalGerman(utc)) + "</time>";
}

// Brings a file's modification time into text, so that it can be compared directly with a report's
// `receivedAt`.
std::string FileVersionTime(std::int64_t mtimeNs) {
    return TimeText::Utc(std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(mtimeNs))));
}

// A slot counts as done only for the file the manifest lists now: a done of
// an older version (other size, or reported before the file appeared) does not.
bool DoneForCurrentFile(const ReportStore::LatestRow& row, const ContentCatalog::Entry& entry) {
    // All three conditions are needed: size alone would accept an old report after a file was
    // replaced by one of equal length. A report received at exactly the file's time still counts.
    return row.report.event == "done" && row.report.bytes == entry.sizeBytes &&
           row.receivedAt >= FileVersionTime(entry.mtimeNs);
}

// The first match wins, so a headset that is both failed and stale is 0, and a fully loaded but
// stale one is 1, not 3. Smaller numbers sort first. KindOf and Summary use the result as an array
// index, so a new rank needs a change in both.
int Rank(const StatusPage::Device& d) {
    if (d.failure) {
        return 0;
    }
    if (d.stale) {
        return 1;
    }
    return d.ready ? 3 : 2;
}

// A cut cause stays on one line; the headset's page has the whole text.
constexpr std::size_t CauseCharacters = 48;
constexpr std::size_t NameCharacters = 28;

// The names stand in the order of Rank's numbers and double as the CSS row classes in Style;
// renaming one here without the other loses its colour.
const char* KindOf(const StatusPage::Device& d) {
    static constexpr const char* Kinds[] = {"failed", "stale", "pending", "ready"};
    return Kinds[Rank(d)];
}

// One line per headset at 1280×800 (30 and more on a screen): small type,
// tight cells, nothing but the cause may wrap. Below 600 px each headset is
// a card of its own, and long texts wrap instead of widening the page.
constexpr const char* Style =
    "body{font-family:sans-serif;font-size:13px;line-height:1.25;margin:.6em}"
    "h1{font-size:1.3em;margin:.2em 0}h2{font-size:1.1em;margin:1em 0 .3em}p{margin:.3em 0}"
    "table{border-collapse:collapse;max-width:100%}"
    "th,td{border:1px solid #bbb;padding:1px .5em;text-align:left;vertical-align:top}"
    "td{overflow-wrap:anywhere;white-space:nowrap}"
    "tr.failed{background:#fdd}tr.stale{background:#fec}tr.ready td.state{color:#070}"
    ".cell{margin-right:.8em}.error{color:#a00}.id{color:#666;font-size:.85em}nav a{margin-right:1em}"
    "@media (max-width:600px){table,thead,tbody,tr,th,td{display:block}thead{display:none}"
    "tr{border:1px solid #bbb;margin:0 0 .5em;padding:.3em}td{border:none;padding:1px 0}"
    "td{white-space:normal}}";

// The title is inserted as it is, so a caller with device text must escape it first, as DeviceHtml
// does. The page reloads itself every 30 seconds.
std::string PageHead(const std::string& title) {
    return "<!DOCTYPE html>\n<html lang=\"de\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<meta http-equiv=\"refresh\" content=\"30\"><title>" +
           title + "</title><style>" + Style + "</style></head><body>\n";
}

// Percent-encoding comes first because it makes the id one URL path segment; the HTML escape then
// fits that URL into the attribute.
std::string DeviceLink(const StatusPage::Device& d) {
    return "/status/" + StatusPage::EscapeHtml(FileUrl::PercentEncode(d.deviceId));
}

std::string FleetRow(const StatusPage::Device& d) {
    std::string row = std::string("<tr class=\"") + KindOf(d) + "\" data-device=\"" + Shown(d.deviceId) + "\">";
    row += "<td class=\"name\" title=\"" + Shown(StatusPage::Label(d)) + "\"><a href=\"" + DeviceLink(d) + "\">" +
           Shown(StatusPage::Shortened(StatusPage::Label(d), NameCharacters)) + "</a>";
    // Without a name the label is already the id, so the short id is added only beside a given
    // name, to tell apart headsets that share one.
    if (!d.name.empty()) {
        row += " <span class=\"id\">" + Shown(d.deviceId.substr(0, 8)) + "</span>";
    }
    row += "</td><td class=\"state\">";
    for (const auto& p : d.progress) {
        row += "<span class=\"cell\">" + Shown(p.experience) + " " + std::to_string(p.done) + "/" +
               std::to_string(p.listed) + "</span>";
    }
    row += "</td><td class=\"seen\">" + When(d.lastSeen) + (d.stale ? " (still)" : "") + "</td>";
    row += "<td class=\"error\">";
    if (d.failure) {
        const auto& f = *d.failure;
        row += Shown(f.report.experience) + " " + std::to_string(f.report.slot) + ": <a href=\"" + DeviceLink(d) +
               "\">" + Shown(StatusPage::Shortened(StatusPage::CauseOf(f), CauseCharacters)) + "</a>";
    }
    return row + "</td></tr>\n";
}

// Each headset falls into exactly one rank, so the four counts add up to the fleet size. A stale
// or failed headset is therefore missing from the "bereit" number even if its videos are complete.
std::string Summary(const std::vector<StatusPage::Device>& fleet, const std::string& now) {
    std::array<std::size_t, 4> byRank{};
    for (const auto& d : fleet) {
        ++byRank[static_cast<std::size_t>(Rank(d))];
    }
    return "<p id=\"summary\"><strong>" + std::to_string(byRank[3]) + " von " + std::to_string(fleet.size()) +
           " Brillen bereit</strong>, " + std::to_string(byRank[2]) + " unfertig, " + std::to_string(byRank[0]) +
           " mit Fehler, " + std::to_string(byRank[1]) + " seit über einem Tag still · Stand " + When(now) + "</p>\n";
}

// Rounds up, and an empty fleet still has one page: 61 devices at 30 per page give (61 + 29) / 30
// = 3. `size` must not be 0; callers raise it to at least 1.
std::size_t PageCount(std::size_t devices, std::size_t size) {
    return std::max<std::size_t>(1, (devices + size - 1) / size);
}

// Expects a number already held to 1..pages, so that neither link leads outside the range.
std::string PageLinks(std::size_t number, std::size_t pages) {
    if (pages <= 1) {
        return "";
    }
    std::string nav = "<nav>Seite " + std::to_string(number) + " von " + std::to_string(pages);
    if (number > 1) {
        nav += " <a href=\"/status?seite=" + std::to_string(number - 1) + "\">vorige</a>";
    }
    if (number < pages) {
        nav += " <a href=\"/status?seite=" + std::to_string(number + 1) + "\">nächste</a>";
    }
    return nav + "</nav>\n";
}

// Without refused devices the heading and table are left out altogether.
std::string RefusedSection(const std::vector<RefusedDevices::Entry>& refused) {
    if (refused.empty()) {
        return "";
    }
    std::string section =
        "<h2 id=\"refused\">Zugang verweigert (falscher Zugangsschlüssel)</h2>\n"
        "<table id=\"refused-devices\"><thead><tr><th>Brille</th><th>Adresse</th><th>Zuletzt</th>"
        "<th>Anfragen</th></tr></thead><tbody>\n";
    for (const auto& r : refused) {
        section += "<tr><td title=\"" + Shown(r.deviceId) + "\">" + Shown(StatusPage::Shortened(r.deviceId, 16)) +
                   "</td><td>" + Shown(r.address) + "</td><td>" + When(r.lastAt) + "</td><td>" +
                   std::to_string(r.count) + "</td></tr>\n";
    }
    return section + "</tbody></table>\n";
}

// The headsets of one page; the page number is held to the pages there are.
std::pair<std::size_t, std::size_t> PageRange(std::size_t devices, const StatusPage::Page& page) {
    // Gives a half-open index range. For 45 devices, size 20 and page 9, the number is held to 3
    // and the range is 40 to 45; page 0 becomes page 1. An empty fleet gives 0 to 0.
    const std::size_t size = std::max<std::size_t>(page.size, 1);
    const std::size_t number = std::clamp<std::size_t>(page.number, 1, PageCount(devices, size));
    const std::size_t begin = std::min(devices, (number - 1) * size);
    return {begin, std::min(devices, begin + size)};
}

}  // namespace

// Works in three passes: collect devices by id, attach the reports and pick each one's failure,
// then measure progress against the manifests. `latest` is taken by value because its rows are
// moved into the result.
std::vector<StatusPage::Device> StatusPage::Fleet(std::vector<ReportStore::LatestRow> latest,
                                                  const std::map<std::string, ReportStore::Device>& devices,
                                                  const std::vector<Experience>& experiences,
                                                  const std::string& staleBefore) {
    // Keyed by id so that both sources meet in one record: a known device without reports still
    // appears, and so does a reporting device missing from `devices`.
    std::map<std::string, Device> byId;
    for (const auto& [id, known] : devices) {
        auto& d = byId[id];
        d.deviceId = id;
        d.name = known.name;
        d.lastSeen = known.lastSeen;
    }
    // A failure of a slot no manifest lists now (an experience or slot since
    // removed) would keep a headset red for ever.
    std::set<std::pair<std::string, std::int32_t>> listed;
    for (const auto& e : experiences) {
        for (const auto& entry : e.slots) {
            listed.insert({e.id, entry.slot});
        }
    }
    for (auto& row : latest) {
        auto& d = byId[row.report.deviceId];
        if (d.deviceId.empty()) {
            d.deviceId = row.report.deviceId;
        }
        // A report may be newer than the stored last contact, so the later of the two counts.
        d.lastSeen = std::max(d.lastSeen, row.receivedAt);
        // Keeps the newest report that is not a done, among slots still listed. With equal times
        // the first one seen stays.
        if (row.report.event != "done" && listed.contains({row.report.experience, row.report.slot}) &&
            (!d.failure || d.failure->receivedAt < row.receivedAt)) {
            d.failure = row;
        }
        // Must come last in the loop: the move empties `row`, which the failure check above still
        // reads and copies.
        d.slots.push_back(std::move(row));
    }
    std::vector<Device> fleet;
    for (auto& [id, d] : byId) {
        // Holds pointers into `d.slots`, so that vector must not grow or shrink while the map is
        // in use. If a slot occurs twice, the later row wins.
        std::map<std::pair<std::string, std::int32_t>, const ReportStore::LatestRow*> slotRows;
        for (const auto& row : d.slots) {
            slotRows[{row.report.experience, row.report.slot}] = &row;
        }
        // Starts true and is only ever lowered, so a headset is ready when no experience falls
        // short. With no experiences at all, or only ones without slots (0/0), it counts as ready.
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
        // An empty `lastSeen` sorts before any other text, so a headset never seen is stale as
        // soon as `staleBefore` is not empty.
        d.stale = d.lastSeen < staleBefore;
        fleet.push_back(std::move(d));
    }
    // Trouble comes first, then labels in byte order. The id settles equal labels, which keeps the
    // order, and with it the page a headset lands on, the same between reloads.
    std::stable_sort(fleet.begin(), fleet.end(), [](const Device& a, const Device& b) {
        return std::make_tuple(Rank(a), Label(a), a.deviceId) < std::make_tuple(Rank(b), Label(b), b.deviceId);
    });
    return fleet;
}

// The summary counts the whole fleet while the table shows only the requested page, and the
// refused devices follow on every page.
std::string StatusPage::Html(const std::vector<Device>& fleet, const std::string& now, const Page& page,
                             const std::vector<RefusedDevices::Entry>& refused) {
    const auto [begin, end] = PageRange(fleet.size(), page);
    const std::size_t size = std::max<std::size_t>(page.size, 1);
    std::string html = PageHead("Brillen – obl-server") + "<h1>Brillen</h1>\n" + Summary(fleet, now);
    // Recovers the page number after clamping, so the links fit the rows shown even if the request
    // was out of range: begin 40 at size 20 gives page 3.
    const std::string links = PageLinks(begin / size + 1, PageCount(fleet.size(), size));
    html += links;
    html +=
        "<table id=\"devices\"><thead><tr><th>Brille</th><th>Videos</th><th>Zuletzt gesehen</th>"
        "<th>Letzter Fehler</th></tr></thead><tbody>\n";
    for (std::size_t i = begin; i < end; ++i) {
        html += FleetRow(fleet[i]);
    }
    html += "</tbody></table>\n" + links + RefusedSection(refused);
    return html + "</body></html>\n";
}

std::string StatusPage::Html(const std::vector<Device>& fleet, const std::string& now) {
    return Html(fleet, now, Page{}, {});
}

std::string StatusPage::Json(const std::vector<Device>& fleet, const std::string& now) {
    return Json(fleet, now, Page{});
}

// Lists the slot reports the device record holds, including those for slots no manifest lists now,
// which Fleet leaves out of progress and failure.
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
        // One decimal, then a decimal comma for German readers: 12345 ms becomes "12,3 s".
        std::snprintf(seconds, sizeof seconds, "%.1f s", static_cast<double>(r.durationMs) / 1000.0);
        std::string duration = seconds;
        std::replace(duration.begin(), duration.end(), '.', ',');
        page += std::string("<tr class=\"") + (r.event == "done" ? "done" : "failed") + "\"><td>" +
                Shown(r.experience) + "</td><td>" + std::to_string(r.slot) + "</td><td>" +
                (r.event == "done" ? "geladen" : "fehlgeschlagen") + "</td><td>" + Size(r.bytes) + "</td><td>" +
                duration + "</td><td class=\"error\">" + Shown(r.event == "done" ? r.error : CauseOf(row)) +
                "</td><td>" + When(row.receivedAt) + "</td></tr>\n";
    }
    return page + "</tbody></table>\n</body></html>\n";
}

// Uses the same paging as the HTML, but takes the texts unescaped and uncut, since JSON does its
// own quoting. The ordered type keeps the keys as written here.
std::string StatusPage::Json(const std::vector<Device>& fleet, const std::string& now, const Page& page) {
    using nlohmann::ordered_json;
    const auto [begin, end] = PageRange(fleet.size(), page);
    ordered_json devices = ordered_json::array();
    for (std::size_t i = begin; i < end; ++i) {
        const Device& d = fleet[i];
        // Created as an array explicitly, so that a device without entries gives [] and not null.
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
    const std::size_t size = std::max<std::size_t>(page.size, 1);
    // `total` counts the whole fleet, not the devices on this page, so a client can tell how much
    // lies on the other pages.
    ordered_json status = {{"generatedAt", now},
                           {"page", begin / size + 1},
                           {"pages", PageCount(fleet.size(), size)},
                           {"total", fleet.size()},
                           {"devices", std::move(devices)}};
    // Device texts may hold invalid UTF-8, on which a plain dump would throw; the replace handler
    // writes U+FFFD in its place.
    return status.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// Returns a reference into `row`, valid only as long as the row is.
const std::string& StatusPage::CauseOf(const ReportStore::LatestRow& row) { return row.report.error; }

std::string StatusPage::Shortened(std::string_view text, std::size_t characters) {
    std::size_t at = 0;
    // Counts code points, not bytes: bytes of the form 10xxxxxx continue a character and are
    // skipped, so a cut never splits one. "Müller" held to 3 stops at the second l, byte offset 4,
    // and gives "Mül…". Text of exactly the allowed length comes back whole.
    for (std::size_t seen = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && seen++ == characters) {
            return std::string(text.substr(0, at)) + "…";
        }
    }
    return std::string(text);
}

std::string StatusPage::Label(const Device& device) {
    if (!device.name.empty()) {
        return device.name;
    }
    // The margin of 4 avoids cutting an id to save next to nothing: 12 bytes stay whole, 13 become
    // the first 8 and an ellipsis.
    constexpr std::size_t Shown = 8;
    return device.deviceId.size() > Shown + 4 ? device.deviceId.substr(0, Shown) + "…" : device.deviceId;
}

std::string StatusPage::Size(std::int64_t bytes) {
    // Units are decimal, so 1 MB is 1000000 bytes. From 1000 MB on the size is given in GB with
    // two decimals: 1500000000 bytes give "1,50 GB".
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
    // One pass over the input means that the "&" of an inserted entity is not escaped again. Both
    // kinds of quotes are covered, so the result also fits inside quoted attributes; UTF-8 bytes
    // pass unchanged.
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
