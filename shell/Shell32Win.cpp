/*
 * Forwards each shell32 wrapper to the real function through one table filled on first use, or
 * fails it with ERROR_MOD_NOT_FOUND when the function is absent.
 */
#include "shell/Shell32.h"

#include "shell/SystemLibrary.h"

namespace vo::shell32 {

namespace {

struct Functions {
  decltype(&::SHGetFolderPathW) getFolderPath = nullptr;
  decltype(&::SHGetSpecialFolderLocation) getSpecialFolderLocation = nullptr;
  decltype(&::SHBrowseForFolderW) browseForFolder = nullptr;
  decltype(&::SHGetPathFromIDListW) getPathFromIDList = nullptr;
  decltype(&::ShellExecuteExW) shellExecuteEx = nullptr;
};

// Loaded once, by the first call of any of them; null where shell32.dll or
// the function is missing.
const Functions& Loaded() {
  // A function-local static is built once, even when threads race to the first call, and the
  // module is not freed here.
  static const Functions functions = [] {
    Functions f;
    const HMODULE module = LoadSystemLibrary(L"shell32.dll");
    f.getFolderPath = SystemFunction<decltype(f.getFolderPath)>(module, "SHGetFolderPathW");
    f.getSpecialFolderLocation =
        SystemFunction<decltype(f.getSpecialFolderLocation)>(module, "SHGetSpecialFolderLocation");
    f.browseForFolder = SystemFunction<decltype(f.browseForFolder)>(module, "SHBrowseForFolderW");
    f.getPathFromIDList = SystemFunction<decltype(f.getPathFromIDList)>(module, "SHGetPathFromIDListW");
    f.shellExecuteEx = SystemFunction<decltype(f.shellExecuteEx)>(module, "ShellExecuteExW");
    return f;
  }();
  return functions;
}

// The failure of a function that could not be loaded: its error value, with
// the reason in GetLastError.
template <typename Result>
Result Missing(Result failure) {
  ::SetLastError(ERROR_MOD_NOT_FOUND);
  return failure;
}

}  // namespace

HRESULT SHGetFolderPathW(HWND owner, int csidl, HANDLE token, DWORD flags, LPWSTR path) {
  const auto function = Loaded().getFolderPath;
  // The returned HRESULT carries the same error that GetLastError reports.
  return function ? function(owner, csidl, token, flags, path) : Missing(HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
}

HRESULT SHGetSpecialFolderLocation(HWND owner, int csidl, LPITEMIDLIST* list) {
  const auto function = Loaded().getSpecialFolderLocation;
  if (function) return function(owner, csidl, list);
  *list = nullptr;
  return Missing(HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
}

LPITEMIDLIST SHBrowseForFolderW(BROWSEINFOW* info) {
  const auto function = Loaded().browseForFolder;
  // The template argument names the type, since a bare nullptr would deduce std::nullptr_t.
  return function ? function(info) : Missing<LPITEMIDLIST>(nullptr);
}

BOOL SHGetPathFromIDListW(LPCITEMIDLIST list, LPWSTR path) {
  const auto function = Loaded().getPathFromIDList;
  return function ? function(list, path) : Missing<BOOL>(FALSE);
}

BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info) {
  const auto function = Loaded().shellExecuteEx;
  return function ? function(info) : Missing<BOOL>(FALSE);
}

}  // namespace vo::shell32
