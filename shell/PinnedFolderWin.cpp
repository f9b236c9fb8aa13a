/*
 * Opens folders and their children so that links cannot redirect them. A folder is pinned once by
 * path, and each child is then opened by NtCreateFile relative to that folder's handle, with
 * reparse points opened as themselves. Every child opener passes its result through a link check:
 * first the attributes, then the child's final path compared with the parent's cached final path
 * plus the name. Opened handles are deleted or renamed by handle, so no path is looked up again
 * between the check and the change. Results are PinnedHandle values whose outcome tells Opened,
 * Missing, Link and Failed apart.
 */
#include "shell/PinnedFolder.h"

#include <winternl.h>

#include <cstddef>
#include <cstring>
#include <cwchar>
#include <vector>

#include "shell/SystemLibrary.h"

namespace vo {
namespace {

// NtCreateFile's options and dispositions (ntifs.h), which winternl.h leaves out.
constexpr ULONG kFileDirectoryFile = 0x00000001;
constexpr ULONG kFileSynchronousIoNonAlert = 0x00000020;
constexpr ULONG kFileNonDirectoryFile = 0x00000040;
constexpr ULONG kFileOpenForBackupIntent = 0x00004000;
// OpenRelative always adds this option, so a link is opened as itself and its target is never
// reached by the open.
constexpr ULONG kFileOpenReparsePoint = 0x00200000;
constexpr ULONG kFileOpen = 1;
constexpr ULONG kFileCreate = 2;
// Opens an existing object or creates it; PinChildFolder uses it when create is set.
constexpr ULONG kFileOpenIf = 3;
constexpr ULONG kObjCaseInsensitive = 0x00000040;
constexpr FILE_INFORMATION_CLASS kFileBasicInformation = FILE_INFORMATION_CLASS(4);
constexpr FILE_INFORMATION_CLASS kFileRenameInformation = FILE_INFORMATION_CLASS(10);
constexpr FILE_INFORMATION_CLASS kFileDispositionInformation = FILE_INFORMATION_CLASS(13);

// Laid out as the system's basic information record, so it is read and written whole through
// kFileBasicInformation.
struct FileBasicInformation {
  LARGE_INTEGER creationTime, lastAccessTime, lastWriteTime, changeTime;  // 0: left as they are
  ULONG fileAttributes;
};

struct FileDispositionInformation {
  BOOLEAN deleteFile;
};

// A name that is empty, "." or "..", or holds a separator would leave the
// folder it is opened in.
bool IsOnePart(const std::u16string& name) {
  // For example "a.txt" passes, while "", "..", "a\b" and "a/b" all fail.
  return !name.empty() && name != u"." && name != u".." && name.find_first_of(u"\\/") == std::u16string::npos;
}

DWORD ErrorOf(NTSTATUS status) { return ::RtlNtStatusToDosError(status); }

PinnedHandle Failure(DWORD error) {
  PinnedHandle result;
  result.error = error;
  // Not-found errors become Missing so callers can tell an absent child from a refused one; the
  // handle stays empty either way.
  result.outcome =
      (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) ? PinOutcome::Missing : PinOutcome::Failed;
  return result;
}

// NtCreateFile of name relative to parent; the link check follows in the callers.
PinnedHandle OpenRelative(HANDLE parent, const std::u16string& name, ACCESS_MASK access, ULONG share,
                          ULONG disposition, ULONG options) {
  if (!IsOnePart(name)) return Failure(ERROR_INVALID_NAME);
  UNICODE_STRING objectName;
  objectName.Buffer = const_cast<PWSTR>(WStr(name));
  // Length is in bytes and excludes any terminator, so a 5-character name gives 10.
  objectName.Length = USHORT(name.size() * sizeof(wchar_t));
  objectName.MaximumLength = objectName.Length;
  OBJECT_ATTRIBUTES attributes;
  // The parent handle is the root of the lookup, so the one-part name is resolved inside that
  // folder and nowhere else.
  InitializeObjectAttributes(&attributes, &objectName, kObjCaseInsensitive, parent, nullptr);
  IO_STATUS_BLOCK io = {};
  HANDLE handle = nullptr;
  // SYNCHRONIZE is added because the synchronous-I/O option requires it in the requested access.
  const NTSTATUS status = ::NtCreateFile(&handle, access | SYNCHRONIZE, &attributes, &io, nullptr,
                                         FILE_ATTRIBUTE_NORMAL, share, disposition,
                                         options | kFileSynchronousIoNonAlert | kFileOpenReparsePoint, nullptr, 0);
  // A negative status is an error; it is mapped to a Win32 code so Failure can classify it.
  if (status < 0) return Failure(ErrorOf(status));
  PinnedHandle result;
  result.handle.reset(handle);
  result.outcome = PinOutcome::Opened;
  return result;
}

// Refuses (and closes) an opened object that turns out to be a link.
PinnedHandle Checked(PinnedHandle opened, const ParentFolder& parent, const std::u16string& name) {
  // A failed open passes through untouched. Only an opened handle is tested, and a link loses its
  // handle so no caller can use it.
  if (opened && HandleIsLink(parent, opened.handle.get(), name)) {
    opened.handle.reset();
    opened.outcome = PinOutcome::Link;
  }
  return opened;
}

}  // namespace

// GetFileInformationByHandle would also ask for the volume's serial number,
// which Wine finds by looking up the mount point on every call (over half a
// millisecond, against microseconds for the attributes alone).
DWORD AttributesOf(HANDLE object) {
  IO_STATUS_BLOCK io = {};
  FileBasicInformation basic = {};
  // Asks only for the basic record. On failure the Win32 code is left in GetLastError, so callers
  // can pass it to Failure as they do after CreateFileW.
  const NTSTATUS status = ::NtQueryInformationFile(object, &io, &basic, sizeof basic, kFileBasicInformation);
  if (status >= 0) return basic.fileAttributes;
  ::SetLastError(ErrorOf(status));
  return INVALID_FILE_ATTRIBUTES;
}

const std::wstring& ParentFolder::FinalPath() const {
  // Asked at most once per ParentFolder: an empty answer is cached too and is not retried.
  if (!fFinalPathAsked) {
    fFinalPathAsked = true;
    fFinalPath = FinalPathOf(fHandle);
    // The trailing backslash lets HandleIsLink append a child's name directly; a path that already
    // ends in one is left as it is.
    if (!fFinalPath.empty() && fFinalPath.back() != L'\\') fFinalPath += L'\\';
  }
  return fFinalPath;
}

std::wstring FinalPathOf(HANDLE handle) {
  using FinalPathFunction = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
  // Looked up once per process. Where the function is missing, every final path is empty and
  // HandleIsLink relies on attributes alone.
  static const auto finalPathOf =
      SystemFunction<FinalPathFunction>(::GetModuleHandleW(L"kernel32.dll"), "GetFinalPathNameByHandleW");
  if (!finalPathOf) return {};
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    // The function returns the length without the terminator when the path fits, and the size
    // needed, terminator included, when it does not. With 260 slots, a 300-character path gives
    // 301; the buffer grows to 302 and the second call returns 300.
    const DWORD length = finalPathOf(handle, buffer.data(), DWORD(buffer.size()), 0);
    if (length == 0) return {};
    if (length < buffer.size()) return std::wstring(buffer.data(), length);
    buffer.resize(length + 1);
  }
}


PinnedHandle PinFolderByPath(const std::u16string& path, bool forDeletion) {
  std::u16string folder = path;
  while (folder.size() > 3 && (folder.back() == u'\\' || folder.back() == u'/')) folder.pop_back();
  const DWORD access = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE | (forDeletion ? DELETE : 0);
  // Backup semantics are needed to open a folder with CreateFileW. No reparse-point flag is passed
  // here, unlike in the child openers, so links along the path are followed.
  UniqueFile handle(::CreateFileW(WStr(folder), access,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return Failure(::GetLastError());
  const DWORD attributes = AttributesOf(handle.get());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Failure(::GetLastError());
  // A path naming a file gives ERROR_DIRECTORY, reported as Failed rather than Missing.
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return Failure(ERROR_DIRECTORY);
  PinnedHandle result;
  result.handle = std::move(handle);
  result.outcome = PinOutcome::Opened;
  return result;
}

PinnedHandle PinChildFolder(const ParentFolder& parent, const std::u16string& name, bool create) {
  PinnedHandle opened = OpenRelative(parent.Handle(), name, FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, create ? kFileOpenIf : kFileOpen,
                                     kFileDirectoryFile | kFileOpenForBackupIntent);
  // A directory link opened as itself is a directory too: only the check
  // tells it from a folder.
  return Checked(std::move(opened), parent, name);
}

PinnedHandle CreateChildFile(const ParentFolder& parent, const std::u16string& name) {
  PinnedHandle created =
      OpenRelative(parent.Handle(), name, GENERIC_READ | GENERIC_WRITE, 0, kFileCreate, kFileNonDirectoryFile);
  // Gives callers the usual Win32 code for a file that already exists.
  if (created.outcome == PinOutcome::Failed && created.error == ERROR_ALREADY_EXISTS) created.error = ERROR_FILE_EXISTS;
  return Checked(std::move(created), parent, name);
}

PinnedHandle OpenChildForReading(const ParentFolder& parent, const std::u16string& name) {
  return Checked(
      OpenRelative(parent.Handle(), name, GENERIC_READ, FILE_SHARE_READ, kFileOpen, kFileNonDirectoryFile), parent,
      name);
}

namespace {

// A Windows link opened as itself acts as itself; only a link that the
// system would follow (Wine's) is refused.
PinnedHandle RefusingFollowedLinks(PinnedHandle opened, const ParentFolder& parent, const std::u16string& name) {
  if (!opened) return opened;
  const DWORD attributes = AttributesOf(opened.handle.get());
  // The reparse attribute shows that the link itself was opened, so the handle is kept for
  // deleting or inspecting it. Anything else still gets the final-path check, which catches a link
  // the system followed.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return opened;
  return Checked(std::move(opened), parent, name);
}

}  // namespace

PinnedHandle OpenChildForDeletion(const ParentFolder& parent, const std::u16string& name) {
  // No directory or file option is given, so either kind opens; FILE_WRITE_ATTRIBUTES lets
  // DeleteByHandle clear a read-only attribute.
  return RefusingFollowedLinks(OpenRelative(parent.Handle(), name, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, kFileOpen,
                                            kFileOpenForBackupIntent),
                               parent, name);
}

PinnedHandle OpenChildAsItself(const ParentFolder& parent, const std::u16string& name) {
  return RefusingFollowedLinks(OpenRelative(parent.Handle(), name, FILE_READ_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, kFileOpen,
                                            kFileOpenForBackupIntent),
                               parent, name);
}

bool DeleteByHandle(HANDLE object) {
  IO_STATUS_BLOCK io = {};
  // Marks the object for deletion; the system removes it when its last handle closes.
  FileDispositionInformation disposition = {TRUE};
  NTSTATUS status = ::NtSetInformationFile(object, &io, &disposition, sizeof disposition, kFileDispositionInformation);
  if (status >= 0) return true;
  const DWORD attributes = AttributesOf(object);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    // A read-only file refuses deletion until the attribute is cleared.
    FileBasicInformation basic = {};
    // Drops only the read-only bit: READONLY|ARCHIVE becomes ARCHIVE|NORMAL.
    basic.fileAttributes = (attributes & ~DWORD(FILE_ATTRIBUTE_READONLY)) | FILE_ATTRIBUTE_NORMAL;
    if (::NtSetInformationFile(object, &io, &basic, sizeof basic, kFileBasicInformation) >= 0) {
      status = ::NtSetInformationFile(object, &io, &disposition, sizeof disposition, kFileDispositionInformation);
      if (status >= 0) return true;
      // Deletion still failed, so the old attributes are put back; the error reported is the
      // second attempt's.
      basic.fileAttributes = attributes;
      ::NtSetInformationFile(object, &io, &basic, sizeof basic, kFileBasicInformation);
    }
  }
  ::SetLastError(ErrorOf(status));
  return false;
}

bool RenameByHandle(HANDLE file, HANDLE parent, const std::u16string& name) {
  // The name must be one part, since it is resolved inside parent, which is passed as the rename's
  // root folder.
  if (!IsOnePart(name)) {
    ::SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  // FILE_RENAME_INFORMATION: the flag, the root folder, the name's length in
  // bytes and the name, not terminated.
  struct RenameHeader {
    BOOLEAN replaceIfExists;
    HANDLE rootDirectory;
    ULONG fileNameLength;
  };
  // The name starts right after the length field. With 8-byte handles the handle sits at 8, the
  // length at 16 and the name at 20; with 4-byte handles the name is at 12.
  const size_t nameOffset = offsetof(RenameHeader, fileNameLength) + sizeof(ULONG);
  // One extra zeroed character follows the name; fileNameLength does not count it.
  std::vector<unsigned char> buffer(nameOffset + name.size() * sizeof(wchar_t) + sizeof(wchar_t), 0);
  // replaceIfExists is FALSE, so a rename onto an existing name fails instead of replacing it.
  RenameHeader header = {FALSE, parent, ULONG(name.size() * sizeof(wchar_t))};
  std::memcpy(buffer.data(), &header, sizeof header);
  std::memcpy(buffer.data() + nameOffset, name.data(), name.size() * sizeof(wchar_t));
  IO_STATUS_BLOCK io = {};
  const NTSTATUS status = ::NtSetInformationFile(file, &io, buffer.data(), ULONG(buffer.size()), kFileRenameInformation);
  if (status >= 0) return true;
  ::SetLastError(ErrorOf(status));
  return false;
}

bool HandleIsLink(const ParentFolder& parent, HANDLE object, const std::u16string& name) {
  const DWORD attributes = AttributesOf(object);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
  const std::wstring& finalFolder = parent.FinalPath();
  // Without both final paths there is nothing to compare, and the object counts as not a link.
  if (finalFolder.empty()) return false;
  const std::wstring finalObject = FinalPathOf(object);
  if (finalObject.empty()) return false;
  // The object must resolve to exactly the parent's final path plus the name, ignoring case. For
  // parent "C:\Data\" and "a.txt" the object must resolve to "C:\Data\a.txt"; anywhere else means
  // a link was followed.
  return ::_wcsicmp(finalObject.c_str(), (finalFolder + WStr(name)).c_str()) != 0;
}

}  // namespace vo
