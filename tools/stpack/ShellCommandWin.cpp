// cmd.exe /c through _wpopen: the command's two output streams go into one
// pipe. The group's parenthesis keeps cmd.exe from stripping the command's
// first and last quotes.

#include <cstdio>

#include "text/Unicode.h"
#include "tools/stpack/Commands.h"
#include "tools/stpack/ShellCommand.h"

namespace vo::stpack {

ShellCommandResult RunShellCommand(const std::string& utf8Command) {
  const std::optional<std::u16string> command = Utf8ToUtf16("(" + utf8Command + ") 2>&1");
  if (!command) throw ToolError("\"" + utf8Command + "\" is not UTF-8 text");
  std::fflush(nullptr);
  FILE* pipe = ::_wpopen(reinterpret_cast<const wchar_t*>(command->c_str()), L"rb");
  if (pipe == nullptr) throw ToolError("cannot start cmd.exe to run \"" + utf8Command + "\"");
  ShellCommandResult result;
  char buffer[4096];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, count);
  result.exitCode = ::_pclose(pipe);
  return result;
}

}  // namespace vo::stpack
