/*
 * Passes meldung and the component itself to the log on Start.
 */
#include "app/scenes/ErlebnisPlatzhalter.h"

#include "engine/Log.h"

namespace obl::app {

void ErlebnisPlatzhalter::Start() { Log::Info(meldung, this); }

}  // namespace obl::app
