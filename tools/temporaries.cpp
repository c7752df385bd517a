#include "temporaries.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace tamsel::cli::temporaries {
namespace {

// Creating, renaming and removing a listed file happens under this lock, and so does the
// clean-up on a signal, which keeps it for good: no file can be created behind it, and none
// is renamed half way.
std::mutex lock;
std::set<std::string> listed;

sigset_t watched() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

[[noreturn]] void clean_up_and_exit(int signal) {
  lock.lock();
  for (const std::string& temp : listed) ::unlink(temp.c_str());
  ::_exit(128 + signal);
}

}  // namespace

void watch_signals() {
  const sigset_t set = watched();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set] {
    int signal = 0;
    while (::sigwait(&set, &signal) != 0) {
    }
    clean_up_and_exit(signal);
  }).detach();
}

int create(std::string& name_template) {
  std::vector<char> name(name_template.begin(), name_template.end());
  name.push_back('\0');
  const std::lock_guard guard(lock);
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  try {
    listed.insert(name.data());
  } catch (...) {
    ::close(fd);
    ::unlink(name.data());
    throw;
  }
  name_template = name.data();
  return fd;
}

int rename(const std::string& temp, const std::string& target) {
  const std::lock_guard guard(lock);
  if (::rename(temp.c_str(), target.c_str()) != 0) return -1;
  listed.erase(temp);
  return 0;
}

void remove(const std::string& temp) noexcept {
  const std::lock_guard guard(lock);
  ::unlink(temp.c_str());
  listed.erase(temp);
}

}  // namespace tamsel::cli::temporaries
