/*
 * Builds a valgrind command line, runs it as a child process and parses the profiles left in a
 * folder. The steps share no state, so the caller's options must send the profiles to the folder
 * and prefix later passed for reading. Running blocks until the child ends, so profiles read
 * afterwards are complete.
 */
#include "callgrind.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace Callgrind {

std::vector<std::string> command(const std::vector<std::string> &options, const std::vector<std::string> &program)
{
    std::vector<std::string> all{"valgrind", "--tool=callgrind"};
    all.insert(all.end(), options.begin(), options.end());
    all.insert(all.end(), program.begin(), program.end());
    return all;
}

int run(const std::vector<std::string> &command)
{
    // These pointers borrow the strings of the command, which outlives the spawn; the array must
    // end with a null pointer.
    std::vector<char *> argv;
    for (const std::string &argument : command)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::vector<Profile> read(const std::string &folder, const std::string &prefix)
{
    std::vector<Profile> profiles;
    std::error_code failed;
    // With the error code, a folder that cannot be opened yields an empty result instead of an
    // exception.
    for (const auto &entry : std::filesystem::directory_iterator(folder, failed)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0)
            continue;
        Profile profile{.file = name};
        std::vector<std::string> names;
        std::ifstream file(entry.path());
        for (std::string line; std::getline(file, line);) {
            if (line.rfind("desc: Trigger:", 0) == 0) {
                profile.trigger = line.substr(14);
            } else if (line.rfind("events:", 0) == 0) {
                std::istringstream words(line.substr(7));
                for (std::string word; words >> word;)
                    names.push_back(word);
            } else if (line.rfind("totals:", 0) == 0 || line.rfind("summary:", 0) == 0) {
                std::istringstream values(line.substr(line.find(':') + 1));
                size_t i = 0;
                // Values pair with event names by position: "events: Ir Dr" then "totals: 900 300"
                // gives Ir 900 and Dr 300. A value without a name is keyed by its index, and a
                // later line overwrites an earlier one.
                for (double value; values >> value; ++i)
                    profile.events[i < names.size() ? names[i] : std::to_string(i)] = value;
            }
        }
        profiles.push_back(std::move(profile));
    }
    return profiles;
}

} // namespace Callgrind
