/*
 * Finds the user's special folders in the Explorer's Shell Folders values, asking shell32 first
 * for the Programs folders, and reads and writes shortcuts through the shell link COM object.
 * CreateShortcut and ResolveShortcut each create their own link object. CreateStartMenuShortcut
 * makes the company folder, writes the link through CreateShortcut, and then checks that the file
 * exists. FindShortcutTargetDir tries the per-user folder, then the all-users one, and resolves
 * the first shortcut found.
 */
#include "shell/ShellLinks.h"

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "shell/Registry.h"
#include "shell/Shell32.h"
#include "shell/ShellError.h"
#include "shell/UniqueHandle.h"

namespace vo {
namespace {

// The same path under HKEY_CURRENT_USER (per-user folders) and
// HKEY_LOCAL_MACHINE (all-users folders, named "Common ...").
const char16_t kShellFoldersKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// Appended to the per-user AppData folder to give Quick Launch.
const char16_t kQuickLaunchSuffix[] = u"\\Microsoft\\Internet Explorer\\Quick Launch";

std::u16string ReadShellFolder(HKEY root, const std::u16string& valueName) {
  return RegReadStringValue(root, kShellFoldersKey, valueName);
}

std::u16string PerUserQuickLaunchFolder() {
  const std::u16string appData = ReadShellFolder(HKEY_CURRENT_USER, u"AppData");
  return appData.empty() ? std::u16string() : appData + kQuickLaunchSuffix;
}

std::u16string GuidText(REFGUID guid) {
  wchar_t text[40] = {};
  ::StringFromGUID2(guid, text, 40);
  return U16(text);
}

// True for an existing file, following a symbolic link to its target; false
// for folders.
bool FileExists(const std::u16string& path) {
  const DWORD attributes = ::GetFileAttributesW(WStr(path));
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  // A plain file needs nothing more; a reparse point is opened so that a link to a missing target
  // reads as absent.
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
  // Zero access asks for no rights, and without the reparse-point flag the open follows the link
  // to its target.
  UniqueFile target(::CreateFileW(WStr(path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return bool(target);
}

// A Programs folder of the Start menu: the shell's answer, else the value
// the registry keeps of it.
std::u16string ProgramsFolder(int csidl, HKEY root, const char16_t* valueName) {
  wchar_t path[MAX_PATH] = {};
  if (SUCCEEDED(shell32::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)) && path[0]) {
    // Terminated in case the shell filled the whole buffer.
    path[MAX_PATH - 1] = L'\0';
    std::u16string folder = U16(path);
    while (folder.size() > 3 && folder.back() == u'\\') folder.pop_back();
    return folder;
  }
  return ReadShellFolder(root, valueName);
}

}  // namespace

std::u16string GetShellFolderPath(uint8_t location) {
  switch (location) {
    case kDesktopFolder: return ReadShellFolder(HKEY_CURRENT_USER, u"Desktop");
    case kQuickLaunchFolder: return PerUserQuickLaunchFolder();
    case kSendToFolder: return ReadShellFolder(HKEY_CURRENT_USER, u"SendTo");
    case kStartMenuFolder: return ReadShellFolder(HKEY_CURRENT_USER, u"Start Menu");
    case kStartupFolder: return ReadShellFolder(HKEY_CURRENT_USER, u"Startup");
    case kCommonProgramsFolder: return ProgramsFolder(CSIDL_COMMON_PROGRAMS, HKEY_LOCAL_MACHINE, u"Common Programs");
    case kUserProgramsFolder: return ProgramsFolder(CSIDL_PROGRAMS, HKEY_CURRENT_USER, u"Programs");
    default: return {};
  }
}

void CreateShortcut(const std::u16string& target, const std::u16string& arguments, const std::u16string& name,
                    uint8_t location, const std::u16string& subfolder) {
  ComPtr<IUnknown> object;
  // IUnknown is asked for first, so a failure to create and a missing interface raise different
  // errors.
  const HRESULT hr = ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                        IID_IUnknown, object.put_void());
  if (FAILED(hr)) throw EShellError(SystemErrorText(hr) + u", ClassID: " + GuidText(CLSID_ShellLink));
  ComPtr<IShellLinkW> link;
  ComPtr<IPersistFile> file;
  if (FAILED(object->QueryInterface(IID_IShellLinkW, link.put_void())) ||
      FAILED(object->QueryInterface(IID_IPersistFile, file.put_void())))
    throw EShellError(u"Interface not supported");

  link->SetPath(WStr(target));
  link->SetArguments(WStr(arguments));
  // The working directory is the target's folder, backslash included, or empty when target has no
  // folder part.
  link->SetWorkingDirectory(WStr(PathFolderPart(target)));

  const std::u16string fileName = ShortcutFileName(name);
  const std::u16string folder = GetShellFolderPath(location);
  // The link object is created before this check, so a failing COM setup raises even when the
  // folder is unknown.
  if (folder.empty()) return;
  // A missing folder or missing rights leave no shortcut; the caller is not told.
  file->Save(WStr(ShortcutLinkPath(folder, subfolder, fileName)), FALSE);
}

std::u16string CreateStartMenuShortcut(const std::u16string& target, const std::u16string& name,
                                       const std::u16string& companyFolder, bool perUser) {
  const uint8_t location = perUser ? kUserProgramsFolder : kCommonProgramsFolder;
  const std::u16string folder = StartMenuShortcutFolder(GetShellFolderPath(location), companyFolder);
  if (folder.empty()) return {};
  // An existing company folder is shared with the publisher's other products.
  if (!companyFolder.empty()) ::CreateDirectoryW(WStr(folder), nullptr);
  // CreateShortcut looks the folder up again and saves into Programs\companyFolder, the same path
  // that link is built from below.
  CreateShortcut(target, u"", name, location, companyFolder);
  const std::u16string link = ShortcutLinkPath(folder, u"", ShortcutFileName(name));
  // CreateShortcut does not report the save's result, so the file's presence is the only sign that
  // the shortcut was written.
  return FileExists(link) ? link : std::u16string();
}

std::u16string FindShortcutTargetDir(const std::u16string& productName, const std::u16string& locationKey,
                                     bool withUserInterface) {
  std::u16string perUser;
  std::u16string allUsers;
  if (locationKey == u"QuickLaunch") {
    perUser = PerUserQuickLaunchFolder();
  } else {
    perUser = ReadShellFolder(HKEY_CURRENT_USER, locationKey);
    allUsers = ReadShellFolder(HKEY_LOCAL_MACHINE, u"Common " + locationKey);
  }
  // Per-user first; an empty allUsers, as for Quick Launch, is skipped below.
  for (const std::u16string& folder : {perUser, allUsers}) {
    // Without a folder the link path would fall under the root of the current drive.
    if (folder.empty()) continue;
    const std::u16string link = folder + u"\\" + productName + u".lnk";
    if (!FileExists(link)) continue;
    // The failure text holds no backslash or colon, so it gives an empty folder.
    const std::u16string targetFolder = PathFolderPart(ResolveShortcut(link, withUserInterface));
    if (!targetFolder.empty()) return targetFolder;
  }
  return {};
}

std::u16string ResolveShortcut(const std::u16string& linkPath, bool withUserInterface) {
  ComPtr<IShellLinkW> link;
  // In-process only, unlike CreateShortcut, which also allows a local server.
  HRESULT hr = ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void());
  if (FAILED(hr)) throw EShellError(SystemErrorText(hr));
  ComPtr<IPersistFile> file;
  hr = link->QueryInterface(IID_IPersistFile, file.put_void());
  if (FAILED(hr)) throw EShellError(SystemErrorText(hr));

  if (FAILED(file->Load(WStr(linkPath), STGM_READ))) return kUnresolvedLinkText;
  // SLR_NOUPDATE leaves the .lnk file unchanged even when the target has moved; SLR_NO_UI keeps
  // the shell from showing any window.
  const HRESULT resolved = withUserInterface ? link->Resolve(::GetActiveWindow(), SLR_NOUPDATE)
                                             : link->Resolve(nullptr, SLR_NOUPDATE | SLR_NO_UI);
  if (FAILED(resolved)) return kUnresolvedLinkText;
  wchar_t path[MAX_PATH] = {};
  WIN32_FIND_DATAW findData;
  // SLGP_UNCPRIORITY asks for a network target in UNC form.
  if (FAILED(link->GetPath(path, MAX_PATH, &findData, SLGP_UNCPRIORITY))) return kUnresolvedLinkText;
  // Terminated in case the path filled the whole buffer.
  path[MAX_PATH - 1] = L'\0';
  return U16(path);
}

}  // namespace vo
