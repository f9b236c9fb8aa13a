// Starting a program through the desktop shell, which runs it in the shell's
// process with the user's rights. Needs a desktop with a shell window (a
// display, and under Wine its explorer desktop); skipped without one.

#include <gtest/gtest.h>

#include <string>

#include "ShellTestSupport.h"
#include "shell/DesktopLaunch.h"

namespace vo {
namespace {

TEST(DesktopLaunch, TheShellStartsTheProgram) {
  test::TempFolder folder(u"DesktopLaunch");
  const std::u16string script = folder.path() + u"\\start.bat";
  const std::u16string marker = folder.path() + u"\\started.txt";
  ASSERT_TRUE(test::WriteFileBytes(script, "@echo started> \"%~dp0started.txt\"\r\n"));
  if (!StartThroughDesktopShell(script)) GTEST_SKIP() << "no desktop shell window here";
  for (int i = 0; i < 200 && !test::FileExists(marker); ++i) ::Sleep(50);
  EXPECT_TRUE(test::FileExists(marker)) << "the shell did not run " << test::U8(script);
  for (int i = 0; i < 40 && !::DeleteFileW(WStr(marker)); ++i) ::Sleep(50);  // the script may still hold it
}

}  // namespace
}  // namespace vo
