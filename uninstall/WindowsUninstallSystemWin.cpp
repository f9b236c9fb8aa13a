#include "uninstall/WindowsUninstallSystem.h"

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <optional>
#include <vector>

#include "shell/PinnedFolder.h"
#include "shell/Registry.h"
#include "shell/ShellError.h"
#include "shell/ShellLinks.h"
#include "shell/SystemLibrary.h"
#include "shell/UninstallEntry.h"
#include "shell/UniqueHandle.h"
#include "shell/VoSysUtils.h"

namespace vo {

namespace {

// How long RemoveFile waits for a file someone holds open: ten waits, a second in all.
constexpr int kSharedFileRetries = 10;
constexpr DWORD kSharedFileRetryMs = 100;

bool IsNotFound(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

RemoveResult OpenFailure() { return IsNotFound(::GetLastError()) ? RemoveResult::Missing : RemoveResult::Failed; }

// The whole content of an open file, at most a list's size.
std::string ReadOpenFile(HANDLE file, const std::string& quoted) {
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(file, &size)) throw EUninstallList("cannot read " + quoted + ": unknown size");
  // The list of even a large product is a few megabytes.
  if (uint64_t(size.QuadPart) > kMaxUninstallListBytes) {
    throw EUninstallList("cannot read " + quoted + ": its " + std::to_string(size.QuadPart) +
                         " bytes are more than any product's list (" + std::to_string(kMaxUninstallListBytes) + ")");
  }
  std::string data(size_t(size.QuadPart), '\0');
  DWORD done = 0;
  if (!data.empty() && (!::ReadFile(file, &data[0], DWORD(data.size()), &done, nullptr) || done != data.size()))
    throw EUninstallList("cannot read " + quoted);
  return data;
}

// Deletes the object `name` in folder by handle, as itself: a Windows link
// goes as the link. A link that Wine would follow is left alone.
RemoveResult RemoveChild(const ParentFolder& folder, const std::u16string& name) {
  PinnedHandle object = OpenChildForDeletion(folder, name);
  switch (object.outcome) {
    case PinOutcome::Opened: break;
    case PinOutcome::Missing: return RemoveResult::Missing;
    case PinOutcome::Link: return RemoveResult::ThroughLink;
    case PinOutcome::Failed: return RemoveResult::Failed;
  }
  const DWORD attributes = AttributesOf(object.handle.get());
  const bool link = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  if (!DeleteByHandle(object.handle.get())) return RemoveResult::Failed;
  return link ? RemoveResult::LinkRemoved : RemoveResult::Removed;
}

}  // namespace

std::u16string LongPath(const std::u16string& path) {
  const DWORD size = ::GetLongPathNameW(WStr(path), nullptr, 0);
  if (size == 0) return path;
  std::wstring buffer(size, L'\0');
  const DWORD length = ::GetLongPathNameW(WStr(path), &buffer[0], size);
  if (length == 0 || length >= size) return path;
  return U16(buffer.c_str(), length);
}

std::u16string RunningExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, &buffer[0], DWORD(buffer.size()));
    if (length < buffer.size()) return LongPath(U16(buffer.c_str(), length));
    buffer.resize(buffer.size() * 2);  // the name was cut
  }
}

std::string ReadWholeFile(const std::u16string& path) {
  const std::string quoted = "\"" + Utf16ToUtf8(path) + "\"";
  UniqueFile file(::CreateFileW(WStr(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) throw EUninstallList("cannot open " + quoted + " (" + Utf16ToUtf8(SystemErrorText(::GetLastError())) + ")");
  return ReadOpenFile(file.get(), quoted);
}

std::optional<std::string> ReadWholeChild(const ParentFolder& folder, const std::u16string& name) {
  const std::string quoted = "\"" + Utf16ToUtf8(name) + "\"";
  PinnedHandle file = OpenChildForReading(folder, name);
  switch (file.outcome) {
    case PinOutcome::Opened: return ReadOpenFile(file.handle.get(), quoted);
    case PinOutcome::Missing: return std::nullopt;
    case PinOutcome::Link: throw EUninstallList(quoted + " is a link to another place");
    case PinOutcome::Failed: break;
  }
  throw EUninstallList("cannot open " + quoted + " (" + Utf16ToUtf8(SystemErrorText(file.error)) + ")");
}

RemoveResult WindowsUninstallSystem::RemoveFile(const std::u16string& path) {
  // A shortcut may be open for a moment without delete sharing (a scanner, an
  // indexer, Wine's menu builder reading a link just saved): wait a little
  // for it rather than leave the shortcut behind.
  DWORD error = ERROR_SUCCESS;
  for (int attempt = 0;; ++attempt) {
    if (::DeleteFileW(WStr(path))) return RemoveResult::Removed;
    error = ::GetLastError();
    if (error != ERROR_SHARING_VIOLATION || attempt == kSharedFileRetries) break;
    ::Sleep(kSharedFileRetryMs);
  }
  if (IsNotFound(error)) return RemoveResult::Missing;
  // A read-only file refuses deletion until the attribute is cleared; put it
  // back when the file still cannot go.
  const DWORD attributes = ::GetFileAttributesW(WStr(path));
  if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    ::SetFileAttributesW(WStr(path), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
    if (::DeleteFileW(WStr(path))) return RemoveResult::Removed;
    ::SetFileAttributesW(WStr(path), attributes);
  }
  return RemoveResult::Failed;
}

RemoveResult WindowsUninstallSystem::RemoveFolder(const std::u16string& path) {
  if (::RemoveDirectoryW(WStr(path))) return RemoveResult::Removed;
  return IsNotFound(::GetLastError()) ? RemoveResult::Missing : RemoveResult::Failed;
}

const ParentFolder* WindowsUninstallSystem::PinWay(const std::u16string& installDir, const std::u16string& relative,
                                                   RemoveResult& fault) {
  if (fWay.empty() || !SamePath(fWayInstallDir, installDir)) {
    ReleaseWay();
    UniqueFile owned;
    if (!fInstallFolder) {
      PinnedHandle pinned = PinFolderByPath(installDir);
      if (!pinned) {
        fault = pinned.outcome == PinOutcome::Missing ? RemoveResult::Missing : RemoveResult::Failed;
        return nullptr;
      }
      owned = std::move(pinned.handle);
    }
    fWayInstallDir = installDir;
    const HANDLE root = owned ? owned.get() : fInstallFolder;
    fWay.push_back(WayFolder{{}, std::move(owned), ParentFolder(root)});
  }
  std::vector<std::u16string> parts;
  size_t start = 0;
  for (size_t end = relative.find(u'\\'); end != std::u16string::npos; end = relative.find(u'\\', start)) {
    if (end > start) parts.push_back(relative.substr(start, end - start));
    start = end + 1;
  }
  // Keeps the folders this way shares with the pinned one (fWay[0] is the
  // install folder), closes the rest.
  size_t shared = 0;
  while (shared < parts.size() && shared + 1 < fWay.size() && SamePath(parts[shared], fWay[shared + 1].name)) ++shared;
  fWay.erase(fWay.begin() + ptrdiff_t(shared + 1), fWay.end());
  for (size_t i = shared; i < parts.size(); ++i) {
    PinnedHandle folder = PinChildFolder(fWay.back().folder, parts[i], false);
    if (!folder) {
      fault = folder.outcome == PinOutcome::Link      ? RemoveResult::ThroughLink
              : folder.outcome == PinOutcome::Missing ? RemoveResult::Missing
                                                      : RemoveResult::Failed;
      return nullptr;
    }
    const HANDLE handle = folder.handle.get();
    fWay.push_back(WayFolder{parts[i], std::move(folder.handle), ParentFolder(handle)});
  }
  return &fWay.back().folder;
}

void WindowsUninstallSystem::ReleaseWay() {
  fWay.clear();
  fWayInstallDir.clear();
}

RemoveResult WindowsUninstallSystem::RemoveInstalledFile(const std::u16string& installDir,
                                                         const std::u16string& relativePath) {
  RemoveResult fault = RemoveResult::Failed;
  const ParentFolder* folder = PinWay(installDir, relativePath, fault);
  if (!folder) return fault;
  const RemoveResult result = RemoveChild(*folder, relativePath.substr(relativePath.find_last_of(u'\\') + 1));
  // A file that is itself a link counts as removed: the link went, nothing
  // it leads to.
  return result == RemoveResult::LinkRemoved ? RemoveResult::Removed : result;
}

RemoveResult WindowsUninstallSystem::RemoveInstalledFolder(const std::u16string& installDir,
                                                           const std::u16string& relativeFolder) {
  ReleaseWay();  // a folder held open on the way could not go
  const std::u16string relative = WithoutTrailingBackslash(relativeFolder);
  if (relative.empty() && fInstallFolder) {
    // Goes when the caller closes the handle; refused while it holds anything.
    return DeleteByHandle(fInstallFolder) ? RemoveResult::Removed : RemoveResult::Failed;
  }
  if (relative.empty()) {
    // The install folder itself, by its path: the user chose it, and a link
    // there goes as the link (RemoveDirectoryW never follows one).
    const std::u16string path = WithoutTrailingBackslash(installDir);
    const DWORD attributes = ::GetFileAttributesW(WStr(path));
    if (attributes == INVALID_FILE_ATTRIBUTES || !::RemoveDirectoryW(WStr(path))) return OpenFailure();
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? RemoveResult::LinkRemoved : RemoveResult::Removed;
  }
  RemoveResult fault = RemoveResult::Failed;
  const ParentFolder* parent = PinWay(installDir, relative, fault);
  if (!parent) return fault;
  return RemoveChild(*parent, relative.substr(relative.find_last_of(u'\\') + 1));
}

// Needs administrator rights: the request goes to HKLM's
// PendingFileRenameOperations, which the session manager carries out at the
// next start, before any program runs.
bool WindowsUninstallSystem::ScheduleRemovalAtRestart(const std::u16string& path) {
  return ::MoveFileExW(WStr(path), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
}

bool WindowsUninstallSystem::FolderHoldsOnly(const std::u16string& folder, const std::u16string& name) {
  WIN32_FIND_DATAW entry;
  UniqueFindHandle find(::FindFirstFileW(WStr(folder + u"\\*"), &entry));
  if (!find) return false;
  do {
    const std::u16string entryName = U16(entry.cFileName);
    if (entryName != u"." && entryName != u".." && !SamePath(entryName, name)) return false;
  } while (::FindNextFileW(find.get(), &entry));
  return true;
}

std::vector<std::u16string> WindowsUninstallSystem::ShortcutFolders() {
  std::vector<std::u16string> folders;
  for (uint8_t location : {uint8_t(kDesktopFolder), uint8_t(kQuickLaunchFolder)}) {
    try {
      const std::u16string folder = GetShellFolderPath(location);
      if (!folder.empty()) folders.push_back(folder);
    } catch (const EShellError&) {
      // A shell-folder value that is not text: no such folder to look in.
    }
  }
  return folders;
}

std::u16string WindowsUninstallSystem::ShortcutTarget(const std::u16string& linkPath) {
  const DWORD attributes = ::GetFileAttributesW(WStr(linkPath));
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
  ComPtr<IShellLinkW> link;
  ComPtr<IPersistFile> file;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void())) ||
      FAILED(link->QueryInterface(IID_IPersistFile, file.put_void())) ||
      FAILED(file->Load(WStr(linkPath), STGM_READ)))
    return {};
  // The stored path, without IShellLink::Resolve: resolving searches for a
  // moved target and may show a window, which a silent removal must not.
  wchar_t target[MAX_PATH] = {};
  if (link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH) != S_OK) return {};
  target[MAX_PATH - 1] = L'\0';
  return LongPath(U16(target));
}

std::u16string WindowsUninstallSystem::EntryUninstallString(const std::u16string& keyName) {
  std::u16string command;
  try {
    command = RegReadStringValue(EntryRoot(), UninstallKeyPath(keyName), u"UninstallString", EntryView());
  } catch (const EShellError&) {
    return {};  // not text: not an entry this product wrote
  }
  // The program path, quoted or not, in its long form, so that it compares
  // with the install folder however the entry spelled it.
  if (!command.empty() && command[0] == u'"') {
    const size_t close = command.find(u'"', 1);
    command = command.substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1);
  }
  return LongPath(command);
}

RemoveResult WindowsUninstallSystem::DeleteUninstallEntry(const std::u16string& keyName) {
  // An empty name would address the Uninstall key itself.
  if (keyName.empty() || keyName.find(u'\\') != std::u16string::npos) return RemoveResult::Failed;
  LONG result;
  if (EntryView() == 0) {
    result = ::RegDeleteKeyW(EntryRoot(), WStr(UninstallKeyPath(keyName)));
  } else {
    // Looked up: 32-bit Windows XP has no RegDeleteKeyExW (and one view).
    using RegDeleteKeyExFunction = LONG(WINAPI*)(HKEY, LPCWSTR, REGSAM, DWORD);
    const auto deleteKeyEx =
        SystemFunction<RegDeleteKeyExFunction>(::GetModuleHandleW(L"advapi32.dll"), "RegDeleteKeyExW");
    if (!deleteKeyEx) return RemoveResult::Failed;
    result = deleteKeyEx(EntryRoot(), WStr(UninstallKeyPath(keyName)), EntryView(), 0);
  }
  if (result == ERROR_SUCCESS) return RemoveResult::Removed;
  return IsNotFound(DWORD(result)) ? RemoveResult::Missing : RemoveResult::Failed;
}

HKEY WindowsUninstallSystem::EntryRoot() const { return fPerUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

REGSAM WindowsUninstallSystem::EntryView() const {
  if (fPerUser) return 0;  // HKEY_CURRENT_USER\Software has one view
  switch (fView) {
    case RegistryView::k32Bit: return KEY_WOW64_32KEY;
    case RegistryView::k64Bit: return KEY_WOW64_64KEY;
    case RegistryView::kOwn: break;
  }
  return 0;
}

std::u16string WindowsUninstallSystem::ProgramFilesFolder() {
  // The variable the installer's proposal starts from (for a 32-bit program
  // on 64-bit Windows, the x86 folder), in its long form.
  const std::u16string folder = GetEnvironmentText(u"PROGRAMFILES");
  return folder.empty() ? folder : WithoutTrailingBackslash(LongPath(folder));
}

std::u16string WindowsUninstallSystem::ProgramsFolder() {
  try {
    return GetShellFolderPath(fPerUser ? kUserProgramsFolder : kCommonProgramsFolder);
  } catch (const EShellError&) {
    return {};  // a shell-folder value that is not text
  }
}

}  // namespace vo
