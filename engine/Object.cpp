/*
 * Keeps the anchor's target set until this base destructor runs, after the derived destructors.
 */
#include "engine/Object.h"

namespace obl {

Object::Object(std::string name) : _name(std::move(name)), _anchor(std::make_shared<ObjectAnchor>()) {
    _anchor->target = this;
}

Object::~Object() { _anchor->target = nullptr; }

}  // namespace obl
