#include "temporaries.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tamsel::cli::temporaries {
namespace {

// Creating, renaming and removing a listed file happens under the lock, and so does the
// clean-up on a signal, which keeps it for good: no file can be created behind it, and none
// is renamed half way. Made once and never destroyed: the signal thread may still run while
// `main` returns and the objects of the process are destroyed.
struct Listed {
  std::mutex lock;
  std::set<std::pair<int, std::string>> files;  // by folder and path within it
  bool pipe_ignored = false;                    // SIGPIPE was ignored when tamsel started
};

Listed& listed() {
  static Listed* const state = new Listed;
  return *state;
}

bool ignored(int signal) {
  struct sigaction current{};
  return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

[[noreturn]] void clean_up_and_die(int signal) {
  listed().lock.lock();
  for (const auto& [folder, temp] : listed().files) ::unlinkat(folder, temp.c_str(), 0);
  struct sigaction default_action{};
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

int create(int folder, std::string& name_template, mode_t mode) {
  static constexpr std::string_view letters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = name_template;
  const std::size_t suffix = name.size() - 6;
  Listed& state = listed();
  const std::lock_guard guard(state.lock);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != sizeof bits) {
      // Entropy not ready yet, early in a boot: a name unlike the last is enough.
      timespec now{};
      ::clock_gettime(CLOCK_MONOTONIC, &now);
      bits ^= static_cast<std::uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15u +
              static_cast<std::uint64_t>(attempt);
    }
    for (std::size_t i = suffix; i < name.size(); ++i, bits /= letters.size()) {
      name[i] = letters[bits % letters.size()];
    }
    const int fd =
        ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    try {
      state.files.emplace(folder, name);
    } catch (...) {
      ::close(fd);
      ::unlinkat(folder, name.c_str(), 0);
      throw;
    }
    name_template = std::move(name);
    return fd;
  }
  errno = EEXIST;
  return -1;
}

int rename(int folder, const std::string& temp, const std::string& target, bool only_new) {
  Listed& state = listed();
  const std::lock_guard guard(state.lock);
  int done = only_new ? ::renameat2(folder, temp.c_str(), folder, target.c_str(), RENAME_NOREPLACE)
                      : ::renameat(folder, temp.c_str(), folder, target.c_str());
  if (done != 0 && only_new && errno == EINVAL) {
    // A filesystem that cannot rename without replacing: the caller found nothing there.
    done = ::renameat(folder, temp.c_str(), folder, target.c_str());
  }
  if (done != 0) return -1;
  state.files.erase({folder, temp});
  return 0;
}

void remove(int folder, const std::string& temp) noexcept {
  Listed& state = listed();
  const std::lock_guard guard(state.lock);
  ::unlinkat(folder, temp.c_str(), 0);
  state.files.erase({folder, temp});
}

}  // namespace tamsel::cli::temporaries
