#pragma once
// Windows only: files and folders reached through the handle of the folder
// that holds them, never by a path that someone could change between a check
// and its use. A folder is opened once, as itself (a junction or symbolic
// link there is opened as the link, never followed) and without delete
// sharing, so while its handle is open nobody can rename it, delete it or
// put a link in its place; everything below it is then opened relative to
// that handle (NtCreateFile with a root directory).
//
// Wine keeps a Unix file descriptor behind each handle and opens relative to
// it, so a folder renamed or exchanged by a Unix process (which the sharing
// mode does not stop) still leads to the folder that was opened. Wine shows
// a Unix symbolic link as the object it leads to, even when asked to open
// the link itself; the final path of the handle gives it away, so every open
// also compares that path with its folder's.

#include <windows.h>

#include <string>

#include "shell/UniqueHandle.h"

namespace vo {

enum class PinOutcome {
  Opened,
  Missing,  // no such name (or a part of the way is missing)
  Link,     // the name is a link to another place: not opened, or closed again
  Failed,   // see error
};

struct PinnedHandle {
  UniqueFile handle;
  PinOutcome outcome = PinOutcome::Failed;
  DWORD error = 0;  // the Win32 error when Failed or Missing

  explicit operator bool() const { return outcome == PinOutcome::Opened; }
};

// Opens the folder at path (a trailing backslash is dropped) without delete
// sharing. A link at path itself is followed: that is the folder the user
// chose. The base every other open starts from. forDeletion adds the right
// to delete the folder by this handle (DeleteByHandle).
PinnedHandle PinFolderByPath(const std::u16string& path, bool forDeletion = false);

// A pinned folder that children are opened in, as the handle of its owner
// (a PinnedHandle or UniqueFile that outlives it). Every child's link check
// compares with the folder's final path, which is asked for once and kept:
// should the folder's path change later, its children read as links and
// are refused.
class ParentFolder {
 public:
  explicit ParentFolder(HANDLE handle) : fHandle(handle) {}
  HANDLE Handle() const { return fHandle; }
  // With a trailing backslash; empty where the system cannot say.
  const std::wstring& FinalPath() const;

 private:
  HANDLE fHandle;
  mutable std::wstring fFinalPath;
  mutable bool fFinalPathAsked = false;
};

// Opens the folder `name` (one part, no backslash) inside parent without
// delete sharing; with create, makes it first when it is missing. A link
// there gives Link and nothing is opened through it.
PinnedHandle PinChildFolder(const ParentFolder& parent, const std::u16string& name, bool create);

// Creates the new file `name` inside parent for reading and writing, shared
// with nobody. Fails (ERROR_FILE_EXISTS) when any file, folder or link of
// that name is there: nothing is ever written through a name that was there.
PinnedHandle CreateChildFile(const ParentFolder& parent, const std::u16string& name);

// Opens the existing file `name` inside parent for reading, shared for
// reading only; a link there gives Link.
PinnedHandle OpenChildForReading(const ParentFolder& parent, const std::u16string& name);

// Opens the existing file or folder `name` inside parent for deletion (and
// reading its attributes), without following a link. A Wine symbolic link
// gives Link; a Windows link is opened as itself, which deletes as itself.
PinnedHandle OpenChildForDeletion(const ParentFolder& parent, const std::u16string& name);

// Opens the existing file or folder `name` inside parent only to read its
// attributes, shared with everyone and without following a link: Link for
// a Wine symbolic link, Opened (with FILE_ATTRIBUTE_REPARSE_POINT among its
// attributes) for a Windows one.
PinnedHandle OpenChildAsItself(const ParentFolder& parent, const std::u16string& name);

// Marks the object behind an open handle for deletion; it goes when the
// handle is closed. A read-only file loses that attribute first, and gets it
// back when it still cannot go. False with GetLastError when refused (a
// folder that is not empty, a file in use).
bool DeleteByHandle(HANDLE object);

// Renames the object behind file to `name` inside parent; never replaces an
// existing name. False with GetLastError when refused.
bool RenameByHandle(HANDLE file, HANDLE parent, const std::u16string& name);

// The attributes of the object behind an open handle (FILE_ATTRIBUTE_*), or
// INVALID_FILE_ATTRIBUTES with GetLastError.
DWORD AttributesOf(HANDLE object);

// "\\?\C:\T\Lang" for an open handle, as Windows (or Wine) resolves it now;
// empty where the system cannot say (Windows XP has no such call).
std::wstring FinalPathOf(HANDLE handle);

// True when the object behind handle carries a reparse point (a junction, a
// symbolic link, a mount point), or when its final path is not its folder's
// final path followed by name (a Wine symbolic link, or a folder exchanged
// before the open). False where the system cannot tell.
bool HandleIsLink(const ParentFolder& parent, HANDLE object, const std::u16string& name);

}  // namespace vo
