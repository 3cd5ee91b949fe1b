/*
 * Gives the tests their scratch directories, fixture paths, little-endian byte builders and child
 * processes. Paths to fixtures and built programs start at directories fixed when the tests are
 * compiled, while scratch files live under the system's temporary directory for as long as their
 * owner does. Running a shell command line goes through the same fork, drain and wait path as
 * running a program directly. Looking for a program starts nothing: it checks the file system and
 * can fail the running test.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace sbtest {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  // mkdtemp replaces the six X's in place, so the pattern has to be a writable string and path_ is
  // taken only after the call.
  std::string pattern = (fs::temp_directory_path() / "sbtest-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // Every file system call here takes an error code, so a failed cleanup does not throw out of the
  // destructor.
  std::error_code ignored;
  // Tests may leave read-only directories behind; open them up first.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // Rights are added before the increment steps into the directory. is_directory follows links,
    // so without the symlink test a link could change the rights of a directory outside the
    // scratch tree.
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
}

std::string ScratchDir::Write(const std::string& name, const std::string& bytes) const {
  std::string full = *this / name;
  fs::create_directories(fs::path(full).parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return full;
}

std::string FixturePath(const std::string& relative) {
  return std::string(SB_FIXTURE_DIR) + "/" + relative;
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

std::string BinaryPath(const std::string& program) {
  return std::string(SB_BINARY_DIR) + "/" + program;
}

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

void PutU16(std::string& buffer, std::size_t offset, std::uint16_t value) {
  // A short buffer grows with zero bytes: offset 4 in an empty buffer leaves six bytes, the first
  // four zero.
  if (buffer.size() < offset + 2) buffer.resize(offset + 2, '\0');
  buffer[offset] = static_cast<char>(value & 0xFF);
  buffer[offset + 1] = static_cast<char>(value >> 8);
}

void PutU32(std::string& buffer, std::size_t offset, std::uint32_t value) {
  PutU16(buffer, offset, static_cast<std::uint16_t>(value & 0xFFFF));
  PutU16(buffer, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

// Local headers and the central directory grow side by side and are joined at the end. The member
// count is stored in 16 bits, so members must not exceed 65535.
std::string ManyMemberZip(int members, const std::string& prefix) {
  std::string local, central;
  auto u16 = [](std::string& out, unsigned v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
  };
  auto u32 = [&](std::string& out, unsigned v) {
    u16(out, v & 0xFFFF);
    u16(out, v >> 16);
  };
  for (int i = 0; i < members; ++i) {
    std::string name = prefix + std::to_string(i) + ".TXT";
    // Taken before the header is added. A local header is 30 bytes plus the name, so after
    // MEMBER0.TXT, 11 bytes long, the second member starts at 41.
    unsigned offset = static_cast<unsigned>(local.size());
    u32(local, 0x04034B50);
    for (unsigned v : {10u, 0u, 0u, 0x6000u, 0x1F0Fu}) u16(local, v);
    // CRC, packed size and plain size, all zero for an empty member.
    for (int k = 0; k < 3; ++k) u32(local, 0);
    u16(local, static_cast<unsigned>(name.size()));
    u16(local, 0);
    local += name;
    u32(central, 0x02014B50);
    for (unsigned v : {20u, 10u, 0u, 0u, 0x6000u, 0x1F0Fu}) u16(central, v);
    for (int k = 0; k < 3; ++k) u32(central, 0);
    u16(central, static_cast<unsigned>(name.size()));
    for (int k = 0; k < 4; ++k) u16(central, 0);
    u32(central, 0);
    u32(central, offset);
    central += name;
  }
  std::string end;
  u32(end, 0x06054B50);
  u16(end, 0);
  u16(end, 0);
  u16(end, static_cast<unsigned>(members));
  u16(end, static_cast<unsigned>(members));
  u32(end, static_cast<unsigned>(central.size()));
  // The central directory starts where the local part ends, so its offset is the size of that
  // part.
  u32(end, static_cast<unsigned>(local.size()));
  u16(end, 0);
  return local + central + end;
}

RunOutput RunCommand(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& env, const std::string& cwd) {
  int outPipe[2], errPipe[2];
  if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = ::fork();
  if (pid == 0) {
    int devNull = ::open("/dev/null", O_RDONLY);
    ::dup2(devNull, 0);
    ::dup2(outPipe[1], 1);
    ::dup2(errPipe[1], 2);
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    // Only 0, 1 and 2 lead to the pipes: a daemon that the program leaves
    // behind (a tmux server) must not hold them open.
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    ::close(devNull);
    // This runs in the child, so the test's own environment stays as it was.
    for (const std::string& entry : env) {
      std::size_t eq = entry.find('=');
      std::string name = entry.substr(0, eq);
      std::string value = entry.substr(eq + 1);
      if (value.empty())
        ::unsetenv(name.c_str());
      else
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv;
    // execv does not search PATH, so program must be a path.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  RunOutput result;
  // Both pipes are watched together: reading one to its end first could leave the child blocked on
  // the other once that was full.
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  char buffer[65536];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      // A closed pipe may report POLLHUP without POLLIN; the read then returns 0 and the entry is
      // retired. poll skips entries whose descriptor is negative.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got <= 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      }
    }
  }
  // Waiting comes after the draining, since a child stuck on a full pipe would never exit.
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by signal 9 gives 137. 126 can also mean that cwd could not be entered, and 127
  // that the program could not be started.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::optional<std::string> CommandOutput(const std::string& commandLine) {
  RunOutput run = RunCommand("/bin/sh", {"-c", commandLine});
  if (run.exitCode != 0) return std::nullopt;
  return run.out;
}

std::string NeededProgram(const std::string& program) {
  std::vector<std::string> candidates;
  if (program.find('/') != std::string::npos) {
    candidates.push_back(program);
  } else {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    // Empty PATH entries are passed over, so the current directory is not searched through them.
    for (std::string dir; std::getline(dirs, dir, ':');)
      if (!dir.empty()) candidates.push_back(dir + "/" + program);
  }
  for (const std::string& candidate : candidates) {
    struct stat st;
    // Directories can pass the execute check too, hence the test for a regular file.
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  const char* needed = std::getenv(NeedEveryProgramVariable);
  // Unset, empty and "0" all leave a missing program as a plain skip.
  if (needed && *needed && std::string(needed) != "0")
    ADD_FAILURE() << program << " is not installed, and " << NeedEveryProgramVariable
                  << " is set: scripts/deps' test set must install it";
  // ADD_FAILURE does not leave the function, so the caller still gets the empty path.
  return "";
}

}  // namespace sbtest
