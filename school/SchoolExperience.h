#pragma once
// The school experience. For now only its class-level data: the experience
// id, the titles of its nine videos and their number, which the start scene
// reads to judge whether the school videos lie complete on the headset long
// before any school scene is loaded. The sequence that plays the videos will
// join this class as its component; the data stays class-wide and needs no
// instance.

#include <array>
#include <string_view>

namespace obl {

class SchoolExperience {
public:
    /// The school experience's id: its manifest on the server and its folder
    /// in the video store.
    static constexpr std::string_view ErlebnisKennung = "schule";

private:
    /// Display titles by 0-based index; the video of slot s is entry s − 1.
    /// The files themselves are named by the server manifest, not by these.
    static constexpr std::array<std::string_view, 9> VideoTitel{
        "Am Tor mit Direktor", "Ilvane mit Schülerschar", "Schülerin am Tank",
        "Im Unterricht",       "Brenold am Tank",         "Am Sanddamm",
        "Farm Pond",           "School Garden",           "Tanz",
    };

public:
    /// The number of school videos (the entries of VideoTitel).
    static constexpr int AnzahlVideos = static_cast<int>(VideoTitel.size());
};

}  // namespace obl
