#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "shell/RunGuard.h"

namespace vo {
namespace {

using test::U8;

TEST(RunGuardName, OneNamePerProductWhateverTheLanguageOrCase) {
  // FNV-1a of no input is its offset basis.
  EXPECT_EQ(U8(RunGuardName(u"", u"")), "Global\\CorvennaSetup.CBF29CE484222325");
  const std::u16string drawvane = RunGuardName(u"Corvenna Drawvane", u"柯雯纳画图");
  EXPECT_EQ(drawvane.size(), std::u16string(u"Global\\CorvennaSetup.").size() + 16);
  EXPECT_EQ(RunGuardName(u"CORVENNA DRAWVANE", u""), drawvane);
  EXPECT_NE(RunGuardName(u"Corvenna Drawvane 2", u"柯雯纳画图"), drawvane);
  // Without an English name the Chinese one stands for the product.
  EXPECT_EQ(RunGuardName(u"", u"柯雯纳画图"), RunGuardName(u"柯雯纳画图", u""));
  EXPECT_NE(RunGuardName(u"", u"柯雯纳画图"), drawvane);
}

// Mutexes belong to threads: the other run is played by a thread.
struct Holder {
  std::u16string name;
  HANDLE release = nullptr;   // set: let the guard go
  HANDLE acquired = nullptr;  // set once held
  bool abandon = false;       // end the thread without releasing
};

DWORD WINAPI HoldGuard(void* argument) {
  Holder& holder = *static_cast<Holder*>(argument);
  HeldMutex guard;
  if (AcquireRunGuard(holder.name, 5000, guard) != RunGuardState::Held) return 1;
  ::SetEvent(holder.acquired);
  ::WaitForSingleObject(holder.release, 10000);
  if (holder.abandon) {
    ::CloseHandle(guard.release());  // ends holding it, as a run that crashed
  }
  return 0;
}

TEST(RunGuard, ASecondRunWaitsUntilTheFirstLetsGoOrEnds) {
  for (bool abandon : {false, true}) {
    SCOPED_TRACE(abandon ? "the first run ends holding it" : "the first run lets it go");
    Holder holder{RunGuardName(abandon ? u"Guard Test Abandoned" : u"Guard Test", u""),
                  ::CreateEventW(nullptr, TRUE, FALSE, nullptr), ::CreateEventW(nullptr, TRUE, FALSE, nullptr),
                  abandon};
    UniqueHandle release(holder.release), acquired(holder.acquired);
    UniqueHandle thread(::CreateThread(nullptr, 0, HoldGuard, &holder, 0, nullptr));
    ASSERT_EQ(::WaitForSingleObject(holder.acquired, 5000), WAIT_OBJECT_0);

    HeldMutex second;
    EXPECT_EQ(AcquireRunGuard(holder.name, 100, second), RunGuardState::Busy);
    EXPECT_FALSE(second);
    ::SetEvent(holder.release);
    EXPECT_EQ(AcquireRunGuard(holder.name, 5000, second), RunGuardState::Held);
    EXPECT_TRUE(second);
    ::WaitForSingleObject(thread.get(), 5000);
  }
}

}  // namespace
}  // namespace vo
