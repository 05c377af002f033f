/* Runs a program and writes its exit status and peak resident set in KiB
 * to a file: "STATUS PEAK\n". The peak the system reports for a child
 * counts the memory of the process it was spawned from, so the benchmark
 * spawns the program through this small one, whose own memory stays below
 * any program's it measures.
 *
 *   peak_memory RESULT-FILE PROGRAM [ARGUMENT...]
 */
#include <spawn.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[2], NULL, NULL, argv + 2, environ) != 0) return 2;
    int status = 0;
    struct rusage usage;
    if (wait4(pid, &status, 0, &usage) != pid) return 2;
    FILE* out = fopen(argv[1], "w");
    if (out == NULL) return 2;
    fprintf(out, "%d %ld\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128, usage.ru_maxrss);
    return fclose(out) == 0 ? 0 : 2;
}
