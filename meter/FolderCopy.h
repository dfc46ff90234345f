// Two folder helpers of the logger's saves and of the storage menus: copying every file
// of one folder into another, and deleting everything below a folder. Paths are device
// paths without a trailing backslash; neither function keeps state.
#pragma once
#include <string_view>

#include "platform/Window.h"

// Copies every file of the source folder into the existing destination folder,
// replacing files of the same names; subfolders are left out. 1 when every file was
// copied; 0 for a source path over 257 characters, a missing or empty source folder or
// at the first copy that fails (files copied before it stay). The owner is ignored.
int CopyFolderFiles(platform::CWnd* owner, std::string_view source, std::string_view destination);

// Deletes every file and subfolder below a folder (not the folder itself); deletions
// that fail are passed over. 0 for a path over 257 characters or a folder that cannot
// be searched, else 1. The owner is ignored.
int DeleteFolderTree(platform::CWnd* owner, std::string_view folder);
