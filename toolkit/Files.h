#pragma once

// Whole-file access for the program's two files. Paths are native (UTF-8);
// file contents are bytes. Failures throw EFileError with a text that
// names the file, as the system does, and the reason, ready for an error box.

#include <cstddef>
#include <optional>
#include <string>

#include "BoxText.h"

namespace tk {

class EFileError : public EQuotingError {
public:
    using EQuotingError::EQuotingError;
};

// The program's folder (native, with its trailing separator), held open from
// now until the program ends: files named in it are reached through the
// folder opened here, never again by its path, so that no link put in the
// path later and no folder made anew at the same path receives a write. On
// Windows the folder cannot be removed or renamed meanwhile. Where it cannot
// be opened, its files are reached by their paths.
void HoldFolder(const std::string& folder);

// True for an existing file that is not a directory, false where there is
// none; a path that cannot be looked at (too long, a name the system
// refuses, a folder it may not search) fails with the reason.
bool FileExists(const std::string& path);

std::string ReadWholeFile(const std::string& path);
// The file's content where it holds at most `limit` bytes; nothing where it
// holds more, found without reading more than `limit` + 1 bytes of it.
std::optional<std::string> ReadFileWithin(const std::string& path, std::size_t limit);

// Replaces the file's content so that at every moment the file holds either
// the old or the new content: the new one is written to a temporary file in
// the same folder, flushed to disk, then renamed over the old one. The
// temporary file is made afresh under a name never used before, so nothing
// another program put in the folder is written through; a link the user
// made in the file's place stays, and its target is replaced. An error
// names the file, never the temporary one.
void ReplaceWholeFile(const std::string& path, const std::string& content);

}  // namespace tk
