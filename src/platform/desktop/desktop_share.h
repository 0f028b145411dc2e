#pragma once
// Where a shared picture goes on the desktop: a copy in the user's pictures
// folder, which the desktop's image viewer then opens.
#include <optional>
#include <string>

namespace desktop {

// XDG_PICTURES_DIR from the environment, else from the user's
// ~/.config/user-dirs.dirs, else ~/Pictures; empty when no home is known.
std::string PicturesDir();

// Copies file into folder (made when missing) under the same name, or with
// "-2", "-3", ... before the extension when that name is taken. Returns the
// copy's path, or nothing (with the reason in error).
std::optional<std::string> CopyIntoFolder(const std::string& file, const std::string& folder,
                                          std::string& error);

}  // namespace desktop
