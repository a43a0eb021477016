#include "interaction/Blickmarke.h"

#include <algorithm>

namespace obl {

namespace {
std::vector<Blickmarken::Liste>& Register() {
    static std::vector<Blickmarken::Liste> listen;
    return listen;
}
}  // namespace

void Blickmarken::Melde(Liste liste) {
    auto& listen = Register();
    if (std::find(listen.begin(), listen.end(), liste) == listen.end()) {
        listen.push_back(liste);
    }
}

const std::vector<Blickmarken::Liste>& Blickmarken::Listen() { return Register(); }

}  // namespace obl
