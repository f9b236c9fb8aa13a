/*
 * Takes the product's named mutex by waiting on it: once for a silent run, or in half-second tries
 * that ask the user whether to go on.
 */
#include "shell/RunGuard.h"

namespace vo {

RunGuardState AcquireRunGuard(const std::u16string& name, uint32_t waitMilliseconds, HeldMutex& held) {
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, WStr(name));
  // Made by a run of another user, it may refuse full access: waiting on it
  // needs SYNCHRONIZE only.
  if (!mutex && ::GetLastError() == ERROR_ACCESS_DENIED) mutex = ::OpenMutexW(SYNCHRONIZE, FALSE, WStr(name));
  // A mutex that can be neither made nor opened leaves the run unguarded rather than stopping it.
  if (!mutex) return RunGuardState::Unavailable;
  switch (::WaitForSingleObject(mutex, waitMilliseconds)) {
    case WAIT_OBJECT_0:
    // An abandoned mutex still passes ownership to this thread, so it is kept as held.
    case WAIT_ABANDONED:
      held.reset(mutex);
      return RunGuardState::Held;
    case WAIT_TIMEOUT:
      ::CloseHandle(mutex);
      return RunGuardState::Busy;
    default:
      ::CloseHandle(mutex);
      return RunGuardState::Unavailable;
  }
}

RunGuardState TakeRunGuard(const std::u16string& name, bool silent, const std::function<bool()>& askRetry,
                           HeldMutex& held) {
  if (silent) return AcquireRunGuard(name, kSilentRunGuardWaitMilliseconds, held);
  for (;;) {
    const RunGuardState state = AcquireRunGuard(name, 500, held);
    if (state != RunGuardState::Busy || !askRetry()) return state;
  }
}

}  // namespace vo
