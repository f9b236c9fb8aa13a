/*
 * Removes what an earlier installation's list names and the current list no longer does.
 * ObsoleteFiles matches the two lists' files by PathKey, and RemoveObsoleteFiles deletes each
 * leftover under installDir through UninstallSystem, then tries the earlier tree's folders,
 * sorting each outcome into an ObsoleteRemovalReport.
 */
#include "uninstall/Upgrade.h"

#include <unordered_set>

namespace vo {

std::vector<std::u16string> ObsoleteFiles(const UninstallList& earlier, const UninstallList& current) {
  std::unordered_set<std::u16string> kept;
  // Files are matched by key, not by spelling, so two paths with one PathKey count as the same
  // kept file.
  for (const std::u16string& now : current.files) kept.insert(PathKey(now));
  std::vector<std::u16string> obsolete;
  for (const std::u16string& file : earlier.files)
    if (kept.count(PathKey(file)) == 0) obsolete.push_back(file);
  return obsolete;
}

ObsoleteRemovalReport RemoveObsoleteFiles(const UninstallList& earlier, const UninstallList& current,
                                          const std::u16string& installDir, UninstallSystem& system) {
  ObsoleteRemovalReport report;
  for (const std::u16string& file : ObsoleteFiles(earlier, current)) {
    switch (system.RemoveInstalledFile(installDir, file)) {
      case RemoveResult::Removed:
      case RemoveResult::LinkRemoved: report.filesRemoved.push_back(installDir + file); break;
      // A file already gone is recorded in no list.
      case RemoveResult::Missing: break;
      // The file was reached through a link, and it is reported apart from the files left.
      case RemoveResult::ThroughLink: report.filesBehindLinks.push_back(installDir + file); break;
      case RemoveResult::Failed: report.filesLeft.push_back(installDir + file); break;
    }
  }
  // A folder that still holds a file of the new version, or one of the
  // user's, is not empty and stays.
  for (const std::u16string& folder : InstallTreeFolders(earlier.files)) {
    const RemoveResult result = system.RemoveInstalledFolder(installDir, folder);
    if (result == RemoveResult::Removed || result == RemoveResult::LinkRemoved)
      report.foldersRemoved.push_back(installDir + folder);
  }
  return report;
}

}  // namespace vo
