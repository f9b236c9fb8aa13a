#pragma once
// Starting a program for the user when the installer ends. The installer runs
// elevated; a product started straight from it would inherit its
// administrator token. Where the desktop shell runs with fewer rights than
// this process (Windows with UAC), the program is handed to the shell, which
// starts it as the user who runs the desktop.

#include <string>

namespace vo {

// Starts file (no arguments) as the desktop's user: through the shell where
// this process is elevated above it, else directly. True when it started.
bool StartAsDesktopUser(const std::u16string& file);

// The shell route alone: IShellDispatch2::ShellExecute on the desktop's
// shell window. False where there is no shell window or it refuses.
bool StartThroughDesktopShell(const std::u16string& file);

}  // namespace vo
