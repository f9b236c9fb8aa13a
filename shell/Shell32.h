#pragma once
// The few functions the programs take from shell32.dll, loaded from the
// system folder when first called instead of imported: loading and starting
// shell32 and the DLLs it brings along (shlwapi, shcore) would delay every
// start, and the wizard needs them only once its first page is on screen.
// Each function behaves as the shell32 function of the same name; when
// shell32.dll cannot be loaded it fails as that function does on an error,
// with ERROR_MOD_NOT_FOUND.

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

namespace vo::shell32 {

HRESULT SHGetFolderPathW(HWND owner, int csidl, HANDLE token, DWORD flags, LPWSTR path);
HRESULT SHGetSpecialFolderLocation(HWND owner, int csidl, LPITEMIDLIST* list);
LPITEMIDLIST SHBrowseForFolderW(BROWSEINFOW* info);
BOOL SHGetPathFromIDListW(LPCITEMIDLIST list, LPWSTR path);
BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info);

}  // namespace vo::shell32
