// The status page as a teacher's browser lays it out, in headless Chromium:
// at 1280×800 one line per headset and at least 30 headsets on the screen,
// at 390×844 (a phone) nothing wider than the screen, with long names and
// causes without spaces among them. Screenshots of 30 and 200 headsets at
// both sizes go to $OBL_STATUS_SCREENSHOTS when set (docs/bilder holds the
// committed ones). Skipped without Chromium.

#include "tests/server/ServerFixture.h"

#include "server/StatusPage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace obl::server::test {
namespace {

struct Measured {
    int rowsOnScreen = 0;
    int tallestRow = 0;
    int pageWidth = 0;
};

// 2025-05-01T00:00:00Z in nanoseconds: when the listed files appeared.
constexpr std::int64_t FilesAppeared = 1746057600LL * 1000000000LL;

std::vector<StatusPage::Experience> Experiences() {
    StatusPage::Experience oefen{"oefen", {}}, schule{"schule", {}};
    for (int slot = 1; slot <= 9; ++slot) {
        const ContentCatalog::Entry entry{slot, "", "film.mp4", {}, 100, FilesAppeared};
        schule.slots.push_back(entry);
        if (slot <= 5) {
            oefen.slots.push_back(entry);
        }
    }
    return {oefen, schule};
}

// A class's fleet: most ready, some unfinished, a few failed (one with a
// cause without any space), two silent, one with a long name.
std::string FleetPage(int headsets) {
    std::vector<ReportStore::LatestRow> latest;
    std::map<std::string, ReportStore::Device> devices;
    const auto experiences = Experiences();
    for (int i = 0; i < headsets; ++i) {
        char id[40];
        std::snprintf(id, sizeof id, "%08x%08x", static_cast<unsigned>(i) * 2654435761u, 0x5eedu + i);
        const std::string name = i == 3 ? "Brille mit einem sehr langen Namen aus dem Lehrerzimmer, Raum 204"
                                        : "Brille " + std::to_string(i + 1);
        const bool silent = i % 15 == 7;
        devices[id] = {name, silent ? "2025-04-20T10:00:00.000Z" : "2025-05-03T09:30:00.000Z"};
        if (silent) {
            continue;
        }
        const int missing = i % 5 == 1 ? 1 + i % 4 : 0;
        for (const auto& e : experiences) {
            const int upTo = static_cast<int>(e.slots.size()) - (e.id == "schule" ? missing : 0);
            for (int slot = 1; slot <= upTo; ++slot) {
                latest.push_back({{id, e.id, slot, "done", 100, 5, ""}, "2025-05-03T09:00:00.000Z"});
            }
        }
        if (i % 11 == 2) {
            const std::string error = i == 2 ? std::string(300, 'X') : "Download fehlgeschlagen nach 4 Versuchen";
            latest.push_back({{id, "schule", 9, "failed", 0, 5, error}, "2025-05-03T09:10:00.000Z"});
        }
    }
    const auto fleet = StatusPage::Fleet(latest, devices, experiences, "2025-05-02T10:00:00.000Z");
    return StatusPage::Html(fleet, "2025-05-03T10:00:00.000Z", {1, 100}, {});
}

std::optional<std::string> Chromium() {
    if (const char* set = std::getenv("OBL_CHROMIUM"); set != nullptr && *set != '\0') {
        return std::string(set);
    }
    for (const char* name : {"chromium", "chromium-browser"}) {
        if (RunProgram({"sh", "-c", std::string("command -v ") + name + " >/dev/null"}) == 0) {
            return std::string(name);
        }
    }
    return std::nullopt;
}

class StatusLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto found = Chromium();
        if (!found) {
            GTEST_SKIP() << "no chromium on PATH (nor OBL_CHROMIUM): the layout is not checked";
        }
        _chromium = *found;
    }

    // Chromium as a headless test browser on this machine: no network of its
    // own, a fresh profile, and as root only without its sandbox.
    std::string Browser(int width, int height) const {
        std::string command = _chromium +
                              " --headless --disable-gpu --disable-quic --no-first-run"
                              " --disable-background-networking --disable-component-update --disable-sync"
                              " --allow-file-access-from-files --user-data-dir=" +
                              (_temp.Path() / "profile").string() + " --window-size=" + std::to_string(width) + "," +
                              std::to_string(height);
        if (::geteuid() == 0) {
            command += " --no-sandbox";
        }
        return command;
    }

    // The page in a frame of the given size (the headless window has a
    // least width of its own), measured by a script of the frame's host.
    Measured Measure(const std::string& html, int width, int height) {
        WriteFile(_temp.Path() / "page.html", html);
        WriteFile(_temp.Path() / "measure.html",
                  "<html><body style=\"margin:0\"><iframe id=\"f\" src=\"page.html\" width=\"" + std::to_string(width) +
                      "\" height=\"" + std::to_string(height) +
                      "\" style=\"border:0\"></iframe><script>"
                      "document.getElementById('f').onload=function(){var w=this.contentWindow,d=w.document,n=0,t=0;"
                      "d.querySelectorAll('#devices tbody tr').forEach(function(r){var b=r.getBoundingClientRect();"
                      "if(b.bottom<=w.innerHeight)n++;t=Math.max(t,b.height);});"
                      "document.body.insertAdjacentHTML('beforeend','<pre id=\"m\">'+n+' '+Math.ceil(t)+' '+"
                      "d.documentElement.scrollWidth+'</pre>');};</script></body></html>");
        const auto dom = _temp.Path() / "dom.html";
        const std::string command = Browser(1280, 900) + " --virtual-time-budget=3000 --dump-dom file://" +
                                    (_temp.Path() / "measure.html").string() + " >" + dom.string() + " 2>/dev/null";
        EXPECT_EQ(RunProgram({"sh", "-c", command}), 0) << command;
        std::ifstream in(dom);
        std::stringstream text;
        text << in.rdbuf();
        Measured m;
        // The script holds the same text; its result comes after it.
        const auto at = text.str().rfind("<pre id=\"m\">");
        EXPECT_NE(at, std::string::npos) << text.str();
        if (at != std::string::npos) {
            std::sscanf(text.str().c_str() + at + 12, "%d %d %d", &m.rowsOnScreen, &m.tallestRow, &m.pageWidth);
        }
        return m;
    }

    void Screenshot(const std::string& html, const std::string& name, int width, int height) {
        const char* folder = std::getenv("OBL_STATUS_SCREENSHOTS");
        WriteFile(_temp.Path() / "shot.html", html);
        const std::filesystem::path out =
            (folder != nullptr && *folder != '\0' ? std::filesystem::path(folder) : _temp.Path()) / name;
        const std::string command = Browser(width, height) + " --screenshot=" + out.string() + " file://" +
                                    (_temp.Path() / "shot.html").string() + " >/dev/null 2>&1";
        EXPECT_EQ(RunProgram({"sh", "-c", command}), 0) << command;
        EXPECT_TRUE(std::filesystem::exists(out)) << out;
    }

    TempFolder _temp;
    std::string _chromium;
};

TEST_F(StatusLayoutTest, AClassOnOneScreenAtDesktopSizeAndNothingCutOnAPhone) {
    for (const int headsets : {30, 200}) {
        const std::string html = FleetPage(headsets);
        const Measured wide = Measure(html, 1280, 800);
        EXPECT_GE(wide.rowsOnScreen, 30) << headsets << " headsets, tallest " << wide.tallestRow;
        EXPECT_LE(wide.tallestRow, 22) << "one line per headset, " << headsets << " headsets";
        EXPECT_LE(wide.pageWidth, 1280) << headsets << " headsets";
        const Measured narrow = Measure(html, 390, 844);
        EXPECT_LE(narrow.pageWidth, 390) << "nothing runs off a phone's screen, " << headsets << " headsets";
        const std::string count = std::to_string(headsets);
        Screenshot(html, "status-" + count + "-1280x800.png", 1280, 800);
        Screenshot(html, "status-" + count + "-390x844.png", 390, 844);
    }
}

}  // namespace
}  // namespace obl::server::test
