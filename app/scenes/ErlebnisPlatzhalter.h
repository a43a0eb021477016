#pragma once
// Stands in an experience scene whose experience is not built yet: it logs
// one line saying so when the scene starts. The scene around it holds its
// own downloader and Recenterer, as the finished scene will.

#include <string>

#include "engine/Component.h"

namespace obl::app {

class ErlebnisPlatzhalter : public Component {
public:
    std::string meldung;

protected:
    void Start() override;
};

}  // namespace obl::app
