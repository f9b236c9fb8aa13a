#pragma once
// Runs a publisher's command line through the platform's shell (sh on Linux,
// cmd.exe on Windows), as `make --sign` does with the signing tool.

#include <string>

namespace vo::stpack {

struct ShellCommandResult {
  int exitCode = -1;   // the command's exit code; 128 + N when signal N ended it (Linux)
  std::string output;  // its standard output and standard error, as written
};

// Runs utf8Command and waits for it. Throws ToolError when no shell can be
// started.
ShellCommandResult RunShellCommand(const std::string& utf8Command);

}  // namespace vo::stpack
