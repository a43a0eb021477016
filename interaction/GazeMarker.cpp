/*
 * Holds one program-wide list of marker sources, which Add fills and Lists hands out by reference.
 */
#include "interaction/GazeMarker.h"

#include <algorithm>

#include "engine/ThreadCheck.h"
namespace obl {

namespace {
std::vector<GazeMarkers::MarkerList>& AllLists() {
    static std::vector<GazeMarkers::MarkerList> listen;
    return listen;
}
}  // namespace

void GazeMarkers::Add(MarkerList liste) {
    OBL_ASSERT_MAIN_THREAD();
    auto& listen = AllLists();
    if (std::find(listen.begin(), listen.end(), liste) == listen.end()) {
        listen.push_back(liste);
    }
}

// The reference is to the live vector: a later Add may reallocate it, so keep no iterators across
// one.
const std::vector<GazeMarkers::MarkerList>& GazeMarkers::Lists() {
    OBL_ASSERT_MAIN_THREAD();
    return AllLists();
}

}  // namespace obl
