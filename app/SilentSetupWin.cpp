/*
 * Installs without the wizard, in a fixed order of checks. It reads the product settings, verifies
 * the package digest and its table, and refuses a downgrade unless policy or command line allows
 * it. It then settles and creates the destination folder and hands an UnattendedInstallation to
 * RunUnattendedInstallation. Each step reports to the shared installer log. Every refusal returns
 * an exit code before the installation starts, which is why those messages say nothing was
 * written.
 */
#include "app/SilentSetup.h"

#include <windows.h>

#include "app/EarlierInstallation.h"
#include "app/EmbeddedPackage.h"
#include "app/Global.h"
#include "app/InstallationRun.h"
#include "app/SetupLog.h"
#include "shell/ShellError.h"
#include "shell/ShellLinks.h"
#include "shell/UniqueHandle.h"
#include "shell/VoSysUtils.h"
#include "wizard/DestinationFolder.h"
#include "wizard/WizardController.h"
#include "wizard/WizardSystemWin.h"

namespace vo {
namespace {

std::string U8(const std::u16string& text) { return Utf16ToUtf8(text); }

// Accepts a drive root prefix such as "C:\Apps" or a UNC prefix "\\server". "C:Apps" and "Apps"
// fail.
bool IsFullPath(const std::u16string& folder) {
  return (folder.size() >= 3 && folder[1] == u':' && folder[2] == u'\\') ||
         (folder.size() >= 3 && folder[0] == u'\\' && folder[1] == u'\\');
}

}  // namespace

int RunSilentSetup(const SetupCommandLine& command) {
  SetupLog& log = InstallerLog();
  ProductSettings settings;
  try {
    // Invalid settings throw EProductSettingError; the run then stops with kExitDamaged.
    settings = ReadProductSettings(LoadProductSetting, UiLanguage);
  } catch (const EProductSettingError& e) {
    log.Write("The installer's product settings are invalid: " + U8(e.Message()) + "\nNothing was written.");
    return kExitDamaged;
  }
  log.Write(FormatSettingsEntry(settings, {RunningWindowClass, RunningWindowTitle, RunningWindowTitleAlt}, UiLanguage));

  // The package is checked before anything is written, through the
  // installer's own file, which the extraction reads too.
  InstallerImage& installer = RunningInstaller();
  // The lambda lets the check open the package stream itself from the running installer.
  const DigestCheckResult check =
      CheckPackageDigest([&installer] { return installer.OpenPackage(); }, installer.PackageDigest());
  // Seconds become whole milliseconds, truncated: 0.0127 s is logged as 12 ms.
  log.Write("Package check: " + check.detail + " (" + std::to_string(int(check.seconds * 1000)) + " ms)");
  if (check.verdict != DigestVerdict::Intact) {
    log.Write("The installer is damaged; download it again. Nothing was written.");
    return kExitDamaged;
  }
  // A returned text means the package table is unusable; none means it passed.
  if (std::optional<std::string> fault = PackageTableFault(installer)) {
    log.Write("The installer is damaged: " + *fault + "\nNothing was written.");
    return kExitDamaged;
  }
  // When no total is available, no size line is logged.
  if (std::optional<int64_t> total = EmbeddedUnpackedTotal(installer))
    log.Write("The package unpacks to " + FormatLogBytes(*total));

  // A newer version installed: replaced only where the publisher allows it,
  // or, when the publisher leaves it to the user, the command line does.
  const std::u16string newer = NewerInstalledVersion(settings.ProductVersion, settings.PerUser);
  // An empty string means no newer version is installed, and the downgrade decision is skipped.
  if (!newer.empty()) {
    // Allow always replaces, Refuse never does, and Ask replaces only when the command line sets
    // allowDowngrade.
    const bool allowed = settings.Downgrade == DowngradePolicy::Allow ||
                         (settings.Downgrade == DowngradePolicy::Ask && command.allowDowngrade);
    const char* why = settings.Downgrade == DowngradePolicy::Allow  ? "; the product allows replacing it"
                      : settings.Downgrade == DowngradePolicy::Refuse ? "; the product refuses to replace it. Nothing was written."
                      : allowed ? "; /ALLOWDOWNGRADE allows replacing it"
                                : "; /ALLOWDOWNGRADE would allow replacing it. Nothing was written.";
    log.Write("Version " + U8(newer) + " is installed, newer than " + U8(settings.ProductVersion) + why);
    // Only a refused downgrade stops here; an allowed one carries on with the install.
    if (!allowed) return kExitNewerInstalled;
  }

  // A folder given with /D= is used as typed; only a proposed folder goes through IsFullPath.
  std::u16string folder = command.installFolder;
  if (!folder.empty()) {
    log.Write("Destination folder (/D=): " + U8(folder));
  } else {
    WindowlessProposalSource source;
    const FolderProposal proposal = ProposeInstallFolder(source, settings.ProductName, settings.ExeBaseName,
                                                         settings.CompanyFolder, settings.PerUser);
    folder = proposal.folder;
    log.Write("Destination folder (proposed from " + std::string(FolderProposalOriginText(proposal.origin)) +
              "): " + U8(folder));
    if (proposal.origin == FolderProposalOrigin::UninstallEntry) {
      log.Write("Installed there: version " + U8(proposal.installedVersion) + " (" + U8(proposal.entryWhere) +
                "); it is replaced by " + U8(settings.ProductVersion));
    }
    // A proposal that is not a full path would resolve against the current directory, so the run
    // stops instead.
    if (!IsFullPath(folder)) {
      log.Write("The proposed folder is not a full path (is PROGRAMFILES set?); give the folder with /D=. "
                "Nothing was written.");
      return kExitExtractionFailed;
    }
  }
  const std::u16string installDir = WizardController::NormalizeInstallDir(folder);
  // Whether the folder already existed is read before ForceDirectories, so the log reports a
  // creation only for a new folder.
  const DWORD attributes = ::GetFileAttributesW(WStr(installDir));
  const bool existed = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  if (!ForceDirectories(installDir)) {
    // GetLastError is read right after the failure, before logging can change it.
    const DWORD error = ::GetLastError();
    log.Write("Cannot create the destination folder " + U8(installDir) + ": " + U8(SystemErrorText(error)) +
              " (error " + std::to_string(error) + "). Nothing was written.");
    return kExitExtractionFailed;
  }
  if (!existed) log.Write("Created the destination folder " + U8(installDir));

  // The shortcuts the wizard ticks by default; Quick Launch only where it
  // shows that box.
  const WindowsVersion windows = GetWindowsVersion();
  // Quick Launch is requested only where the Windows major version is below 6.
  UnattendedInstallation job{settings, installDir, true, windows.major < 6};
  log.Write(std::string("Shortcuts: desktop") + (job.quickLaunchShortcut ? ", Quick Launch" : "") +
            "; the product is not started at the end");
  // The exit code of the unattended installation is the result of the whole silent run.
  return RunUnattendedInstallation(job);
}

}  // namespace vo
