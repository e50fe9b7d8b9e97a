/*
 * Reads /proc to tell which processes belong to a program under test. Each list call takes a fresh
 * snapshot of the process table, follows the parent links down from a root process, and filters
 * the resulting tree, so processes that have exited but still have an entry are left out. The
 * snapshot is read one process at a time, so a process may start or end while it is taken. The
 * extension check stands apart: it looks at the memory map of a single process.
 */
#include "tests/e2e/support/WebProcesses.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace kit::testing {
namespace {

struct ProcessEntry {
    pid_t parent = 0;
    std::string name;
    // True for state 'Z': the process has ended but its parent has not collected it yet, so /proc
    // still lists it.
    bool exited = false;
};

std::map<pid_t, ProcessEntry> processTable()
{
    std::map<pid_t, ProcessEntry> table;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename();
        // Only all-digit names are processes; /proc also holds entries such as "self" and
        // "meminfo".
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // A process can end between the listing and this read; it is then skipped.
        if (!std::getline(stat, line))
            continue;
        // "pid (name) state ppid …"; the name may hold spaces and parentheses.
        const auto open = line.find('(');
        // Searching from the end copes with ")" in a name: "42 (a) b) S 7" gives the name "a) b",
        // the state 'S' and the parent 7.
        const auto close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        char state;
        pid_t parent;
        if (rest >> state >> parent)
            table[static_cast<pid_t>(std::stol(name))] = {parent, line.substr(open + 1, close - open - 1), state == 'Z'};
    }
    return table;
}

std::set<pid_t> descendants(const std::map<pid_t, ProcessEntry>& table, pid_t root)
{
    std::set<pid_t> tree{root};
    // Parents come before children often but not always: repeat until nothing is added.
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [pid, entry] : table) {
            if (!tree.count(pid) && tree.count(entry.parent)) {
                tree.insert(pid);
                grew = true;
            }
        }
    }
    return tree;
}

}  // namespace

std::vector<pid_t> processTree(pid_t root)
{
    const auto table = processTable();
    std::vector<pid_t> live;
    for (const pid_t pid : descendants(table, root)) {
        const auto entry = table.find(pid);
        // The root is in the set even if the table has no entry for it, so the lookup can fail.
        if (entry != table.end() && !entry->second.exited)
            live.push_back(pid);
    }
    return live;
}

std::vector<pid_t> webContentProcesses()
{
    const auto table = processTable();
    std::vector<pid_t> found;
    for (const pid_t pid : descendants(table, ::getpid())) {
        const auto entry = table.find(pid);
        // The kernel keeps 15 characters of the name: "WebKitWebProces".
        if (entry != table.end() && !entry->second.exited && entry->second.name.rfind("WebKitWebProces", 0) == 0)
            found.push_back(pid);
    }
    return found;
}

bool hasLoadedOurExtension(pid_t webProcess)
{
    // If the process is gone or its map cannot be read, no line comes and the answer is false.
    std::ifstream maps("/proc/" + std::to_string(webProcess) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("libtalvenor-web-process-extension.so") != std::string::npos)
            return true;
    }
    return false;
}

}  // namespace kit::testing
