// plain_copy: the limit for installing and removing many files, the least a
// Win32 program does: copy a folder tree file by file (CreateFileW, ReadFile,
// WriteFile, CloseHandle) and delete a tree (DeleteFileW, RemoveDirectoryW).
// No links checked, nothing pinned, nothing compared or recorded. Windows
// only (bench/compare.sh runs it under Wine beside the installer).
//
//   plain_copy copy <from> <to>     (to must not exist)
//   plain_copy remove <folder>
//
// Prints the number of files; exits 1 on the first failure.

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

long gFiles = 0;

bool CopyTree(const std::wstring& from, const std::wstring& to) {
  if (!CreateDirectoryW(to.c_str(), nullptr)) return false;
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((from + L"\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return false;
  std::vector<char> buffer(1 << 16);
  bool ok = true;
  do {
    const std::wstring name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      ok = CopyTree(from + L"\\" + name, to + L"\\" + name);
      continue;
    }
    HANDLE in = CreateFileW((from + L"\\" + name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                            nullptr);
    HANDLE out = CreateFileW((to + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ok = in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE;
    for (DWORD got = 0, put = 0; ok && ReadFile(in, buffer.data(), DWORD(buffer.size()), &got, nullptr) && got > 0;)
      ok = WriteFile(out, buffer.data(), got, &put, nullptr) && put == got;
    if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    ++gFiles;
  } while (ok && FindNextFileW(find, &entry));
  FindClose(find);
  return ok;
}

bool RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  do {
    const std::wstring name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = folder + L"\\" + name;
    ok = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveTree(path) : DeleteFileW(path.c_str()) != 0;
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++gFiles;
  } while (ok && FindNextFileW(find, &entry));
  FindClose(find);
  return ok && RemoveDirectoryW(folder.c_str());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring verb = argc > 1 ? argv[1] : L"";
  bool ok = false;
  if (verb == L"copy" && argc == 4) {
    ok = CopyTree(argv[2], argv[3]);
  } else if (verb == L"remove" && argc == 3) {
    ok = RemoveTree(argv[2]);
  } else {
    std::fprintf(stderr, "usage: plain_copy copy <from> <to> | plain_copy remove <folder>\n");
    return 2;
  }
  std::printf("%ld files\n", gFiles);
  return ok ? 0 : 1;
}
