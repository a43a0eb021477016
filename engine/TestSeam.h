#pragma once
// The one way tests reach a component's run-time state that no caller may
// set. The component keeps that state private and names the seam a friend:
//
//     template <class> friend struct TestSeam;   // or TestSeam<GameManager>
//
// and a test header specialises TestSeam<Component> with static accessors
// for exactly the fields a test needs to read or write (for instance
// tests/stoves/GameManagerSeam.h), so every such access is in one place and
// reads as what it is. Product code never specialises or uses it.

namespace obl {

template <class C>
struct TestSeam;

}  // namespace obl
