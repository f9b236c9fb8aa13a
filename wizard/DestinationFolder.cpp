#include "wizard/DestinationFolder.h"

#include <cstdint>
#include <exception>

#include "settings/ProductSettings.h"

namespace vo {
namespace {

// Two folders that are the same for Windows, one maybe with a trailing
// backslash, letters compared without case (ASCII; enough for the one
// folder an installation's shortcut names).
bool SameFolder(std::u16string a, std::u16string b) {
  while (!a.empty() && a.back() == u'\\') a.pop_back();
  while (!b.empty() && b.back() == u'\\') b.pop_back();
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = char16_t(x - u'A' + u'a');
    if (y >= u'A' && y <= u'Z') y = char16_t(y - u'A' + u'a');
    if (x != y) return false;
  }
  return true;
}

// The folder of the product's shortcut, unless it leads into passedOver (an
// installation that is replaced, not proposed).
std::u16string ShortcutFolder(FolderProposalSource& source, const std::u16string& productName,
                              const std::u16string& locationKey, const std::u16string& passedOver) {
  // A shortcut that cannot be read (a shell folder value of the wrong type, a
  // missing shell link class) is no proposal; the next source is tried.
  try {
    std::u16string folder = source.FindShortcutTargetDir(productName, locationKey);
    if (!passedOver.empty() && SameFolder(folder, passedOver)) folder.clear();
    return folder;
  } catch (const std::exception&) {
    return {};
  }
}

std::vector<RegisteredInstallation> RegisteredInstallations(FolderProposalSource& source) {
  // A registry that cannot be read is no proposal either.
  try {
    return source.FindRegisteredInstallations();
  } catch (const std::exception&) {
    return {};
  }
}

bool IsFullFolderPath(const std::u16string& folder) {
  const bool drive = folder.size() >= 3 && ((folder[0] >= u'A' && folder[0] <= u'Z') ||
                                            (folder[0] >= u'a' && folder[0] <= u'z')) &&
                     folder[1] == u':' && folder[2] == u'\\';
  const bool share = folder.size() >= 5 && folder[0] == u'\\' && folder[1] == u'\\' && folder[2] != u'\\' &&
                     folder.find(u'\\', 2) != std::u16string::npos;
  return drive || share;
}

// The parts of a dotted version, or false when it is not one.
bool VersionParts(const std::u16string& text, std::vector<uint64_t>& parts) {
  if (text.empty()) return false;
  uint64_t part = 0;
  bool digits = false;
  for (char16_t c : text) {
    if (c == u'.') {
      if (!digits) return false;
      parts.push_back(part);
      part = 0;
      digits = false;
    } else if (c >= u'0' && c <= u'9') {
      if (part > (UINT64_MAX - 9) / 10) return false;  // too long to be a version number
      part = part * 10 + uint64_t(c - u'0');
      digits = true;
    } else {
      return false;
    }
  }
  if (!digits) return false;
  parts.push_back(part);
  return true;
}

// Where programs installed for one user go: the folder Windows itself uses
// for them (FOLDERID_UserProgramFiles) below the local application data.
std::u16string UserProgramsFolder(FolderProposalSource& source) {
  std::u16string local = source.EnvironmentValue(u"LOCALAPPDATA");
  if (local.empty()) {
    const std::u16string profile = source.EnvironmentValue(u"USERPROFILE");
    if (profile.empty()) return {};
    local = profile + u"\\Local Settings\\Application Data";
  }
  while (!local.empty() && local.back() == u'\\') local.pop_back();
  return local + u"\\Programs";
}

}  // namespace

std::u16string AcceptedInstallLocation(FolderProposalSource& source, const std::u16string& installLocation,
                                       const std::u16string& exeBaseName) {
  std::u16string folder = installLocation;
  while (folder.size() > 3 && folder.back() == u'\\') folder.pop_back();
  if (!IsFullFolderPath(folder) || folder.find(u'/') != std::u16string::npos) return {};
  const std::u16string dir = folder.back() == u'\\' ? folder : folder + u'\\';
  if (source.FileExists(dir + u"Uninst.exe")) return folder;
  if (!exeBaseName.empty() && source.FileExists(dir + exeBaseName + u".exe")) return folder;
  return {};
}

FolderProposal ProposeInstallFolder(FolderProposalSource& source, const std::u16string& productName,
                                    const std::u16string& exeBaseName, const std::u16string& companyFolder,
                                    bool perUser) {
  FolderProposal proposal;
  for (const RegisteredInstallation& entry : RegisteredInstallations(source)) {
    if (perUser && !entry.inUserHive) continue;  // another scope's installation
    std::u16string folder = AcceptedInstallLocation(source, entry.installLocation, exeBaseName);
    if (folder.empty()) continue;
    if (entry.otherArchitecture) {
      if (proposal.replacedFolder.empty()) {
        proposal.replacedFolder = folder;
        proposal.replacedVersion = entry.version;
        proposal.replacedWhere = entry.where;
      }
      continue;
    }
    // The folder box shows a drive's root without its backslash, as a
    // shortcut's folder is shown.
    if (folder.size() == 3) folder.pop_back();
    proposal.folder = folder;
    proposal.origin = FolderProposalOrigin::UninstallEntry;
    proposal.installedVersion = entry.version;
    proposal.entryWhere = entry.where;
    return proposal;
  }
  std::u16string dir = ShortcutFolder(source, productName, u"QuickLaunch", proposal.replacedFolder);
  proposal.origin = FolderProposalOrigin::QuickLaunchShortcut;
  if (dir.empty()) {
    dir = ShortcutFolder(source, productName, u"Desktop", proposal.replacedFolder);
    proposal.origin = FolderProposalOrigin::DesktopShortcut;
  }
  if (!dir.empty()) {
    dir.pop_back();  // the shortcut's folder ends in a backslash; the text does not
    proposal.folder = dir;
    return proposal;
  }
  proposal.origin = FolderProposalOrigin::ProgramFiles;
  proposal.folder = DefaultInstallFolder(perUser ? UserProgramsFolder(source) : source.EnvironmentValue(u"PROGRAMFILES"),
                                         companyFolder, exeBaseName);
  return proposal;
}

const char* FolderProposalOriginText(FolderProposalOrigin origin) {
  switch (origin) {
    case FolderProposalOrigin::UninstallEntry: return "the uninstall entry of an earlier installation";
    case FolderProposalOrigin::QuickLaunchShortcut: return "the Quick Launch shortcut of an earlier installation";
    case FolderProposalOrigin::DesktopShortcut: return "the desktop shortcut of an earlier installation";
    case FolderProposalOrigin::ProgramFiles: return "the program-files folder";
  }
  return "?";
}

VersionRelation CompareVersions(const std::u16string& installed, const std::u16string& ours) {
  std::vector<uint64_t> a, b;
  if (!VersionParts(installed, a) || !VersionParts(ours, b)) return VersionRelation::Other;
  const size_t count = a.size() > b.size() ? a.size() : b.size();
  a.resize(count, 0);
  b.resize(count, 0);
  for (size_t i = 0; i < count; ++i) {
    if (a[i] < b[i]) return VersionRelation::Older;
    if (a[i] > b[i]) return VersionRelation::Newer;
  }
  return VersionRelation::Same;
}

}  // namespace vo
