#pragma once
// One run of a product at a time. The installer and the uninstaller of a
// product hold one named mutex for their whole run, so that two of them never
// write, roll back or remove in one folder at once. The name comes from the
// product's English name (its Chinese one when it has none), the same for
// either language of the run and for the 32-bit and the 64-bit programs; it
// lives in the Global namespace, so runs in other sessions see it too.

#include <cstdint>
#include <functional>
#include <string>

namespace vo {

// "Global\CorvennaSetup.<16 hex digits>" for the product; the digits hash
// the name with ASCII letters upper-cased, so "Drawvane" and "DRAWVANE" are
// one product.
std::u16string RunGuardName(const std::u16string& productNameEn, const std::u16string& productNameZh);

enum class RunGuardState {
  Held,         // this run holds the guard until its owner goes
  Busy,         // another run held it for the whole wait
  Unavailable,  // the system refused the mutex: the run goes on unguarded
};

}  // namespace vo

#ifdef _WIN32
#include <windows.h>

#include "shell/UniqueHandle.h"

namespace vo {

struct HeldMutexTraits {  // a mutex this thread owns: released, then closed
  static HANDLE Invalid() { return nullptr; }
  static void Close(HANDLE h) {
    ::ReleaseMutex(h);
    ::CloseHandle(h);
  }
};
using HeldMutex = UniqueResource<HANDLE, HeldMutexTraits>;

// Waits up to waitMilliseconds for the guard of name; Held puts it in held.
// A guard its holder left without releasing (it crashed) counts as free.
RunGuardState AcquireRunGuard(const std::u16string& name, uint32_t waitMilliseconds, HeldMutex& held);

// How long a silent run waits for another run of the product to end.
constexpr uint32_t kSilentRunGuardWaitMilliseconds = 120000;

// The guard as the installer and the uninstaller take it: a silent run waits
// up to kSilentRunGuardWaitMilliseconds; otherwise, while another run holds
// it, askRetry is asked (a Retry/Cancel box) and true tries again. Busy when
// the wait ran out or askRetry said no.
RunGuardState TakeRunGuard(const std::u16string& name, bool silent, const std::function<bool()>& askRetry,
                           HeldMutex& held);

}  // namespace vo
#endif
