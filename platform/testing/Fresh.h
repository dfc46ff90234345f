// Test support: the program's single objects built anew between tests.
#pragma once
#include <memory>

namespace platform::test {

// Builds each object anew in its place (its destructor, then its default constructor):
// the program's single objects (the hardware object, the settings record, the views)
// start a test as the program's start made them, whatever an earlier test of the same
// process left in them. Only while no thread uses them; the objects are built in the
// order given.
template <typename... T>
void MakeFresh(T&... objects) {
  (..., (std::destroy_at(&objects), std::construct_at(&objects)));
}

}  // namespace platform::test
