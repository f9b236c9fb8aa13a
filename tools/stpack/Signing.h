#pragma once
// `make --sign COMMAND`: the publisher's signing tool, run on the uninstaller
// before it is packed and on the finished installer. COMMAND names the file
// to sign as {in} and, for tools that write a new file, the signed result as
// {out}; a tool that signs in place leaves {out} out.

#include <string>

#include "package/PackageFileSystem.h"
#include "pe/Authenticode.h"
#include "pe/PeIo.h"

namespace vo::stpack {

// The names of whoever signed program: nullopt when it carries no
// certificate table, empty names when its signature is not one this reader
// can name. Throws pe::PeError when program is no PE file.
std::optional<pe::SignerNames> ProgramSigner(pe::Source& program);

// Runs command on the program at path (what names it in messages) so that
// path holds the signed program afterwards, and checks that it does: a PE
// file with a certificate table. A command that fails, or leaves no signed
// program, throws ToolError with the command line and its output; path is
// then in an unknown state (the caller's partial file) and {out} is removed.
// path should end in .exe: signing tools may tell a program by its name.
void SignProgram(PackageFileSystem& files, const std::string& command, const std::u16string& path,
                 const std::string& what);

}  // namespace vo::stpack
