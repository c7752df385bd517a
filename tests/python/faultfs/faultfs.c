/* A FUSE filesystem for the tests: the folder SOURCE, read-only, at MOUNTPOINT, but for the
 * calls that the file RULES names, which fail. Each line of RULES is "CALL PATH ERROR": a
 * call (getattr, opendir, readdir, open, read), a path below the mount point ("/sub/a.org")
 * and an errno name (EIO, EACCES, ENOENT, ENOSPC); "#" starts a comment. RULES is read again
 * for every call, so a test changes what fails without mounting anew, and the kernel is
 * asked to keep nothing in its caches.
 *
 *   faultfs SOURCE MOUNTPOINT RULES      (runs in the foreground until unmounted)
 */
#define FUSE_USE_VERSION 31
#define _GNU_SOURCE

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static char source[PATH_MAX];
static char rules[PATH_MAX];

static const struct {
  const char* name;
  int error;
} errors[] = {{"EIO", EIO}, {"EACCES", EACCES}, {"ENOENT", ENOENT}, {"ENOSPC", ENOSPC},
              {"ENOTDIR", ENOTDIR}, {"ELOOP", ELOOP}};

/* The error that `call` on `path` fails with, or 0. */
static int fault(const char* call, const char* path) {
  FILE* file = fopen(rules, "r");
  if (file == NULL) return 0;
  char line[PATH_MAX + 64];
  int found = 0;
  while (found == 0 && fgets(line, sizeof line, file) != NULL) {
    char rule_call[32], rule_path[PATH_MAX], rule_error[32];
    if (line[0] == '#' || sscanf(line, "%31s %4095s %31s", rule_call, rule_path, rule_error) != 3)
      continue;
    if (strcmp(rule_call, call) != 0 || strcmp(rule_path, path) != 0) continue;
    for (size_t i = 0; i < sizeof errors / sizeof errors[0]; ++i) {
      if (strcmp(errors[i].name, rule_error) == 0) found = errors[i].error;
    }
  }
  fclose(file);
  return found;
}

static void real(char* out, const char* path) {
  snprintf(out, PATH_MAX, "%s%s", source, path);
}

static void* start(struct fuse_conn_info* conn, struct fuse_config* config) {
  (void)conn;
  config->entry_timeout = 0;
  config->attr_timeout = 0;
  config->negative_timeout = 0;
  config->use_ino = 1;
  config->kernel_cache = 0;
  config->direct_io = 1;
  return NULL;
}

static int get_attributes(const char* path, struct stat* info, struct fuse_file_info* file) {
  (void)file;
  int error = fault("getattr", path);
  if (error != 0) return -error;
  char at[PATH_MAX];
  real(at, path);
  return lstat(at, info) == 0 ? 0 : -errno;
}

static int read_link(const char* path, char* into, size_t size) {
  char at[PATH_MAX];
  real(at, path);
  ssize_t n = readlink(at, into, size - 1);
  if (n < 0) return -errno;
  into[n] = '\0';
  return 0;
}

static int open_folder(const char* path, struct fuse_file_info* file) {
  int error = fault("opendir", path);
  if (error != 0) return -error;
  char at[PATH_MAX];
  real(at, path);
  DIR* dir = opendir(at);
  if (dir == NULL) return -errno;
  file->fh = (uint64_t)(uintptr_t)dir;
  return 0;
}

static int read_folder(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset,
                       struct fuse_file_info* file, enum fuse_readdir_flags flags) {
  (void)offset;
  (void)flags;
  int error = fault("readdir", path);
  if (error != 0) return -error;
  DIR* dir = (DIR*)(uintptr_t)file->fh;
  rewinddir(dir);
  struct dirent* entry;
  while ((entry = readdir(dir)) != NULL) {
    struct stat info;
    memset(&info, 0, sizeof info);
    info.st_ino = entry->d_ino;
    info.st_mode = (mode_t)DTTOIF(entry->d_type);
    if (fill(buffer, entry->d_name, &info, 0, 0) != 0) break;
  }
  return 0;
}

static int release_folder(const char* path, struct fuse_file_info* file) {
  (void)path;
  closedir((DIR*)(uintptr_t)file->fh);
  return 0;
}

static int open_file(const char* path, struct fuse_file_info* file) {
  int error = fault("open", path);
  if (error != 0) return -error;
  if ((file->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
  char at[PATH_MAX];
  real(at, path);
  int fd = open(at, O_RDONLY);
  if (fd < 0) return -errno;
  file->fh = (uint64_t)fd;
  return 0;
}

static int read_file(const char* path, char* into, size_t size, off_t offset,
                     struct fuse_file_info* file) {
  int error = fault("read", path);
  if (error != 0) return -error;
  ssize_t n = pread((int)file->fh, into, size, offset);
  return n < 0 ? -errno : (int)n;
}

static int release_file(const char* path, struct fuse_file_info* file) {
  (void)path;
  close((int)file->fh);
  return 0;
}

static const struct fuse_operations operations = {
    .init = start,
    .getattr = get_attributes,
    .readlink = read_link,
    .opendir = open_folder,
    .readdir = read_folder,
    .releasedir = release_folder,
    .open = open_file,
    .read = read_file,
    .release = release_file,
};

int main(int argc, char** argv) {
  if (argc != 4 || realpath(argv[1], source) == NULL || realpath(argv[3], rules) == NULL) {
    fprintf(stderr, "usage: faultfs SOURCE MOUNTPOINT RULES (RULES must exist)\n");
    return 2;
  }
  char* fuse_argv[] = {argv[0], "-f", "-o", "ro,fsname=faultfs", argv[2], NULL};
  return fuse_main(5, fuse_argv, &operations, NULL);
}
