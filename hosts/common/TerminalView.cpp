/*
 * Walks the engine's live texts once per call and prints those that are new or changed. Entries in
 * both lists pair a Ref with the last known state; a pass clears the seen marks, sets them for
 * what it meets and erases the rest. The lines of live downloaders go through one TerminalDisplay
 * per downloader, kept in _panels, and are left out of the plain text pass.
 */
#include "hosts/common/TerminalView.h"

#include <algorithm>

#include "content/VideoDownloader.h"
#include "engine/CanvasGroup.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/TerminalText.h"
#include "engine/Text.h"

namespace obl::app {

TerminalView::TerminalView(std::ostream& out) : _out(out) {}

TerminalView::~TerminalView() = default;

bool TerminalView::IsVisible(const Text& text) {
    return !text.text.empty() && text.isActiveAndEnabled() && CanvasGroup::EffectiveAlpha(text.gameObject()) > 0.0f;
}

std::string TerminalView::Line(const Text& text) { return TerminalLine(text.PlainText()); }

std::vector<std::string> TerminalView::VisibleLines(const Engine& engine) {
    std::vector<std::string> lines;
    for (const Text& text : engine.Live<Text>()) {
        if (IsVisible(text)) {
            lines.push_back(Line(text));
        }
    }
    return lines;
}

void TerminalView::Observe(Engine& engine) {
    // Must come first: it brings _panels up to date, and IsPanelText reads _panels. Otherwise a
    // new downloader's lines would be printed twice.
    ObserveDownloaders(engine);
    for (Shown& s : _shown) {
        s.seen = false;
    }
    for (const Text& text : engine.Live<Text>()) {
        if (IsVisible(text) && !IsPanelText(text)) {
            ObserveText(text);
        }
    }
    DropUnseen();
}

void TerminalView::Flush() {
    for (Panel& p : _panels) {
        p.display->Flush();
    }
}

void TerminalView::ObserveDownloaders(Engine& engine) {
    for (Panel& p : _panels) {
        p.seen = false;
    }
    const double now = engine.time().realtimeSinceStartup;
    for (VideoDownloader& downloader : engine.Live<VideoDownloader>()) {
        auto it = std::find_if(_panels.begin(), _panels.end(),
                               [&downloader](const Panel& p) { return p.downloader.Get() == &downloader; });
        if (it == _panels.end()) {
            _panels.push_back({&downloader, std::make_unique<TerminalDisplay>(_out), false});
            // push_back may move the vector's storage, so the iterator is taken again.
            it = _panels.end() - 1;
        }
        it->seen = true;
        it->display->Observe(downloader, now);
    }
    // A downloader that went with its scene has shown its last line.
    for (Panel& p : _panels) {
        if (!p.seen) {
            // TerminalDisplay does not flush when destroyed, so a held line would be lost with the
            // erase below.
            p.display->Flush();
        }
    }
    std::erase_if(_panels, [](const Panel& p) { return !p.seen; });
}

bool TerminalView::IsPanelText(const Text& text) const {
    return std::any_of(_panels.begin(), _panels.end(), [&text](const Panel& p) {
        const VideoDownloader* d = p.downloader.Get();
        return d && (d->StatusText() == &text || d->OverallText() == &text);
    });
}

void TerminalView::ObserveText(const Text& text) {
    auto it = std::find_if(_shown.begin(), _shown.end(), [&text](const Shown& s) { return s.text.Get() == &text; });
    if (it == _shown.end()) {
        _shown.push_back({&text, text.text, true});
        _out << Line(text) << '\n' << std::flush;
        return;
    }
    it->seen = true;
    // The raw text is compared, so the terminal line is built only after a change.
    if (it->raw != text.text) {
        it->raw = text.text;
        _out << Line(text) << '\n' << std::flush;
    }
}

// A text that was hidden for one pass is forgotten and so prints again when it returns, even
// unchanged.
void TerminalView::DropUnseen() {
    std::erase_if(_shown, [](const Shown& s) { return !s.seen; });
}

}  // namespace obl::app
