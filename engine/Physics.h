#pragma once
// Trigger detection between colliders. The engine calls Step once per frame
// in its physics phase; overlap changes become OnTriggerEnter/OnTriggerExit
// calls on the components of both objects.

namespace obl {

class Engine;

class Physics {
public:
    explicit Physics(Engine& engine) : _engine(engine) {}
    void Step();

private:
    Engine& _engine;
};

}  // namespace obl
