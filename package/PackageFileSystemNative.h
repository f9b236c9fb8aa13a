#pragma once
// The POSIX file system with a hook inside CreateForWriting: it runs after an
// earlier file of the name is removed and before the new one is opened, the
// moment another process could plant something under the name. Tests use it
// to plant links there.

#include <functional>
#include <memory>
#include <string>

#include "package/PackageFileSystem.h"

namespace vo {

std::unique_ptr<PackageFileSystem> CreateNativeFileSystemWithCreateHook(
    std::function<void(const std::string& nativePath)> beforeCreate);

}  // namespace vo
