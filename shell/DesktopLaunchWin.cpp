#include "shell/DesktopLaunch.h"

#include <windows.h>
#include <exdisp.h>
#include <oleauto.h>
#include <shellapi.h>
#include <shldisp.h>
#include <shlobj.h>

#include "shell/Shell32.h"
#include "shell/SystemLibrary.h"
#include "shell/UniqueHandle.h"

namespace vo {
namespace {

// 1 when a process's token is elevated, 0 when not, -1 when it cannot be read.
int Elevation(HANDLE process) {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(process, TOKEN_QUERY, &raw)) return -1;
  const UniqueHandle token(raw);
  TOKEN_ELEVATION elevation = {};
  DWORD size = 0;
  if (!::GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof(elevation), &size)) return -1;
  return elevation.TokenIsElevated ? 1 : 0;
}

// True when this process is elevated and the process of the desktop's shell
// window is not: then a program started here would run with rights the user
// did not start it with. Systems without UAC, UAC turned off, a shell that
// is elevated too, or no shell window at all: false.
bool ElevatedAboveTheShell() {
  if (Elevation(::GetCurrentProcess()) != 1) return false;
  const HWND shellWindow = ::GetShellWindow();
  DWORD shellProcessId = 0;
  if (!shellWindow || !::GetWindowThreadProcessId(shellWindow, &shellProcessId) || shellProcessId == 0) return false;
  const UniqueHandle shell(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, shellProcessId));
  return shell && Elevation(shell.get()) == 0;
}

// A BSTR from oleaut32, loaded on first use: the installer needs it only
// here, at the very end, and does not import it.
class Bstr {
 public:
  explicit Bstr(const std::u16string& text) {
    const HMODULE oleaut = LoadSystemLibrary(L"oleaut32.dll");
    const auto allocate = SystemFunction<BSTR(WINAPI*)(const OLECHAR*)>(oleaut, "SysAllocString");
    fFree = SystemFunction<void(WINAPI*)(BSTR)>(oleaut, "SysFreeString");
    if (allocate && fFree) fText = allocate(WStr(text));
  }
  ~Bstr() {
    if (fText) fFree(fText);
  }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR get() const { return fText; }

 private:
  BSTR fText = nullptr;
  void(WINAPI* fFree)(BSTR) = nullptr;
};

}  // namespace

bool StartThroughDesktopShell(const std::u16string& file) {
  ComApartment apartment;
  // The desktop's folder view, and through it the shell's automation
  // object, which runs in the shell's process with the user's token.
  ComPtr<IShellWindows> windows;
  if (FAILED(::CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows,
                                windows.put_void())))
    return false;
  VARIANT desktop = {};
  desktop.vt = VT_I4;
  desktop.lVal = CSIDL_DESKTOP;
  VARIANT empty = {};
  long shellWindow = 0;
  ComPtr<IDispatch> found;
  if (windows->FindWindowSW(&desktop, &empty, SWC_DESKTOP, &shellWindow, SWFO_NEEDDISPATCH, found.put()) != S_OK ||
      !found)
    return false;
  ComPtr<IServiceProvider> services;
  ComPtr<IShellBrowser> browser;
  ComPtr<IShellView> view;
  ComPtr<IDispatch> background;
  ComPtr<IShellFolderViewDual> folderView;
  ComPtr<IDispatch> application;
  ComPtr<IShellDispatch2> shell;
  if (FAILED(found->QueryInterface(IID_IServiceProvider, services.put_void())) ||
      FAILED(services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, browser.put_void())) ||
      FAILED(browser->QueryActiveShellView(view.put())) ||
      FAILED(view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.put_void())) ||
      FAILED(background->QueryInterface(IID_IShellFolderViewDual, folderView.put_void())) ||
      FAILED(folderView->get_Application(application.put())) ||
      FAILED(application->QueryInterface(IID_IShellDispatch2, shell.put_void())))
    return false;
  const Bstr path(file);
  if (!path.get()) return false;
  VARIANT none = {};
  none.vt = VT_EMPTY;
  VARIANT show = {};
  show.vt = VT_I4;
  show.lVal = SW_SHOWNORMAL;
  return SUCCEEDED(shell->ShellExecute(path.get(), none, none, none, show));
}

bool StartAsDesktopUser(const std::u16string& file) {
  if (ElevatedAboveTheShell() && StartThroughDesktopShell(file)) return true;
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof(info);
  info.lpFile = WStr(file);
  info.nShow = SW_SHOWNORMAL;
  return shell32::ShellExecuteExW(&info) != FALSE;
}

}  // namespace vo
