#include "engine/Physics.h"

namespace obl {

void Physics::Step() { (void)_engine; }

}  // namespace obl
