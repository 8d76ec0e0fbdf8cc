/*
 * Replaces a file's contents through a temporary file beside it, and reads a regular file into a
 * string under a size limit. A write goes through temporary file, permissions, fsync, close and
 * rename in that order, so the target keeps its old contents until the complete new ones take its
 * name. Both jobs return nothing on success and a Russian text for the user on failure, usually
 * the failed step followed by the system's reason.
 */
#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// The result is never empty, so a name can be appended after a slash: "run.vtp" gives ".",
// "/run.vtp" gives "/" and "out/run.vtp" gives "out".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The system's reason in Russian for the errors a user can meet and act on;
// the C library's own text for the rest.
std::string SystemReason(int error) {
  switch (error) {
    case ENOENT: return "нет такого файла или папки";
    case EACCES:
    case EPERM: return "нет доступа";
    case ENOSPC: return "на диске нет места";
    case EDQUOT: return "превышена квота на диске";
    case EFBIG: return "файл превышает допустимый размер";
    case EROFS: return "диск доступен только для чтения";
    case ENOTDIR: return "часть пути не является папкой";
    case EISDIR: return "это папка, а не файл";
    case ENAMETOOLONG: return "слишком длинное имя";
    case EIO: return "ошибка ввода-вывода";
    default: return std::strerror(error);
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
  // The mask can be read only by setting it, so it is set to 0 and put back at once. A mask of 022
  // gives 0666 & ~022 = 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> WriteFileAtomically(const std::string& path, const std::string& bytes) {
  if (path.empty() || path.back() == '/') return std::string("не указано имя файла");
  const std::string folder = FolderOf(path);
  struct stat target {};
  const bool exists = ::stat(path.c_str(), &target) == 0;
  if (exists && S_ISDIR(target.st_mode)) return std::string("это папка, а не файл");
  // A file that already exists keeps its permissions.
  const mode_t mode = exists ? static_cast<mode_t>(target.st_mode & 07777) : NewFileMode();

  // The temporary file has to share the target's folder, because rename cannot move a file from
  // one file system to another.
  std::string temp = folder + "/." + FileNameOf(path) + ".tmp-XXXXXX";
  // mkstemp overwrites the X's in place, so it needs a writable, zero-terminated buffer. The name
  // it chose is copied back into temp for the later rename or unlink.
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0)
    return "не удалось создать файл в папке «" + folder + "»: " + SystemReason(errno);
  temp.assign(name.data());

  int error = 0;
  std::string step;
  // mkstemp creates the file with access for its owner alone, hence the fchmod. The fsync must
  // come before the rename, or a crash could leave the target's name on incomplete data.
  if (!WriteAll(fd, bytes, error)) {
    step = "ошибка записи";
  } else if (::fchmod(fd, mode) != 0) {
    error = errno;
    step = "не удалось установить права файла";
  } else if (::fsync(fd) != 0) {
    error = errno;
    step = "ошибка записи на диск";
  }
  // The descriptor is closed after a failed step too, but a close error is reported only when no
  // earlier step failed, so the first cause is the one shown.
  if (::close(fd) != 0 && step.empty()) {
    error = errno;
    step = "ошибка записи на диск";
  }
  if (step.empty() && ::rename(temp.c_str(), path.c_str()) != 0) {
    error = errno;
    step = "не удалось заменить файл";
  }
  if (!step.empty()) {
    ::unlink(temp.c_str());
    return step + ": " + SystemReason(error);
  }
  // Make the rename itself durable; a failure here no longer risks the file.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return std::nullopt;
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t maxBytes, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return "файл не открывается: " + SystemReason(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return "файл не открывается: " + SystemReason(error);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::string(S_ISDIR(st.st_mode) ? "это папка, а не файл" : "это не обычный файл");
  }
  if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
    ::close(fd);
    return "файл слишком велик (" + std::to_string(static_cast<long long>(st.st_size)) +
           " байт): он не поместится в памяти";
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
      return "ошибка чтения файла: " + SystemReason(error);
    }
    // The file shrank after fstat. The text is then cut to the bytes really read, instead of
    // ending in the zeros that resize put there.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  text.resize(done);
  // The caller's string is changed only here, so a failed read leaves it as it was.
  bytes = std::move(text);
  return std::nullopt;
}
