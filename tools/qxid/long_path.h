// Opening and inspecting files by paths of any length. The system refuses a
// path longer than PATH_MAX as a whole; such a path is walked one component
// at a time instead, so no single call sees more than a component.
#pragma once

#include <sys/stat.h>

#include <string>

namespace qxcli {

// The path's directory part ("" for a bare name, "/" for the root) and its
// last component.
struct PathParts {
  std::string directory;
  std::string base;
};
PathParts splitPath(const std::string& path);

// A descriptor of a directory to open names in, or -1 with errno set.
int openDirectoryPath(const std::string& directory);

// open(2) and stat(2) for any path length; -1 with errno set on failure.
int openAnyLength(const std::string& path, int flags);
int statAnyLength(const std::string& path, struct stat& info, bool followLinks);

}  // namespace qxcli
