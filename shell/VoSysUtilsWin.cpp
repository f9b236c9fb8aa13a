/*
 * Windows side of the small system queries. The application title lives in a function-local static
 * seeded from the executable's base name, and the main window lives in a global. ShowModalMessage
 * uses both, disabling the thread's other visible windows around MessageBoxW and enabling them
 * afterwards. The other functions each wrap one system call, growing a buffer when the call
 * reports it too small and turning failure into empty text, -1 or zero fields.
 */
#include "shell/VoSysUtils.h"

#include <windows.h>

#include <vector>

#include "shell/UniqueHandle.h"

namespace vo {
namespace {

std::u16string ExecutableBaseName() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A count of MAX_PATH means the path was cut, so the name becomes empty. Example:
  // "C:\Apps\Drawvane.exe" loses its folder here and its extension below, leaving "Drawvane".
  std::u16string name = U16(path, length < MAX_PATH ? length : 0);
  name.erase(0, name.find_last_of(u"\\/:") + 1);  // npos + 1 == 0
  const size_t dot = name.find_last_of(u'.');
  if (dot != std::u16string::npos) name.erase(dot);
  return name;
}

// Built on first use, so GetApplicationTitle works before SetApplicationTitle is called.
std::u16string& ApplicationTitle() {
  static std::u16string title = ExecutableBaseName();
  return title;
}

HWND gMainWindow = nullptr;

struct TaskWindows {
  HWND keep;
  std::vector<HWND> disabled;
};

// Only visible, enabled windows other than the owner are disabled and recorded, so a window the
// application had already disabled stays disabled afterwards. Returning TRUE keeps the enumeration
// going.
BOOL CALLBACK DisableTaskWindow(HWND window, LPARAM param) {
  auto* task = reinterpret_cast<TaskWindows*>(param);
  if (window != task->keep && ::IsWindowVisible(window) && ::IsWindowEnabled(window)) {
    ::EnableWindow(window, FALSE);
    task->disabled.push_back(window);
  }
  return TRUE;
}

}  // namespace

void SetApplicationTitle(const std::u16string& title) { ApplicationTitle() = title; }
std::u16string GetApplicationTitle() { return ApplicationTitle(); }
void SetApplicationMainWindow(void* window) { gMainWindow = static_cast<HWND>(window); }

namespace {

int ShowModalMessage(const std::u16string& text, const std::u16string& caption, UINT type) {
  const std::u16string shownCaption = caption.empty() ? ApplicationTitle() : caption;
  HWND owner = ::GetActiveWindow();
  // With neither an active nor a main window, the box has no owner.
  if (!owner) owner = gMainWindow;
  // MessageBoxW disables only its owner; the application's other top-level
  // windows are disabled here so the box is modal for all of them.
  TaskWindows task{owner, {}};
  ::EnumThreadWindows(::GetCurrentThreadId(), DisableTaskWindow, reinterpret_cast<LPARAM>(&task));
  const int answer = ::MessageBoxW(owner, WStr(text), WStr(shownCaption), type);
  for (HWND window : task.disabled) ::EnableWindow(window, TRUE);
  // Focus goes back to the owner once the other windows are usable again.
  if (owner) ::SetActiveWindow(owner);
  return answer;
}

}  // namespace

void ShowInfoMessage(const std::u16string& text, const std::u16string& caption) {
  ShowModalMessage(text, caption, MB_OK | MB_ICONINFORMATION);
}

bool AskYesNo(const std::u16string& text, const std::u16string& caption) {
  return ShowModalMessage(text, caption, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

int64_t GetDriveFreeBytes(char letter) {
  // '@' is 64, so it gives 0 and a null root, which queries the current drive; 'C' gives 3 and the
  // root "C:\".
  const uint8_t number = uint8_t(uint8_t(letter) - 64);
  const wchar_t root[] = {wchar_t(uint8_t(number + 64)), L':', L'\\', L'\0'};
  ULARGE_INTEGER available, total, free;
  // A drive without a medium would otherwise ask the user to insert one.
  const UINT oldMode = ::SetErrorMode(SEM_FAILCRITICALERRORS);
  // available is the space free to this user, which can be less than free.
  const BOOL ok = ::GetDiskFreeSpaceExW(number == 0 ? nullptr : root, &available, &total, &free);
  ::SetErrorMode(oldMode);
  return ok ? int64_t(available.QuadPart) : -1;
}

std::u16string GetFixedDriveLetters() {
  std::u16string letters;
  const DWORD drives = ::GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    // Bit i of the mask stands for drive 'A' + i.
    if (!(drives & (DWORD(1) << i))) continue;
    const wchar_t root[] = {wchar_t(L'A' + i), L':', L'\\', L'\0'};
    if (::GetDriveTypeW(root) == DRIVE_FIXED) letters += char16_t(u'A' + i);
  }
  return letters;
}

std::u16string GetSystemDirPath() {
  wchar_t path[MAX_PATH] = {};
  const UINT length = ::GetSystemDirectoryW(path, MAX_PATH);
  // A result of MAX_PATH or more is the size needed, not a copied path.
  if (length == 0 || length >= MAX_PATH) return {};
  return U16(path, length) + u"\\";
}

std::u16string GetEnvironmentText(const std::u16string& name) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = ::GetEnvironmentVariableW(WStr(name), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    // A length below the buffer size is the copied text. Otherwise it is the size needed including
    // the terminator, so the buffer grows to it and the call repeats. A variable set to empty text
    // also gives 0.
    if (length < buffer.size()) return U16(buffer.data(), length);
    buffer.resize(length);
  }
}

std::u16string GetTempFolderPath() {
  wchar_t path[MAX_PATH + 1] = {};
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, path);
  // The buffer holds MAX_PATH + 1 units; a larger result is the size needed, not a path.
  if (length == 0 || length > MAX_PATH) return {};
  std::u16string folder = U16(path, length);
  if (folder.back() != u'\\') folder += u'\\';
  return folder;
}

std::u16string GetExecutablePath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) return U16(buffer.data(), length);
    buffer.resize(buffer.size() * 2);  // the name was cut
  }
}

WindowsVersion GetWindowsVersion() {
  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof(info);
  WindowsVersion version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!::GetVersionExW(&info)) return version;
#pragma GCC diagnostic pop
  version.major = static_cast<int>(info.dwMajorVersion);
  version.minor = static_cast<int>(info.dwMinorVersion);
  // Only the low 16 bits are kept as the build number.
  version.build = static_cast<int>(info.dwBuildNumber & 0xFFFF);
  // Zeroing the last unit makes the text end inside the 128-unit array.
  info.szCSDVersion[127] = L'\0';
  version.servicePack = U16(info.szCSDVersion);
  return version;
}

std::u16string WindowsVersionText(const WindowsVersion& version) {
  const std::string number =
      std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.build);
  std::u16string text(number.begin(), number.end());
  if (!version.servicePack.empty()) text += u" " + version.servicePack;
  return text;
}

}  // namespace vo
