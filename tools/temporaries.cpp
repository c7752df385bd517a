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

// Creating, renaming and removing a listed file happens under the lock, and so does the
// clean-up on a signal, which keeps it for good: no file can be created behind it, and none
// is renamed half way. Made once and never destroyed: the signal thread may still run while
// `main` returns and the objects of the process are destroyed.
struct Listed {
  std::mutex lock;
  std::set<std::string> files;
  bool pipe_ignored = false;  // SIGPIPE was ignored when tamsel started
};

Listed& listed() {
  static Listed* const state = new Listed;
  return *state;
}

bool ignored(int signal) {
  struct sigaction current {};
  return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

[[noreturn]] void clean_up_and_die(int signal) {
  listed().lock.lock();
  for (const std::string& temp : listed().files) ::unlink(temp.c_str());
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  ::sigaction(signal, &default_action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);  // should the signal not end the process
}

}  // namespace

void watch_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    if (!ignored(signal)) sigaddset(&set, signal);
  }
  listed().pipe_ignored = ignored(SIGPIPE);
  ::signal(SIGPIPE, SIG_IGN);
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set] {
    int signal = 0;
    while (::sigwait(&set, &signal) != 0) {
    }
    clean_up_and_die(signal);
  }).detach();
}

void pipe_closed() {
  if (!listed().pipe_ignored) clean_up_and_die(SIGPIPE);
}

int create(std::string& name_template) {
  std::vector<char> name(name_template.begin(), name_template.end());
  name.push_back('\0');
  Listed& state = listed();
  const std::lock_guard guard(state.lock);
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  try {
    state.files.insert(name.data());
  } catch (...) {
    ::close(fd);
    ::unlink(name.data());
    throw;
  }
  name_template = name.data();
  return fd;
}

int rename(const std::string& temp, const std::string& target) {
  Listed& state = listed();
  const std::lock_guard guard(state.lock);
  if (::rename(temp.c_str(), target.c_str()) != 0) return -1;
  state.files.erase(temp);
  return 0;
}

void remove(const std::string& temp) noexcept {
  Listed& state = listed();
  const std::lock_guard guard(state.lock);
  ::unlink(temp.c_str());
  state.files.erase(temp);
}

}  // namespace tamsel::cli::temporaries
