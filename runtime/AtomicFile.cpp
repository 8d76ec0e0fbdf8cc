#include "runtime/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace quarnel {

namespace {

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The system's reason in Russian for the errors a user can meet and act on;
// the C library's own text for the rest.
TMessage SystemReason(int error) {
  switch (error) {
    case ENOENT: return Message(TMessageId::NoSuchFile);
    case EACCES:
    case EPERM: return Message(TMessageId::PermissionDenied);
    case ENOSPC: return Message(TMessageId::NoSpace);
    case EDQUOT: return Message(TMessageId::QuotaExceeded);
    case EFBIG: return Message(TMessageId::FileTooBig);
    case EROFS: return Message(TMessageId::ReadOnlyDisk);
    case ENOTDIR: return Message(TMessageId::NotADirectory);
    case EISDIR: return Message(TMessageId::IsADirectory);
    case ENAMETOOLONG: return Message(TMessageId::NameTooLong);
    case EIO: return Message(TMessageId::IoError);
    case ELOOP: return Message(TMessageId::TooManyLinks);
    default: return VerbatimMessage(std::strerror(error));
  }
}

// Writes all of bytes, retrying short writes and interrupted calls.
bool WriteAll(int fd, const std::string& bytes, int& error) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The permissions a new file gets from the process's umask.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

// The file a path names once every symbolic link on its last component is
// followed (a link's relative target is read from the link's folder). A
// dangling link gives the path it points to, where the file is then created.
// False with the error when the links go round or cannot be read.
bool FollowLinks(const std::string& path, std::string& target, int& error) {
  target = path;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = ::readlink(target.c_str(), buffer.data(), buffer.size());
    if (n < 0) {
      error = errno;
      return false;
    }
    const std::string link(buffer.data(), static_cast<std::size_t>(n));
    if (link.empty()) {
      error = ENOENT;
      return false;
    }
    target = link.front() == '/' ? link : FolderOf(target) + "/" + link;
  }
  error = ELOOP;
  return false;
}

}  // namespace

namespace {

// Where a write to path goes and the temporary file beside it, opened.
struct TPreparedWrite {
  std::string Target;  ///< path with its symbolic links followed
  std::string Folder;  ///< the target's folder
  std::string Temp;    ///< the temporary file, created empty
  int Fd = -1;         ///< open on Temp
  mode_t Mode = 0;     ///< the permissions the file is given
};

// Checks that path may be written and creates the temporary file. A symbolic
// link is written through: its target gets the new bytes and the link stays.
// The checks of every file a save or a run's output writes: the file a path
// names with its symbolic links followed (target), which may be written only
// if it is a regular file the user may write, or does not exist yet (exists
// false). A device, a channel (FIFO), a socket or a folder at the path stays
// what it is, and so does a file the user may not write (checked for the real
// user, as the file's permissions decide).
std::optional<TMessage> CheckWriteTarget(const std::string& path, std::string& target, struct stat& existing,
                                         bool& exists) {
  if (path.empty() || path.back() == '/') return Message(TMessageId::NoFileName);
  int linkError = 0;
  if (!FollowLinks(path, target, linkError)) return Message(TMessageId::CannotFollowLink, SystemReason(linkError));
  exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return Message(TMessageId::IsADirectory);
  if (exists && !S_ISREG(existing.st_mode)) return Message(TMessageId::SaveNotRegular);
  if (exists && ::access(target.c_str(), W_OK) != 0)
    return Message(errno == EROFS ? TMessageId::ReadOnlyDisk : TMessageId::ReadOnlyFile);
  return std::nullopt;
}

std::optional<TMessage> PrepareWrite(const std::string& path, TPreparedWrite& write) {
  struct stat existing {};
  bool exists = false;
  if (std::optional<TMessage> refusal = CheckWriteTarget(path, write.Target, existing, exists)) return refusal;
  write.Folder = FolderOf(write.Target);
  // A file that already exists keeps its permissions.
  write.Mode = exists ? static_cast<mode_t>(existing.st_mode & 07777) : NewFileMode();

  // A short temporary name, so it fits wherever the target's name fits.
  const std::string temp = write.Folder + "/.quarnel-save-XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  write.Fd = ::mkstemp(name.data());
  if (write.Fd < 0) return Message(TMessageId::CannotCreateInFolder, write.Folder, SystemReason(errno));
  write.Temp.assign(name.data());
  return std::nullopt;
}

}  // namespace

std::optional<TMessage> CheckFileWritable(const std::string& path) {
  TPreparedWrite write;
  if (std::optional<TMessage> reason = PrepareWrite(path, write)) return reason;
  ::close(write.Fd);
  ::unlink(write.Temp.c_str());
  return std::nullopt;
}

std::optional<TMessage> WriteFileAtomically(const std::string& path, const std::string& bytes) {
  TPreparedWrite write;
  if (std::optional<TMessage> reason = PrepareWrite(path, write)) return reason;
  const int fd = write.Fd;
  const std::string& temp = write.Temp;
  const std::string& folder = write.Folder;
  const mode_t mode = write.Mode;

  int error = 0;
  std::optional<TMessageId> step;
  if (!WriteAll(fd, bytes, error)) {
    step = TMessageId::WriteError;
  } else if (::fchmod(fd, mode) != 0) {
    error = errno;
    step = TMessageId::CannotSetPermissions;
  } else if (::fsync(fd) != 0) {
    error = errno;
    step = TMessageId::DiskWriteError;
  }
  if (::close(fd) != 0 && !step) {
    error = errno;
    step = TMessageId::DiskWriteError;
  }
  if (!step && ::rename(temp.c_str(), write.Target.c_str()) != 0) {
    error = errno;
    step = TMessageId::CannotReplaceFile;
  }
  if (step) {
    ::unlink(temp.c_str());
    return Message(TMessageId::StepFailure, Message(*step), SystemReason(error));
  }
  // Make the rename itself durable; a failure here no longer risks the file.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return std::nullopt;
}

TWholeLinesFile::~TWholeLinesFile() { Close(); }

void TWholeLinesFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
}

std::optional<TMessage> TWholeLinesFile::Open(const std::string& path) {
  Close();
  std::string target;
  struct stat existing {};
  bool exists = false;
  if (std::optional<TMessage> refusal = CheckWriteTarget(path, target, existing, exists)) return refusal;
  // Opened without waiting, should a FIFO take the file's place in between
  // (opening one to write waits for a reader), and refused then.
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return Message(TMessageId::CannotOpenFile, SystemReason(errno));
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!regular || ::ftruncate(fd, 0) != 0) {
    const int error = errno;
    ::close(fd);
    return regular ? Message(TMessageId::CannotOpenFile, SystemReason(error)) : Message(TMessageId::SaveNotRegular);
  }
  fd_ = fd;
  return std::nullopt;
}

std::optional<TMessage> TWholeLinesFile::Append(const std::string& text) {
  if (fd_ < 0) return Message(TMessageId::CannotOpenFile, SystemReason(EBADF));
  int error = 0;
  if (!WriteAll(fd_, text, error)) {
    // What went in before the disk or the size limit stopped it is taken
    // back: the file ends where the last whole text did.
    if (::ftruncate(fd_, size_) == 0) ::lseek(fd_, size_, SEEK_SET);
    return SystemReason(error);
  }
  size_ += static_cast<long long>(text.size());
  return std::nullopt;
}

std::optional<TMessage> ReadWholeFile(const std::string& path, std::size_t maxBytes, std::string& bytes) {
  // What is not a regular file (a FIFO, a device) is refused before it is
  // opened, and opened without waiting should it change in between: opening
  // or reading a FIFO would wait for a writer for ever.
  struct stat named {};
  if (::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode))
    return Message(S_ISDIR(named.st_mode) ? TMessageId::IsADirectory : TMessageId::NotARegularFile);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return Message(TMessageId::CannotOpenFile, SystemReason(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return Message(TMessageId::CannotOpenFile, SystemReason(error));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Message(S_ISDIR(st.st_mode) ? TMessageId::IsADirectory : TMessageId::NotARegularFile);
  }
  if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
    ::close(fd);
    return Message(TMessageId::FileTooLarge, static_cast<long long>(st.st_size));
  }
  std::string text;
  text.resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  // Read what the size promised, and not a byte more even if the file grows.
  while (done < text.size()) {
    const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return Message(TMessageId::ReadError, SystemReason(error));
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  text.resize(done);
  bytes = std::move(text);
  return std::nullopt;
}

}  // namespace quarnel
