// Kill points for the tests of what a cut leaves behind. A program that links
// FileChangeKill.cpp counts its calls that change a file or folder (an open that may
// write or create, write, fsync, rename, link, unlink, mkdir, chmod); once armed, it
// kills itself (SIGKILL) on entering the nth of them, before the call is made, as a
// power cut or kill -9 at that point would leave its files. Its definitions stand in for
// the C library's, so only a test's child program links it.
#pragma once

namespace platform::test {

// Arms the kill at the nth change from now (from 1); 0 disarms it.
void KillAtFileChange(int n);

}  // namespace platform::test
