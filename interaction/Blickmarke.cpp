/*
 * Keeps one program-wide register of Liste entries, created on first use and read by reference.
 */
#include "interaction/Blickmarke.h"

#include <algorithm>

#include "engine/ThreadCheck.h"
namespace obl {

namespace {
std::vector<Blickmarken::Liste>& Register() {
    static std::vector<Blickmarken::Liste> listen;
    return listen;
}
}  // namespace

void Blickmarken::Melde(Liste liste) {
    OBL_ASSERT_MAIN_THREAD();
    auto& listen = Register();
    // An entry equal to a listed one is skipped, so readers meet it once.
    if (std::find(listen.begin(), listen.end(), liste) == listen.end()) {
        listen.push_back(liste);
    }
}

const std::vector<Blickmarken::Liste>& Blickmarken::Listen() {
    OBL_ASSERT_MAIN_THREAD();
    return Register();
}

}  // namespace obl
