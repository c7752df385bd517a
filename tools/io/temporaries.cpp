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

// Files are created, renamed and removed under the gate, many at once, each holding it
// shared, and the clean-up on a signal takes it whole and keeps it for good: it waits for
// those under way, and no file can be created behind it, nor renamed half way. A waiting
// clean-up goes before any thread that asks for the gate after it, however busy the others
// keep it. The list itself has a lock of its own, held only to change it. Made once and never
// destroyed: the signal thread may still run while `main` returns and the objects of the
// process are destroyed.
struct Listed {
  Listed() {
    pthread_rwlockattr_t kind;
    ::pthread_rwlockattr_init(&kind);
    ::pthread_rwlockattr_setkind_np(&kind, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    ::pthread_rwlock_init(&gate, &kind);
    ::pthread_rwlockattr_destroy(&kind);
  }
  pthread_rwlock_t gate;
  std::mutex lock;
  std::set<std::pair<int, std::string>> files;  // by folder and path within it
  bool pipe_ignored = false;                    // SIGPIPE was ignored when tamsel started
};

Listed& listed() {
  static Listed* const state = new Listed;
  return *state;
}

// The gate, held shared while it lives.
class Passing {
 public:
  Passing() { ::pthread_rwlock_rdlock(&listed().gate); }
  ~Passing() { ::pthread_rwlock_unlock(&listed().gate); }
  Passing(const Passing&) = delete;
  Passing& operator=(const Passing&) = delete;
};

bool ignored(int signal) {
  struct sigaction current{};
  return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

[[noreturn]] void clean_up_and_die(int signal) {
  ::pthread_rwlock_wrlock(&listed().gate);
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

// Creates the file `name` of `folder`, which must not be there, and lists it; under the gate.
int create_listed(Listed& state, int folder, const std::string& name, mode_t mode) {
  const int fd =
      ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  try {
    const std::lock_guard guard(state.lock);
    state.files.emplace(folder, name);
  } catch (...) {
    ::close(fd);
    ::unlinkat(folder, name.c_str(), 0);
    throw;
  }
  return fd;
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
  const Passing passing;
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
    const int fd = create_listed(state, folder, name, mode);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd >= 0) name_template = std::move(name);
    return fd;
  }
  errno = EEXIST;
  return -1;
}

int create_named(int folder, const std::string& name, mode_t mode) {
  const Passing passing;
  return create_listed(listed(), folder, name, mode);
}

int rename(int folder, const std::string& temp, const std::string& target, bool only_new) {
  Listed& state = listed();
  const Passing passing;
  int done = only_new ? ::renameat2(folder, temp.c_str(), folder, target.c_str(), RENAME_NOREPLACE)
                      : ::renameat(folder, temp.c_str(), folder, target.c_str());
  if (done != 0 && only_new && errno == EINVAL) {
    // A filesystem that cannot rename without replacing: the caller found nothing there.
    done = ::renameat(folder, temp.c_str(), folder, target.c_str());
  }
  if (done != 0) return -1;
  const std::lock_guard guard(state.lock);
  state.files.erase({folder, temp});
  return 0;
}

void remove(int folder, const std::string& temp) noexcept {
  Listed& state = listed();
  const Passing passing;
  ::unlinkat(folder, temp.c_str(), 0);
  const std::lock_guard guard(state.lock);
  state.files.erase({folder, temp});
}

}  // namespace tamsel::cli::temporaries
