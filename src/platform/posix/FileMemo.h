#pragma once
// The bytes of a few small files as this program last read or saved them, each with the
// stamp its file showed then. A Start reads the settings and the panel file and saves the
// instrument list; those seldom change, and a file that shows the same stamp again holds
// the same bytes, so it is not read again.
#include <sys/stat.h>

#include <string>

#include "platform/Files.h"

namespace vantrel::posix {

// The stamp of what stat or fstat told.
FileStamp stampOf(const struct stat& st);

// The bytes kept for path while the file (and, for a save, its folder) still shows the
// stamp it showed when they were kept.
bool recalled(const std::string& path, const FileStamp& file, const FileStamp* folder,
              std::string& bytes);
// Keeps the bytes the file showing stamp holds, when the stamp can be trusted to change with
// the next change of the file; folder, when given, is its folder's stamp after a save.
void keep(const std::string& path, const FileStamp& file, const FileStamp* folder,
          const std::string& bytes);

}  // namespace vantrel::posix
