// Whole-file reads and writes for the files users keep. A write goes to a
// temporary file in the target's folder, is flushed to the disk and then
// renamed over the target, so a crash or a full disk never leaves half a file
// behind, and a failed write leaves the old file as it was.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "messages/Message.h"

namespace quarnel {

/// Writes bytes to path atomically. On failure returns the reason (without
/// the file's name) and
/// leaves no temporary file; the target is then untouched. A symbolic link
/// is written through to its target, which keeps its permissions; anything
/// but a regular file the user may write (a device, a FIFO, a socket, a
/// folder, a read-only file) is refused and left as it is.
std::optional<TMessage> WriteFileAtomically(const std::string& path, const std::string& bytes);

/// Whether WriteFileAtomically could write path now: the same checks and a
/// temporary file created in the folder and removed again. The reason when
/// not, as WriteFileAtomically gives it.
std::optional<TMessage> CheckFileWritable(const std::string& path);

/// A text file that grows a whole text (a line of a table) at a time, such as
/// the monitors of a run. Open refuses what WriteFileAtomically refuses (a
/// device, a FIFO, a socket, a folder, a file the user may not write),
/// without waiting for a FIFO's reader, follows symbolic links, and empties
/// the file. Append writes its text whole, or takes back the part written
/// when the disk or the file size limit stops it midway, so the file always
/// ends with the last whole text; the reason then (the system's).
class TWholeLinesFile {
 public:
  TWholeLinesFile() = default;
  TWholeLinesFile(const TWholeLinesFile&) = delete;
  TWholeLinesFile& operator=(const TWholeLinesFile&) = delete;
  ~TWholeLinesFile();

  std::optional<TMessage> Open(const std::string& path);
  std::optional<TMessage> Append(const std::string& text);
  bool IsOpen() const { return fd_ >= 0; }
  void Close();

 private:
  int fd_ = -1;
  long long size_ = 0;
};

/// Reads the whole of a regular file into bytes. Refuses, with the reason, a file that cannot be read, is not a regular
/// file or is larger than maxBytes (checked before anything is read into memory).
std::optional<TMessage> ReadWholeFile(const std::string& path, std::size_t maxBytes, std::string& bytes);

/// The file name of a path without its folders, for messages and titles.
std::string FileNameOf(const std::string& path);

}  // namespace quarnel
