#pragma once
// What the user of `obl run` would see, on a terminal: every visible UI text
// of the active scene goes to the output when it appears or changes, one
// line each, line breaks inside a text shown as " / " and other control
// characters escaped, so that a server's text cannot steer the terminal.
// The download display's lines of each live downloader come through
// TerminalDisplay, exactly as `obl sync` prints them. A text is visible when its object and all parents are
// active, its component is enabled, its canvas groups leave an alpha above
// 0 and it is not empty. Looking costs no allocation while nothing changes.
// Main thread only.

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/Ref.h"
#include "hosts/common/TerminalDisplay.h"

namespace obl {
class Engine;
class Text;
class VideoDownloader;
}  // namespace obl

namespace obl::app {

class TerminalView {
public:
    explicit TerminalView(std::ostream& out);
    ~TerminalView();

    /// Looks at the scene once, after a frame.
    void Observe(Engine& engine);
    /// Prints a download progress line that is still held back.
    void Flush();

    static bool IsVisible(const Text& text);
    /// The text as a terminal line: without markup, line breaks as " / ",
    /// other control characters escaped (TerminalLine).
    static std::string Line(const Text& text);
    /// Every visible text of the engine's scene as a terminal line, the
    /// download display's included.
    static std::vector<std::string> VisibleLines(const Engine& engine);

private:
    struct Shown {
        Ref<const Text> text;
        std::string raw;
        bool seen = false;
    };
    struct Panel {
        Ref<VideoDownloader> downloader;
        std::unique_ptr<TerminalDisplay> display;
        bool seen = false;
    };

    void ObserveDownloaders(Engine& engine);
    void ObserveText(const Text& text);
    bool IsPanelText(const Text& text) const;
    void DropUnseen();

    std::ostream& _out;
    std::vector<Shown> _shown;
    std::vector<Panel> _panels;
};

}  // namespace obl::app
