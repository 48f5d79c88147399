// Test support for tests that need fresh processes of their own: the test program
// starts itself again with ALARMDB_TEST_CHILD naming a job, and the job runs
// before the test runner would, ending the process with its own exit code.
#ifndef TESTS_SUPPORT_SELFSPAWN_H_
#define TESTS_SUPPORT_SELFSPAWN_H_

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

const char* const CHILD_JOB_VARIABLE = "ALARMDB_TEST_CHILD";

// The job this process was started for, or "" in the test runner itself.
inline std::string childJob() {
    const char* job = std::getenv(CHILD_JOB_VARIABLE);
    return job ? job : "";
}

// Starts this program again for the job; -1 when it could not start.
inline pid_t spawnChild(const std::string& job) {
    char self[PATH_MAX] = {};
    if (readlink("/proc/self/exe", self, sizeof(self) - 1) <= 0)
        return -1;
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::string(*e).rfind(std::string(CHILD_JOB_VARIABLE) + "=", 0) != 0)
            env.push_back(*e);
    }
    env.push_back(std::string(CHILD_JOB_VARIABLE) + "=" + job);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    char* argv[] = {self, nullptr};
    pid_t pid = -1;
    return posix_spawn(&pid, self, nullptr, nullptr, argv, envp.data()) == 0 ? pid : -1;
}

// The child's exit code; -1 when it did not exit normally (a signal).
inline int waitChild(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The parts of a job text "name|a|b|...".
inline std::vector<std::string> jobParts(const std::string& job) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t bar; (bar = job.find('|', from)) != std::string::npos; from = bar + 1)
        parts.push_back(job.substr(from, bar - from));
    parts.push_back(job.substr(from));
    return parts;
}

}  // namespace testsupport

#endif  // TESTS_SUPPORT_SELFSPAWN_H_
