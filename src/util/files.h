#pragma once
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

// Files and folders. Paths are GBK texts like every text of the program; they are turned into the
// file system's UTF-8 here and nowhere else.

// The folder and every missing parent exist afterwards (true), or could not be made (false).
bool ensureDirectory(std::string_view folder);

// The user's documents folder (XDG_DOCUMENTS_DIR of $XDG_CONFIG_HOME/user-dirs.dirs, else
// $HOME/Documents), without a trailing "/".
std::string documentsFolder();
// The program's data folder: documentsFolder() + "/Deskwick".
std::string dataFolder();

bool fileExists(std::string_view path);

// The whole file as bytes; empty when it can't be read (`found` tells a missing file apart).
std::string readWholeFile(std::string_view path, bool* found = nullptr);

// Writes the whole file at once: a temporary file in the same folder renamed over the old one, so a
// reader sees the old or the new content, never a part. Without `mode` an existing file keeps its
// mode and a new one gets 0644. The folder must exist.
bool writeWholeFile(std::string_view path, std::string_view bytes, std::optional<mode_t> mode = std::nullopt);

// Appends `line` and CR LF under the file's lock, creating the file when missing.
bool appendLine(std::string_view path, std::string_view line);

// The process-wide lock of one file path: holders can read, change and write the file without
// losing another thread's change. Re-entrant, so a holder may call appendLine on the same path.
std::unique_lock<std::recursive_mutex> lockPath(std::string_view path);
