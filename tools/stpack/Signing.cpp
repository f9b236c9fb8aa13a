/*
 * Runs the publisher's signing command on a program and checks that the result carries a
 * certificate table. SignProgram fills the command's placeholders with quoted paths, runs it
 * through the shell, and moves any {out} file over path. It then parses the program again with
 * ProgramSigner. ProgramSigner reads the PE image's certificate table bytes and asks
 * ReadSignerNames who signed them.
 */
#include "tools/stpack/Signing.h"

#include <optional>

#include "pe/PeImage.h"
#include "text/Unicode.h"
#include "tools/stpack/Commands.h"
#include "tools/stpack/InstallerStamp.h"
#include "tools/stpack/PartialFiles.h"
#include "tools/stpack/ShellCommand.h"
#include "tools/stpack/ShellQuote.h"

namespace vo::stpack {
namespace {

// The two placeholders Substituted looks for at every position of the command.
constexpr std::string_view kIn = "{in}", kOut = "{out}";

// command with each {in} and {out} replaced in one pass (a path that holds
// "{out}" stays as it is).
std::string Substituted(const std::string& command, const std::string& in, const std::string& out) {
  std::string line;
  // Text already inserted is never scanned again. For example, "sign {in} -o {out}" with in "A"
  // and out "B" gives "sign A -o B".
  for (size_t at = 0; at < command.size();) {
    if (command.compare(at, kIn.size(), kIn) == 0) {
      line += in;
      at += kIn.size();
    } else if (command.compare(at, kOut.size(), kOut) == 0) {
      line += out;
      at += kOut.size();
    } else {
      line += command[at++];
    }
  }
  return line;
}

}  // namespace

std::optional<pe::SignerNames> ProgramSigner(pe::Source& program) {
  const pe::PeImage image = pe::PeImage::Parse(program);
  const pe::DataDirectory table = image.Directory(pe::kCertificateTable);
  if (table.size == 0) return std::nullopt;
  // The first comparison keeps the subtraction from wrapping when the table's offset lies past the
  // file's end.
  if (table.rva > program.Size() || table.size > program.Size() - table.rva)
    throw pe::PeError("its certificate table runs past the end of the file");
  std::string bytes(table.size, '\0');
  program.ReadAt(table.rva, bytes.data(), bytes.size());
  std::optional<pe::SignerNames> names = pe::ReadSignerNames(bytes);
  return names ? names : pe::SignerNames{};  // signed, by a signer this reader cannot name
}

void SignProgram(PackageFileSystem& files, const std::string& command, const std::u16string& path,
                 const std::string& what) {
  // A tool that signs in place names no {out}, so path is both its input and its result.
  const bool writesNewFile = command.find(kOut) != std::string::npos;
  // Signing tools may tell a program by its name: the result ends in .exe too.
  const std::u16string stem = path.size() > 4 && path.compare(path.size() - 4, 4, u".exe") == 0
                                  ? path.substr(0, path.size() - 4) : path;
  // For example, "C:\p\Setup.exe" gives "C:\p\Setup.signed.partial.exe", which keeps the .exe
  // ending.
  const std::u16string signedPath = writesNewFile ? stem + u".signed.partial.exe" : path;
  std::optional<PartialFileGuard> signedGuard;
  if (writesNewFile) {
    signedGuard.emplace(signedPath);
    files.RemoveFile(signedPath);  // a leftover of an earlier run
  }
  const std::string line =
      Substituted(command, QuoteForShell(Utf16ToUtf8(path)), QuoteForShell(Utf16ToUtf8(signedPath)));
  const ShellCommandResult result = RunShellCommand(line);
  // Removes the {out} file and throws the reason, the command line and its output, with trailing
  // newlines trimmed.
  auto fail = [&](const std::string& why) {
    if (writesNewFile) files.RemoveFile(signedPath);
    std::string message = "--sign: signing " + what + ": " + why + "\n  command: " + line;
    if (!result.output.empty()) message += "\n  its output:\n" + result.output;
    while (!message.empty() && message.back() == '\n') message.pop_back();
    throw ToolError(message);
  };
  if (result.exitCode != 0) fail("the command failed (exit code " + std::to_string(result.exitCode) + ")");
  if (writesNewFile) {
    if (!files.FileExists(signedPath)) fail("the command wrote no file at {out}");
    // From here on, path holds the signed program, which the check below reads.
    files.MoveReplacing(signedPath, path);
  }
  try {
    FileSource program(files.OpenForReading(path), Utf16ToUtf8(path));
    if (!ProgramSigner(program)) fail("the command left the program unsigned");
  } catch (const pe::PeError& e) {
    fail(std::string("the command left no program (") + e.what() + ")");
  }
}

}  // namespace vo::stpack
