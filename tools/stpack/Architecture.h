#pragma once
// Which of the tool's Windows programs an installer is made from: the 32-bit
// (x86) installer and uninstaller, or the x64 ones, as the product's own
// program is. An x64 installer installs into the native Program Files, the
// 64-bit registry view and System32, which is where an x64 product belongs.

#include <optional>
#include <string>

#include "pe/PeIo.h"
#include "settings/ProductSettingsFile.h"

namespace vo::stpack {

enum class Architecture { kX86, kX64 };

// "x86" or "x64".
const char* ArchitectureName(Architecture architecture);

// A program's architecture from its headers: nullopt for a file that is no
// Windows program; ToolError naming programName for one of another machine
// (ARM64, say), which no installer of this tool installs.
std::optional<Architecture> ProgramArchitecture(pe::Source& program, const std::string& programName);

// The product's: Architecture from product.ini (settingsName in messages),
// checked against the product's program when that is a Windows program;
// else the program's; nullopt when neither tells (an installer is then x86).
// program may be null (no program to read).
std::optional<Architecture> ProductArchitecture(const ProductSettingsFile& settings, const std::string& settingsName,
                                                pe::Source* program, const std::string& programName);

}  // namespace vo::stpack
