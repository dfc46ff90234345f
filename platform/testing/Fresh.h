// Test support: the program's single objects built anew between tests.
#pragma once
#include <memory>
#include <type_traits>

namespace platform::test {

// Builds each object anew in its place (its destructor, then its default constructor):
// the program's single objects (the hardware object, the settings record, the views)
// start a test as the program's start made them, whatever an earlier test of the same
// process left in them. A function given in place of an object is called: the reset of
// state that a source file keeps to itself (such as the relay latches). Only while no
// thread uses them; the parts are renewed in the order given.
template <typename... T>
void MakeFresh(T&... parts) {
  const auto renew = []<typename Part>(Part& part) {
    if constexpr (std::is_function_v<Part>) {
      part();
    } else {
      std::destroy_at(&part);
      std::construct_at(&part);
    }
  };
  (..., renew(parts));
}

}  // namespace platform::test
