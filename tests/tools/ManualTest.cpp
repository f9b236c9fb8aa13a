// The manual that ships (tools/README.md, installed as stpack.md) names
// everything a publisher meets: every product.ini setting the tool reads,
// every switch and exit code of the installer and of Uninst.exe, and every
// command of the tool. Built from the same tables the programs use, so a
// setting or a code added without a word in the manual fails here.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/CommandLine.h"
#include "settings/ProductSettingsFile.h"
#include "uninstall/Removal.h"

namespace vo {
namespace {

std::string Manual() {
  std::ifstream file(CORVENNA_MANUAL, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(Manual, NamesEverySettingSwitchExitCodeAndCommand) {
  const std::string manual = Manual();
  ASSERT_FALSE(manual.empty()) << CORVENNA_MANUAL;
  for (const ProductSettingKey& key : ProductSettingKeys()) {
    EXPECT_NE(manual.find("| `" + std::string(key.name) + "` |"), std::string::npos) << key.name;
  }
  for (const char* text : {"`/S`", "`/D=", "`/LOG=", "`/?`", "`/ALLOWDOWNGRADE`", "`--set", "`--sign", "{in}", "{out}", "`--files-outside`",
                           "stpack manifest", "stpack init", "stpack make", "stpack verify", "stpack extract",
                           "stpack list", "stpack-try"}) {
    EXPECT_NE(manual.find(text), std::string::npos) << text;
  }
  for (int code : {kExitInstalled, kExitCancelled, kExitProductRunning, kExitExtractionFailed, kExitDamaged,
                   kExitBadCommandLine, kExitAnotherRun, kExitNewerInstalled}) {
    EXPECT_NE(manual.find("| installer | " + std::to_string(code) + " |"), std::string::npos) << code;
  }
  for (int code : {kUninstallComplete, kUninstallPartial, kProductRunning, kListUnreadable, kUninstallCancelled,
                   kUninstallBusy, kUninstallRestartRequired}) {
    EXPECT_NE(manual.find("| `Uninst.exe` | " + std::to_string(code) + " |"), std::string::npos) << code;
  }
}

}  // namespace
}  // namespace vo
