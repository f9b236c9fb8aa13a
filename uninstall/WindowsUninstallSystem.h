#pragma once
// Windows only: UninstallSystem on the real machine, and the few Win32 steps
// around it in Uninst.exe.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/PinnedFolder.h"
#include "shell/UniqueHandle.h"
#include "shell/UninstallEntry.h"
#include "uninstall/Removal.h"

namespace vo {

class WindowsUninstallSystem : public UninstallSystem {
 public:
  WindowsUninstallSystem() = default;
  // Removes the install folder's files through installFolder, a handle of
  // it opened for deletion and held by the caller (shell/PinnedFolder.h),
  // never through its path: the folder itself goes by that handle too.
  explicit WindowsUninstallSystem(HANDLE installFolder) : fInstallFolder(installFolder) {}
  // The same, reading and deleting uninstall entries in registry view view
  // of HKEY_LOCAL_MACHINE: an x64 installer replacing an x86 installation
  // removes that one's entries from the 32-bit view.
  // perUser: the entries are under HKEY_CURRENT_USER and the Start menu is
  // the user's own (a product for one user).
  WindowsUninstallSystem(HANDLE installFolder, RegistryView view, bool perUser = false)
      : fInstallFolder(installFolder), fView(view), fPerUser(perUser) {}

  RemoveResult RemoveFile(const std::u16string& path) override;
  RemoveResult RemoveFolder(const std::u16string& path) override;
  RemoveResult RemoveInstalledFile(const std::u16string& installDir, const std::u16string& relativePath) override;
  RemoveResult RemoveInstalledFolder(const std::u16string& installDir, const std::u16string& relativeFolder) override;
  bool ScheduleRemovalAtRestart(const std::u16string& path) override;
  bool FolderHoldsOnly(const std::u16string& folder, const std::u16string& name) override;
  std::vector<std::u16string> ShortcutFolders() override;
  std::u16string ShortcutTarget(const std::u16string& linkPath) override;
  std::u16string EntryUninstallString(const std::u16string& keyName) override;
  RemoveResult DeleteUninstallEntry(const std::u16string& keyName) override;
  std::u16string ProgramFilesFolder() override;
  std::u16string ProgramsFolder() override;

 private:
  // Where the uninstall entries are: the hive, and the view flag to open
  // them with (0 for the process's own view).
  HKEY EntryRoot() const;
  REGSAM EntryView() const;

  // Pins installDir (unless the install folder's handle was given) and,
  // through its handle, every folder below it on the way to the last part
  // of relative, each as itself and without delete sharing, so that none of
  // them can be exchanged while the path is used. A link below installDir
  // ends the way; the install folder itself may be one: that is where the
  // user installed. Returns the last folder, or null with the fault. The way
  // stays pinned for the next file: a list names the files of one folder in
  // a row, and the parts two ways share are not opened again.
  const ParentFolder* PinWay(const std::u16string& installDir, const std::u16string& relative, RemoveResult& fault);
  // Closes the pinned way: a folder on it could not be deleted while open.
  void ReleaseWay();

  // A folder of the pinned way: its name (empty for the install folder),
  // its handle when pinned here (the install folder's may be the caller's),
  // and the view its children are opened through.
  struct WayFolder {
    std::u16string name;
    UniqueFile owned;
    ParentFolder folder;
  };

  HANDLE fInstallFolder = nullptr;
  std::u16string fWayInstallDir;
  std::vector<WayFolder> fWay;  // the install folder, then one a folder below it
  RegistryView fView = RegistryView::kOwn;
  bool fPerUser = false;
};

// The long form of an existing path ("C:\PROGRA~1" becomes "C:\Program Files"),
// or path unchanged when it does not exist.
std::u16string LongPath(const std::u16string& path);

// The full path of the running executable, in its long form.
std::u16string RunningExecutablePath();

// The whole content of a file; raises EUninstallList when it cannot be read.
std::string ReadWholeFile(const std::u16string& path);

// The whole content of the file `name` in a pinned folder, opened through its
// handle; nothing when there is no such file, EUninstallList when it is a
// link or cannot be read.
std::optional<std::string> ReadWholeChild(const ParentFolder& folder, const std::u16string& name);

// Hands the deletion of the running uninstaller (and of its folder, once
// empty, and then of companyFolder, once empty, when that is not empty) to a
// copy of it in the temporary folder, which waits for this process to end.
// False when the copy cannot be made or started.
bool StartSelfRemoval(const std::u16string& selfPath, const std::u16string& companyFolder = {});

// The copy's side: waits for the process behind waitHandle, deletes target,
// then removes target's folder if that is empty, then companyFolder (when
// given) if that is empty. Returns the exit code.
int RunSelfRemovalHelper(unsigned long waitHandle, const std::u16string& target, bool deleteSelfAtReboot,
                         const std::u16string& companyFolder = {});

}  // namespace vo
