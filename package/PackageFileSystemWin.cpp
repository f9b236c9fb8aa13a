// Win32 side of the package file-system seam. Every target is created with
// share mode 0, so no other process can open it while the extractor writes
// it, and an installed copy compared with its member is shared with readers
// only; a target's name is deleted first and the file made new, so nothing
// is written through a hard link. Below a pinned
// base (PinFoldersBelow) every step goes through the handles of the folders
// on the way (shell/PinnedFolder.h) instead of a path.

#include <cwchar>
#include <string>
#include <unordered_map>
#include <vector>

#include "datatable/TextConvert.h"
#include "package/PackageError.h"
#include "package/PackageFileSystem.h"
#include "shell/PinnedFolder.h"
#include "shell/UniqueHandle.h"
#include "text/Unicode.h"

namespace vo {
namespace {

// "Access is denied. (error 5)" for messages.
std::string SystemErrorText(DWORD error) {
  wchar_t* text = nullptr;
  DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::u16string message;
  if (length != 0 && text != nullptr) message = U16(text, length);
  if (text != nullptr) ::LocalFree(text);
  while (!message.empty() && (message.back() == u'\r' || message.back() == u'\n' || message.back() == u' ')) message.pop_back();
  std::string result = Utf16ToUtf8(message);
  if (!result.empty()) result += " ";
  return result + "(error " + std::to_string(error) + ")";
}

// The path Windows resolves path to ("\\?\C:\..."), or empty where it
// cannot say.
std::u16string FinalPath(const std::u16string& path) {
  UniqueFile handle(::CreateFileW(WStr(path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return {};
  const std::wstring final = FinalPathOf(handle.get());
  return U16(final.c_str(), final.size());
}

class WinInputFile final : public PackageInputFile {
 public:
  WinInputFile(UniqueFile file, int64_t size, std::u16string path)
      : fFile(std::move(file)), fSize(size), fPath(std::move(path)) {}

  int64_t Size() override { return fSize; }

  void Seek(int64_t offset) override {
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    if (!::SetFilePointerEx(fFile.get(), distance, nullptr, FILE_BEGIN)) {
      throw EPackageError(PackageErrorKind::Read, "cannot seek in " + Quoted(fPath) + ": " + SystemErrorText(::GetLastError()));
    }
  }

  size_t Read(void* buffer, size_t count) override {
    auto* out = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < count) {
      DWORD chunk = static_cast<DWORD>(count - done > 0x40000000u ? 0x40000000u : count - done);
      DWORD got = 0;
      if (!::ReadFile(fFile.get(), out + done, chunk, &got, nullptr)) {
        throw EPackageError(PackageErrorKind::Read, "cannot read " + Quoted(fPath) + ": " + SystemErrorText(::GetLastError()));
      }
      if (got == 0) break;
      done += got;
    }
    return done;
  }

 private:
  UniqueFile fFile;
  int64_t fSize;
  std::u16string fPath;
};

class WinOutputFile final : public PackageOutputFile {
 public:
  WinOutputFile(UniqueFile file, std::u16string path) : fFile(std::move(file)), fPath(std::move(path)) {}

  void Write(const void* data, size_t count) override {
    DWORD written = 0;
    if (!::WriteFile(fFile.get(), data, static_cast<DWORD>(count), &written, nullptr)) {
      throw EPackageError(PackageErrorKind::Write, "cannot write " + std::to_string(count) + " bytes to " + Quoted(fPath) +
                                                       ": " + SystemErrorText(::GetLastError()));
    }
    if (written != count) {
      throw EPackageError(PackageErrorKind::Write, "cannot write " + Quoted(fPath) + ": only " + std::to_string(written) +
                                                       " of " + std::to_string(count) + " bytes were taken");
    }
  }

  void WriteAt(int64_t offset, const void* data, size_t count) override {
    LARGE_INTEGER zero = {}, here = {}, there = {};
    there.QuadPart = offset;
    if (!::SetFilePointerEx(fFile.get(), zero, &here, FILE_CURRENT) ||
        !::SetFilePointerEx(fFile.get(), there, nullptr, FILE_BEGIN)) {
      throw EPackageError(PackageErrorKind::Write, "cannot move to offset " + std::to_string(offset) + " of " +
                                                       Quoted(fPath) + ": " + SystemErrorText(::GetLastError()));
    }
    Write(data, count);
    if (!::SetFilePointerEx(fFile.get(), here, nullptr, FILE_BEGIN)) {
      throw EPackageError(PackageErrorKind::Write, "cannot move back in " + Quoted(fPath) + ": " +
                                                       SystemErrorText(::GetLastError()));
    }
  }

  bool TruncateToEmpty() override {
    LARGE_INTEGER start;
    start.QuadPart = 0;
    return ::SetFilePointerEx(fFile.get(), start, nullptr, FILE_BEGIN) && ::SetEndOfFile(fFile.get());
  }

 private:
  UniqueFile fFile;
  std::u16string fPath;
};

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

void TrimSeparators(std::u16string& path) {
  while (!path.empty() && IsSeparator(path.back())) path.pop_back();
}

std::string LinkRefusal(const std::u16string& path, bool folder) {
  return std::string(folder ? "the folder " : "the name ") + Quoted(path) +
         " is a link to another place (a junction or a symbolic link); nothing is written through it";
}

// A base folder and the folders below it, each open as itself for as long as
// the file system lives. Keys are paths relative to the base with a trailing
// backslash, in upper case and with backslashes only (FolderKey): "Lang\",
// "LANG\" and "Lang/" name one folder, and a second handle to it would keep
// it from being removed.
struct PinnedDir {
  explicit PinnedDir(UniqueFile owned) : handle(std::move(owned)), folder(handle.get()) {}
  UniqueFile handle;
  ParentFolder folder;  // what its children are opened through
};

std::u16string FolderKey(const std::u16string& relativeFolder) {
  std::u16string key = AsciiUpper(relativeFolder);
  for (char16_t& c : key)
    if (c == u'/') c = u'\\';
  return key + u'\\';
}

struct PinnedBase {
  std::u16string path;  // with a trailing backslash
  PinnedDir root;
  std::unordered_map<std::u16string, PinnedDir> folders;
};

class WinFileSystem final : public PackageFileSystem {
 public:
  explicit WinFileSystem(std::u16string systemFolder) : fSystemFolder(std::move(systemFolder)) {}

  void PinFoldersBelow(const std::u16string& base) override {
    std::u16string path = base;
    TrimSeparators(path);
    path += u'\\';
    for (const PinnedBase& pinned : fBases) {
      if (::_wcsicmp(WStr(pinned.path), WStr(path)) == 0) return;
    }
    CreateFolders(path);
    PinnedHandle handle = PinFolderByPath(path);
    if (!handle) {
      throw EPackageError(PackageErrorKind::Create,
                          "cannot open the folder " + Quoted(path) + ": " + SystemErrorText(handle.error));
    }
    fBases.push_back(PinnedBase{path, PinnedDir(std::move(handle.handle)), {}});
  }

  bool FolderExists(const std::u16string& path) override {
    DWORD attributes = ::GetFileAttributesW(WStr(path));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }

  bool FileExists(const std::u16string& path) override {
    DWORD attributes = ::GetFileAttributesW(WStr(path));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }

  // Walks up to the first folder that exists ("C:" and "\\server\share"
  // count as existing), then creates the missing ones top down.
  void CreateFolders(const std::u16string& path) override {
    std::u16string relative;
    if (PinnedBase* base = BaseOf(path, relative)) {
      try {
        PinnedFolder(*base, relative, true);
      } catch (const EPackageError&) {
        // Best effort: the file that goes into it reports the reason.
      }
      return;
    }
    std::vector<std::u16string> missing;
    std::u16string current = path;
    TrimSeparators(current);
    while (!current.empty() && !FolderExists(current)) {
      missing.push_back(current);
      size_t cut = current.find_last_of(u"\\/");
      if (cut == std::u16string::npos) break;
      current.erase(cut);
      TrimSeparators(current);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) ::CreateDirectoryW(WStr(*it), nullptr);
  }

  std::unique_ptr<PackageInputFile> OpenForReading(const std::u16string& path) override {
    UniqueFile file(::CreateFileW(WStr(path), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) throw EPackageError(PackageErrorKind::Open, "cannot open " + Quoted(path) + ": " + SystemErrorText(::GetLastError()));
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(file.get(), &size)) {
      throw EPackageError(PackageErrorKind::Open, "cannot open " + Quoted(path) + ": " + SystemErrorText(::GetLastError()));
    }
    return std::make_unique<WinInputFile>(std::move(file), size.QuadPart, path);
  }

  // The name is deleted first and the file made anew: a symbolic link or a
  // hard link someone left under that name is replaced, never written
  // through to the file it leads to.
  std::unique_ptr<PackageOutputFile> CreateForWriting(const std::u16string& path) override {
    std::u16string relative;
    if (PinnedBase* base = BaseOf(path, relative)) return CreatePinned(*base, relative, path);
    if (!::DeleteFileW(WStr(path))) {
      const DWORD error = ::GetLastError();
      if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
        throw EPackageError(PackageErrorKind::Create, "cannot create " + Quoted(path) + ": " + SystemErrorText(error));
      }
    }
    UniqueFile file(::CreateFileW(WStr(path), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
      throw EPackageError(PackageErrorKind::Create, "cannot create " + Quoted(path) + ": " + SystemErrorText(::GetLastError()));
    }
    return std::make_unique<WinOutputFile>(std::move(file), path);
  }

  // Below a base, one open through the folder's handle tells the name and,
  // for a file, reads it.
  ExaminedName ExamineForReading(const std::u16string& path) override {
    std::u16string relative;
    if (PinnedBase* base = BaseOf(path, relative)) return ExaminePinnedForReading(*base, relative, path);
    return PackageFileSystem::ExamineForReading(path);
  }

  // A junction or symbolic link is a reparse point. Wine shows a Unix
  // symbolic link as the file it leads to, even to DeleteFileW, which then
  // deletes that file; the handle's final path gives it away: for a name that
  // is no link it is the final path of its folder and the name.
  bool IsLink(const std::u16string& path) override {
    std::u16string relative;
    if (PinnedBase* base = BaseOf(path, relative)) return ExaminePinned(*base, relative) == PathKind::Link;
    const DWORD attributes = ::GetFileAttributesW(WStr(path));
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
    std::u16string item = path;
    TrimSeparators(item);
    const size_t cut = item.find_last_of(u"\\/");
    if (cut == std::u16string::npos) return false;
    const std::u16string finalItem = FinalPath(item);
    std::u16string finalFolder = FinalPath(item.substr(0, cut + 1));
    if (finalItem.empty() || finalFolder.empty()) return false;
    if (finalFolder.back() != u'\\') finalFolder += u'\\';
    const std::u16string expected = finalFolder + item.substr(cut + 1);
    return ::_wcsicmp(WStr(finalItem), WStr(expected)) != 0;
  }

  std::u16string SystemFolder() override {
    if (fSystemFolder.empty() && !fSystemFolderAsked) {
      fSystemFolderAsked = true;
      wchar_t buffer[MAX_PATH + 1];
      UINT length = ::GetSystemDirectoryW(buffer, MAX_PATH + 1);
      if (length > 0 && length <= MAX_PATH) {
        fSystemFolder = U16(buffer, length);
        if (fSystemFolder.back() != u'\\') fSystemFolder += u'\\';
      }
    }
    return fSystemFolder;
  }

  void MoveReplacing(const std::u16string& from, const std::u16string& to) override {
    if (!::MoveFileExW(WStr(from), WStr(to), MOVEFILE_REPLACE_EXISTING)) {
      throw EPackageError(PackageErrorKind::Write,
                          "cannot rename " + Quoted(from) + " to " + Quoted(to) + ": " + SystemErrorText(::GetLastError()));
    }
  }

  // Below a base, the file is opened as itself through its folder's handle
  // and deleted by that handle; a link that Wine would follow stays.
  bool RemoveFile(const std::u16string& path) override {
    std::u16string relative;
    PinnedBase* base = BaseOf(path, relative);
    if (!base) return ::DeleteFileW(WStr(path)) != 0;
    return DeletePinned(*base, relative);
  }

  // RemoveDirectoryW removes empty folders only. Below a base, the folder's
  // own handles (and those below it) are closed first, then it is opened
  // through its parent's handle and deleted by handle.
  bool RemoveEmptyFolder(const std::u16string& path) override {
    std::u16string relative;
    PinnedBase* base = BaseOf(path, relative);
    if (!base) return ::RemoveDirectoryW(WStr(path)) != 0;
    TrimSeparators(relative);
    if (relative.empty()) {
      const std::u16string basePath = base->path;
      fBases.erase(fBases.begin() + (base - fBases.data()));
      return ::RemoveDirectoryW(WStr(basePath)) != 0;
    }
    // Its own handle and those of any folder below it go; folders are few
    // beside files, so a look at each is cheap.
    const std::u16string key = FolderKey(relative);
    for (auto it = base->folders.begin(); it != base->folders.end();)
      it = it->first.compare(0, key.size(), key) == 0 ? base->folders.erase(it) : std::next(it);
    return DeletePinned(*base, relative);
  }

  // Without MOVEFILE_REPLACE_EXISTING the move fails when to exists; without
  // MOVEFILE_COPY_ALLOWED it never turns into a copy. Below a base, both
  // names must be in one folder, reached through its handle.
  bool RenameNoReplace(const std::u16string& from, const std::u16string& to, std::string* why) override {
    std::u16string relative, relativeTo;
    PinnedBase* base = BaseOf(from, relative);
    if (!base) {
      if (::MoveFileExW(WStr(from), WStr(to), 0)) return true;
      if (why) *why = SystemErrorText(::GetLastError());
      return false;
    }
    const size_t cut = relative.find_last_of(u'\\') + 1;
    if (BaseOf(to, relativeTo) != base || relativeTo.compare(0, cut, relative, 0, cut) != 0 ||
        relativeTo.find(u'\\', cut) != std::u16string::npos) {
      if (why) *why = "the new name is not in the same folder";
      return false;
    }
    try {
      const ParentFolder* folder = PinnedFolder(*base, relative.substr(0, cut), false);
      PinnedHandle file = folder ? OpenChildForDeletion(*folder, relative.substr(cut)) : PinnedHandle{};
      if (file.outcome == PinOutcome::Link) {
        if (why) *why = LinkRefusal(from, false);
        return false;
      }
      if (file && RenameByHandle(file.handle.get(), folder->Handle(), relativeTo.substr(cut))) return true;
      if (why) *why = SystemErrorText(file ? ::GetLastError() : file.error);
    } catch (const EPackageError& e) {
      if (why) *why = e.what();
    }
    return false;
  }

 private:
  // The pinned base path lies under, with the rest of path in relative.
  PinnedBase* BaseOf(const std::u16string& path, std::u16string& relative) {
    PinnedBase* found = nullptr;
    for (PinnedBase& base : fBases) {
      const size_t length = base.path.size();
      if (path.size() >= length - 1 && ::_wcsnicmp(WStr(path), WStr(base.path), length - 1) == 0 &&
          (path.size() == length - 1 || IsSeparator(path[length - 1])) && (!found || length > found->path.size()))
        found = &base;
    }
    if (found) relative = path.size() > found->path.size() ? path.substr(found->path.size()) : std::u16string();
    return found;
  }

  // The handle of base\relativeFolder ("" or "Lang\Deep\"), opening (and
  // with create, making) each part through its parent's handle the first
  // time. Null when a part is missing and create is false; raises a create
  // error for a link or a refusal.
  const ParentFolder* PinnedFolder(PinnedBase& base, const std::u16string& relativeFolder, bool create) {
    const ParentFolder* parent = &base.root.folder;
    size_t start = 0;
    while (start < relativeFolder.size()) {
      size_t end = relativeFolder.find_first_of(u"\\/", start);
      if (end == std::u16string::npos) end = relativeFolder.size();
      if (end > start) {
        const std::u16string key = FolderKey(relativeFolder.substr(0, end));
        auto pinned = base.folders.find(key);
        if (pinned == base.folders.end()) {
          PinnedHandle folder = PinChildFolder(*parent, relativeFolder.substr(start, end - start), create);
          const std::u16string path = base.path + relativeFolder.substr(0, end);
          if (folder.outcome == PinOutcome::Link) throw EPackageError(PackageErrorKind::Create, LinkRefusal(path, true));
          if (folder.outcome == PinOutcome::Missing && !create) return nullptr;
          if (!folder) {
            throw EPackageError(PackageErrorKind::Create,
                                "cannot create the folder " + Quoted(path) + ": " + SystemErrorText(folder.error));
          }
          pinned = base.folders.emplace(key, PinnedDir(std::move(folder.handle))).first;
        }
        parent = &pinned->second.folder;
      }
      start = end + 1;
    }
    return parent;
  }

  // Below a base, the name is opened as itself through its folder's handle:
  // one open, and the folder's final path asked for once, not per name.
  PathKind ExaminePinned(PinnedBase& base, std::u16string relative) {
    TrimSeparators(relative);
    if (relative.empty()) return PathKind::Folder;  // the base itself: the user's choice, link or not
    const size_t cut = relative.find_last_of(u'\\') + 1;
    try {
      const ParentFolder* folder = PinnedFolder(base, relative.substr(0, cut), false);
      if (!folder) return PathKind::Missing;
      PinnedHandle object = OpenChildAsItself(*folder, relative.substr(cut));
      if (object.outcome == PinOutcome::Link) return PathKind::Link;
      const DWORD attributes = object ? AttributesOf(object.handle.get()) : INVALID_FILE_ATTRIBUTES;
      if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
      if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return PathKind::Link;
      return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::Folder : PathKind::File;
    } catch (const EPackageError&) {
      // A folder on the way that cannot be pinned (a link, or refused): the
      // write that follows goes through it and names why.
      return PathKind::Missing;
    }
  }

  // An unchanged file of an upgrade is looked at and read by one open.
  ExaminedName ExaminePinnedForReading(PinnedBase& base, const std::u16string& relative, const std::u16string& path) {
    const size_t cut = relative.find_last_of(u'\\') + 1;
    ExaminedName name;
    try {
      const ParentFolder* folder = PinnedFolder(base, relative.substr(0, cut), false);
      if (!folder) return name;
      PinnedHandle reader = OpenChildForReading(*folder, relative.substr(cut));
      LARGE_INTEGER size;
      if (reader && ::GetFileSizeEx(reader.handle.get(), &size)) {
        name.kind = PathKind::File;
        name.file = std::make_unique<WinInputFile>(std::move(reader.handle), size.QuadPart, path);
        return name;
      }
      if (reader.outcome == PinOutcome::Link) {
        name.kind = PathKind::Link;
        return name;
      }
      if (reader.outcome == PinOutcome::Missing) return name;
    } catch (const EPackageError&) {
      return name;  // as ExaminePinned
    }
    // A folder, or a file in use or refused: told by its attributes.
    name.kind = ExaminePinned(base, relative);
    return name;
  }

  // Deletes base\relative (a file, or an empty folder) through its folder's
  // handle, as itself; false when it is missing, a link Wine would follow, or
  // refused.
  bool DeletePinned(PinnedBase& base, const std::u16string& relative) {
    const size_t cut = relative.find_last_of(u'\\') + 1;  // npos + 1 is 0
    try {
      const ParentFolder* folder = PinnedFolder(base, relative.substr(0, cut), false);
      if (!folder) return false;
      PinnedHandle object = OpenChildForDeletion(*folder, relative.substr(cut));
      return object && DeleteByHandle(object.handle.get());
    } catch (const EPackageError&) {
      return false;
    }
  }

  // The name's earlier file is deleted by handle once it is known to be no
  // link, then the file is made new: nothing is written through a link or a
  // hard link left there.
  std::unique_ptr<PackageOutputFile> CreatePinned(PinnedBase& base, const std::u16string& relative,
                                                  const std::u16string& path) {
    const size_t cut = relative.find_last_of(u'\\') + 1;
    const std::u16string name = relative.substr(cut);
    const ParentFolder& folder = *PinnedFolder(base, relative.substr(0, cut), true);
    // Most names are new: made at once. The create never opens what is there.
    PinnedHandle created = CreateChildFile(folder, name);
    if (created) return std::make_unique<WinOutputFile>(std::move(created.handle), path);
    if (created.outcome == PinOutcome::Link) throw EPackageError(PackageErrorKind::Create, LinkRefusal(path, false));
    if (created.error != ERROR_FILE_EXISTS) {
      throw EPackageError(PackageErrorKind::Create, "cannot create " + Quoted(path) + ": " + SystemErrorText(created.error));
    }
    PinnedHandle earlier = OpenChildForDeletion(folder, name);
    if (earlier.outcome == PinOutcome::Link) throw EPackageError(PackageErrorKind::Create, LinkRefusal(path, false));
    const DWORD attributes = earlier ? AttributesOf(earlier.handle.get()) : INVALID_FILE_ATTRIBUTES;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      throw EPackageError(PackageErrorKind::Create, "cannot create " + Quoted(path) + ": a folder of that name is there");
    }
    if (earlier && !DeleteByHandle(earlier.handle.get())) {
      throw EPackageError(PackageErrorKind::Create, "cannot create " + Quoted(path) + ": " + SystemErrorText(::GetLastError()));
    }
    if (earlier.outcome == PinOutcome::Failed) {
      throw EPackageError(PackageErrorKind::Create, "cannot create " + Quoted(path) + ": " + SystemErrorText(earlier.error));
    }
    earlier.handle.reset();  // the deletion happens here
    created = CreateChildFile(folder, name);
    if (created.outcome == PinOutcome::Link) throw EPackageError(PackageErrorKind::Create, LinkRefusal(path, false));
    if (!created) {
      throw EPackageError(PackageErrorKind::Create, "cannot create " + Quoted(path) + ": " + SystemErrorText(created.error));
    }
    return std::make_unique<WinOutputFile>(std::move(created.handle), path);
  }

  std::vector<PinnedBase> fBases;
  std::u16string fSystemFolder;
  bool fSystemFolderAsked = false;
};

}  // namespace

std::unique_ptr<PackageFileSystem> CreatePlatformFileSystem(const std::u16string& systemFolder) {
  return std::make_unique<WinFileSystem>(systemFolder);
}

}  // namespace vo
