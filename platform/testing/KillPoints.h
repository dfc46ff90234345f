// Kills a child program at a chosen file call, for the tests of what a kill or a power
// cut leaves on the medium: the child runs traced, is stopped as it enters its n-th
// call that changes a file (an open for writing, a write, a sync, a rename, a removal,
// a new folder or link, a cut to length) and is killed there, before that call does
// anything. Every thread of the child counts. Writes to the standard streams are no
// file calls.
#pragma once
#include <string>
#include <vector>

namespace platform::test {

enum class ChildEnd {
  kKilled,    // stopped and killed before its n-th file call
  kFinished,  // ended by itself before it came to that call
  kFailed,    // could not be started or traced
};

// Runs program with its arguments (the standard streams go nowhere) and kills it before
// its n-th file call, counted from 1.
ChildEnd KillAtFileCall(const std::vector<std::string>& argv, int n);

}  // namespace platform::test
