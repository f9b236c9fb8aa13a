// sh -c through popen: the command's two output streams go into one pipe.

#include <cstdio>

#include <sys/wait.h>

#include "tools/stpack/Commands.h"
#include "tools/stpack/ShellCommand.h"

namespace vo::stpack {

ShellCommandResult RunShellCommand(const std::string& utf8Command) {
  // The newline ends a comment the command may end with before the group
  // closes; the group sends standard error of every part to the pipe.
  const std::string grouped = "{ " + utf8Command + "\n} 2>&1";
  std::fflush(nullptr);
  FILE* pipe = ::popen(grouped.c_str(), "r");
  if (pipe == nullptr) throw ToolError("cannot start the shell to run \"" + utf8Command + "\"");
  ShellCommandResult result;
  char buffer[4096];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, count);
  const int status = ::pclose(pipe);
  if (status == -1) throw ToolError("cannot tell how \"" + utf8Command + "\" ended");
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
  return result;
}

}  // namespace vo::stpack
