// Compiled into every test executable of a sanitizer build. A test that
// captures standard error, to check what the code under test prints, has it
// in a temporary file meanwhile: a sanitizer that stops the test then writes
// its report into that file, and the test would end with status 1 and not a
// word of why. So as a sanitizer ends the process, the captured text is
// copied to the standard error the test started with.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sanitizer/common_interface_defs.h>

namespace {

int first_stderr = -1;
struct stat first_stderr_file;

void write_all(int descriptor, const char* bytes, size_t count) {
    while (count > 0) {
        const ssize_t written = write(descriptor, bytes, count);
        if (written <= 0) {
            return;
        }
        bytes += written;
        count -= static_cast<size_t>(written);
    }
}

// Runs inside the sanitizer's ending: no allocation, only system calls.
void copy_captured_stderr() {
    struct stat current;
    if (first_stderr < 0 || fstat(STDERR_FILENO, &current) != 0 || !S_ISREG(current.st_mode) ||
        (current.st_dev == first_stderr_file.st_dev && current.st_ino == first_stderr_file.st_ino)) {
        return;
    }
    // A descriptor of its own reads the file from the start, whatever the
    // position of standard error.
    const int captured = open("/proc/self/fd/2", O_RDONLY | O_CLOEXEC);
    if (captured < 0) {
        return;
    }
    static const char heading[] = "\n--- standard error, captured by the test when a sanitizer stopped it ---\n";
    write_all(first_stderr, heading, sizeof(heading) - 1);
    char buffer[4096];
    ssize_t count;
    while ((count = read(captured, buffer, sizeof(buffer))) > 0) {
        write_all(first_stderr, buffer, static_cast<size_t>(count));
    }
    close(captured);
}

using SetDeathCallback = void (*)(void (*)());

bool copy_captured_stderr_when_a_sanitizer_stops_the_test() {
    first_stderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (first_stderr < 0 || fstat(first_stderr, &first_stderr_file) != 0) {
        return false;
    }
    __sanitizer_set_death_callback(copy_captured_stderr);
    // GCC's UndefinedBehaviorSanitizer is a runtime of its own, beside
    // AddressSanitizer's, which ends the process its own way.
    if (void* ubsan = dlopen("libubsan.so.1", RTLD_LAZY | RTLD_NOLOAD)) {
        if (auto set_death_callback = reinterpret_cast<SetDeathCallback>(dlsym(ubsan, "__sanitizer_set_death_callback"))) {
            set_death_callback(copy_captured_stderr);
        }
        dlclose(ubsan);
    }
    return true;
}

[[maybe_unused]] const bool captured_stderr_shown_on_sanitizer_stop = copy_captured_stderr_when_a_sanitizer_stops_the_test();

} // namespace
