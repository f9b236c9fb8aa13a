/*
 * Windows side of the earlier installation: looked at before extraction and tidied after it.
 * SurveyEarlierInstallation reads the destination's Uninst.lst, asks the folder proposal logic
 * where an earlier copy lives, and pins that other folder and reads its list through the handle.
 * TidyEarlierInstallation later takes that survey: it removes files listHere names that the newly
 * written list drops, deletes stale uninstall entries, and runs the removal of otherFolder through
 * the pinned handle. RollBackUpgrade and CommitUpgrade end a journaled extraction either way. Each
 * public function here catches exceptions and only logs them, so a failure leaves the files and
 * entries as they were.
 */
#include "app/EarlierInstallation.h"

#include <windows.h>

#include <exception>

#include "app/SetupLog.h"
#include "shell/PinnedFolder.h"
#include "shell/ShellLinks.h"
#include "shell/UninstallEntry.h"
#include "shell/VoSysUtils.h"
#include "uninstall/Removal.h"
#include "uninstall/Upgrade.h"
#include "uninstall/WindowsUninstallSystem.h"
#include "wizard/DestinationFolder.h"
#include "wizard/WizardSystemWin.h"

namespace vo {
namespace {

std::string U8(const std::u16string& text) { return Utf16ToUtf8(text); }

// Adds one backslash unless one is already there, so "C:\A" and "C:\A\" compare alike under
// SamePath; an empty folder becomes "\".
std::u16string WithBackslash(std::u16string folder) {
  if (folder.empty() || folder.back() != u'\\') folder += u'\\';
  return folder;
}

// The folder's Uninst.lst, or nothing when it has none or it cannot be read.
std::optional<UninstallList> ReadList(const std::u16string& folder, const char* what) {
  // A missing list returns nullopt without a log line; an unreadable one is logged and also
  // returns nullopt, so the caller treats both as no installation here.
  const std::u16string path = folder + kUninstallListFileName;
  if (!FileExistsAt(path)) return std::nullopt;
  try {
    return ParseUninstallList(ReadWholeFile(path));
  } catch (const std::exception& e) {
    InstallerLog().Write(std::string("The list of ") + what + " " + U8(path) + " cannot be read, so nothing of it is "
                         "removed: " + e.what());
  }
  return std::nullopt;
}

// The Uninst.lst of a pinned folder, read through its handle; nothing when
// it has none, it is a link or it cannot be read.
std::optional<UninstallList> ReadPinnedList(HANDLE folder, const std::u16string& folderPath) {
  const std::u16string path = folderPath + kUninstallListFileName;
  try {
    // The list is read through the pinned handle, not by path; the path only names it in the log,
    // and an empty result means there is no list.
    std::optional<std::string> text = ReadWholeChild(ParentFolder(folder), kUninstallListFileName);
    if (!text) return std::nullopt;
    return ParseUninstallList(*text);
  } catch (const std::exception& e) {
    InstallerLog().Write("The list of the earlier installation " + U8(path) + " cannot be read, so nothing of it is "
                         "removed: " + e.what());
  }
  return std::nullopt;
}

void LogPaths(const char* what, const std::vector<std::u16string>& paths) {
  for (const std::u16string& path : paths) InstallerLog().Write(std::string(what) + " " + U8(path));
}

}  // namespace

EarlierInstallation SurveyEarlierInstallation(const ProductSettings& settings, const std::u16string& installDir) {
  EarlierInstallation earlier;
  earlier.currentKey = settings.ProductName;
  earlier.perUser = settings.PerUser;
  try {
    // A list found here makes the run an in-place upgrade (UpgradesInPlace).
    earlier.listHere = ReadList(installDir, "the version in the destination folder");
    if (earlier.listHere)
      InstallerLog().Write("The destination folder holds an installation listing " +
                           std::to_string(earlier.listHere->files.size()) + " files; it is updated");

    // The wizard's own folder search, run without a window, finds where an earlier copy is
    // installed.
    WindowlessProposalSource source;
    FolderProposal found =
        ProposeInstallFolder(source, settings.ProductName, settings.ExeBaseName, settings.CompanyFolder,
                             settings.PerUser);
    // An installation of the other architecture is replaced wherever this
    // run installs; its entries are in the 32-bit registry view.
    const bool replacesOtherArchitecture =
        !found.replacedFolder.empty() && !SamePath(LongPath(WithBackslash(found.replacedFolder)), LongPath(installDir));
    if (replacesOtherArchitecture) {
      InstallerLog().Write("Earlier x86 installation, replaced by this x64 one: " + U8(found.replacedFolder) +
                           " (version " + U8(found.replacedVersion) + ", " + U8(found.replacedWhere) + ")");
      found.folder = found.replacedFolder;
      found.origin = FolderProposalOrigin::UninstallEntry;
      found.entryWhere = found.replacedWhere;
      earlier.otherView = RegistryView::k32Bit;
    } else {
      // A proposal that only comes from the Program Files default is treated as no earlier copy,
      // so only listHere is kept.
      if (found.origin == FolderProposalOrigin::ProgramFiles) return earlier;
      std::string line = "Earlier installation: " + U8(found.folder) + " (from " +
                         FolderProposalOriginText(found.origin);
      if (found.origin == FolderProposalOrigin::UninstallEntry)
        line += ", version " + U8(found.installedVersion) + ", " + U8(found.entryWhere);
      InstallerLog().Write(line + ")");
    }

    const std::u16string folder = WithBackslash(found.folder);
    // The earlier copy is the destination itself: listHere already covers it, and there is nothing
    // to remove elsewhere.
    if (SamePath(LongPath(folder), LongPath(installDir))) return earlier;
    // Any user can write HKEY_CURRENT_USER: its entry may propose a folder,
    // but this elevated run removes nothing on its word.
    if (!settings.PerUser && found.origin == FolderProposalOrigin::UninstallEntry &&
        found.entryWhere.rfind(u"HKEY_LOCAL_MACHINE", 0) != 0) {
      InstallerLog().Write("The entry " + U8(found.entryWhere) + " is one any user can write; " + U8(folder) +
                           " stays as it is");
      return earlier;
    }
    // A folder that cannot be pinned is left alone; from here the list read and the later removal
    // both go through this handle.
    PinnedHandle pin = PinFolderByPath(folder, true);
    if (!pin) return earlier;
    earlier.otherList = ReadPinnedList(pin.handle.get(), folder);
    // Only a list of this product: a shortcut of the same name may lead to
    // another one's folder.
    if (earlier.otherList && earlier.otherList->productNameEn != settings.ProductName &&
        earlier.otherList->productNameZh != settings.ProductName) {
      InstallerLog().Write("The list in " + U8(folder) + " is another product's; that folder stays as it is");
      earlier.otherList.reset();
    }
    // Only a list of this product keeps the folder and its handle; otherwise the handle closes
    // when pin goes out of scope.
    if (earlier.otherList) {
      earlier.otherFolder = folder;
      earlier.otherFolderPin = std::move(pin.handle);
    }
  } catch (const std::exception& e) {
    // The survey keeps whatever it had filled in before the error.
    InstallerLog().Write(std::string("Could not look for an earlier installation: ") + e.what());
  } catch (...) {
    InstallerLog().Write("Could not look for an earlier installation");
  }
  return earlier;
}

void RollBackUpgrade(JournalingFileSystem& journal) {
  const RollbackReport report = journal.Rollback();
  LogPaths("Restored the earlier version's", report.restored);
  LogPaths("Removed the new file", report.removed);
  LogPaths("Could not restore the earlier version's", report.notRestored);
  LogPaths("Could not remove the new file", report.notRemoved);
  LogPaths("Removed the new folder", report.foldersRemoved);
  // The run counts as fully restored only when no file was left unrestored or unremoved; removed
  // folders do not affect it.
  if (report.notRestored.empty() && report.notRemoved.empty()) {
    InstallerLog().Write("The earlier version is as it was before this run");
  } else {
    InstallerLog().Write("The earlier version could not be restored completely; copies set aside end in .stp-old");
  }
}

void CommitUpgrade(JournalingFileSystem& journal) {
  // Commit returns the set-aside copies it could not delete; each is logged.
  LogPaths("Could not delete the earlier version's set-aside copy", journal.Commit());
}

void TidyEarlierInstallation(const EarlierInstallation& earlier, const std::u16string& installDir,
                             const std::optional<std::string>& writtenList) {
  try {
    // Removal in the destination goes by path (no pinned handle) in this build's own registry
    // view.
    WindowsUninstallSystem system(nullptr, RegistryView::kOwn, earlier.perUser);
    if (earlier.listHere) {
      std::optional<UninstallList> current;
      // The list comes from the package, not the disk; when it is absent or unparsable, no
      // obsolete files are removed, but the entry cleanup below still runs.
      if (writtenList) {
        try {
          current = ParseUninstallList(*writtenList);
        } catch (const std::exception& e) {
          InstallerLog().Write(std::string("The new version's list cannot be read, so nothing earlier is removed: ") +
                               e.what());
        }
      } else {
        InstallerLog().Write("The package carries no uninstall list, so nothing earlier is removed");
      }
      if (current) {
        const ObsoleteRemovalReport report = RemoveObsoleteFiles(*earlier.listHere, *current, installDir, system);
        LogPaths("Removed the earlier version's file", report.filesRemoved);
        LogPaths("Removed the earlier version's empty folder", report.foldersRemoved);
        LogPaths("Could not remove the earlier version's file", report.filesLeft);
        LogPaths("Left the earlier version's file behind a link:", report.filesBehindLinks);
      }
      for (const std::u16string& key : earlier.listHere->uninstallKeys) {
        // This run's own key is kept, and so is an entry whose uninstall command points outside
        // installDir, since it belongs to another copy; for example, the other language's name
        // registered for this folder is deleted.
        if (key == earlier.currentKey || !PathLiesIn(system.EntryUninstallString(key), installDir)) continue;
        const bool removed = system.DeleteUninstallEntry(key) == RemoveResult::Removed;
        InstallerLog().Write((removed ? "Removed the earlier uninstall entry " : "Could not remove the earlier "
                                                                                 "uninstall entry ") + U8(key));
      }
#if defined(_WIN64)
      // An x86 installation updated in place by this x64 one: its entries in
      // the 32-bit view would list the product twice.
      if (!earlier.perUser) {
        // currentKey is not skipped here: in the 32-bit view even this run's name is a duplicate
        // of the entry just written in the own view.
        WindowsUninstallSystem x86View(nullptr, RegistryView::k32Bit);
        for (const std::u16string& key : earlier.listHere->uninstallKeys) {
          if (!PathLiesIn(x86View.EntryUninstallString(key), installDir)) continue;
          const bool removed = x86View.DeleteUninstallEntry(key) == RemoveResult::Removed;
          InstallerLog().Write((removed ? "Removed the x86 installation's uninstall entry " :
                                          "Could not remove the x86 installation's uninstall entry ") + U8(key));
        }
      }
#endif
    }
    if (earlier.otherList) {
      InstallerLog().Write("Removing the earlier installation in " + U8(earlier.otherFolder));
      // The removal acts through the pinned folder handle and in the registry view the survey
      // chose (32-bit for a replaced x86 copy).
      WindowsUninstallSystem pinnedSystem(earlier.otherFolderPin.get(), earlier.otherView, earlier.perUser);
      const RemovalReport report = RunRemoval(*earlier.otherList, earlier.otherFolder, u"", pinnedSystem);
      InstallerLog().Write("Removed " + std::to_string(report.filesRemoved) + " files and " +
                           std::to_string(report.foldersRemoved) + " folders of the earlier installation");
      LogPaths("Removed the earlier shortcut", report.shortcutsRemoved);
      LogPaths("Removed the earlier uninstall entry", report.entriesRemoved);
      LogPaths("Could not remove", report.filesLeft);
      LogPaths("Left behind a link:", report.filesBehindLinks);
      LogPaths("Kept the folder, which holds other files:", report.foldersKept);
    }
  } catch (const std::exception& e) {
    InstallerLog().Write(std::string("Could not tidy up the earlier installation: ") + e.what());
  } catch (...) {
    InstallerLog().Write("Could not tidy up the earlier installation");
  }
}

std::u16string NewerInstalledVersion(const std::u16string& ourVersion, bool perUser) {
  std::u16string newest;
  try {
    // Entries under both language names are gathered, so a newer version installed in the other
    // language also counts.
    const std::vector<FoundUninstallEntry> entries = FindUninstallEntries(
        kUninstallRootKeyPath, {LoadProductSetting(kSettingProductNameEn), LoadProductSetting(kSettingProductNameZh)});
    for (const FoundUninstallEntry& entry : entries) {
      // rfind at position 0 is a prefix test: only entries in the hive matching perUser count.
      if (entry.where.rfind(perUser ? u"HKEY_CURRENT_USER" : u"HKEY_LOCAL_MACHINE", 0) != 0) continue;
      if (CompareVersions(entry.displayVersion, ourVersion) != VersionRelation::Newer) continue;
      // Keeps the highest: with ourVersion 2.0, entries 1.9, 2.1 and 3.0 give 3.0, and 1.9 is
      // skipped as not newer.
      if (newest.empty() || CompareVersions(newest, entry.displayVersion) == VersionRelation::Older)
        newest = entry.displayVersion;
    }
  } catch (const std::exception& e) {
    // After an error, whatever was found before it is returned; an empty result does not stop the
    // run.
    InstallerLog().Write(std::string("Could not read the installed versions: ") + e.what());
  }
  return newest;
}

void RemoveOtherLanguageShortcuts(const ProductSettings& settings, const std::u16string& installDir) {
  try {
    const std::u16string nameEn = LoadProductSetting(kSettingProductNameEn);
    const std::u16string nameZh = LoadProductSetting(kSettingProductNameZh);
    // When this run's name is the English one, the other is the Chinese one; any other name counts
    // as the Chinese one, so the English one is the other.
    const std::u16string& other = settings.ProductName == nameEn ? nameZh : nameEn;
    // With no second name, or both names alike, no shortcut can belong to another language.
    if (other.empty() || other == settings.ProductName) return;
    WindowsUninstallSystem system(nullptr, RegistryView::kOwn, settings.PerUser);
    std::vector<std::u16string> folders = system.ShortcutFolders();
    // The company folder in the Start menu is added to the shortcut folders only when it resolves
    // to a path.
    const std::u16string startMenu = StartMenuShortcutFolder(system.ProgramsFolder(), settings.CompanyFolder);
    if (!startMenu.empty()) folders.push_back(startMenu);
    for (const std::u16string& folder : folders) {
      const std::u16string link = folder + u"\\" + ShortcutFileName(other);
      // Only a shortcut into this installation: another copy keeps its own.
      if (!PathLiesIn(system.ShortcutTarget(link), installDir)) continue;
      // Each link is built as folder plus the other name's shortcut file name; a failed removal is
      // only logged.
      const bool removed = system.RemoveFile(link) == RemoveResult::Removed;
      InstallerLog().Write((removed ? "Removed the other language's shortcut " : "Could not remove the other "
                                                                                 "language's shortcut ") + U8(link));
    }
  } catch (const std::exception& e) {
    InstallerLog().Write(std::string("Could not look for the other language's shortcuts: ") + e.what());
  }
}

}  // namespace vo
