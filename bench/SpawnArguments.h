#pragma once

#include <unistd.h>  // environ

#include <string>
#include <utility>
#include <vector>

namespace kit::bench {

// posix_spawn's argv and envp for a program the benchmarks run: its arguments, and `variables` before
// this process's own environment.
class SpawnArguments {
public:
    SpawnArguments(std::vector<std::string> arguments, std::vector<std::string> variables)
        : arguments_(std::move(arguments))
        , variables_(std::move(variables))
    {
        for (char** variable = environ; *variable; ++variable)
            variables_.emplace_back(*variable);
        argv_ = pointersInto(arguments_);
        envp_ = pointersInto(variables_);
    }
    SpawnArguments(const SpawnArguments&) = delete;
    SpawnArguments& operator=(const SpawnArguments&) = delete;

    char* const* argv() const { return argv_.data(); }
    char* const* envp() const { return envp_.data(); }

private:
    static std::vector<char*> pointersInto(std::vector<std::string>& strings)
    {
        std::vector<char*> pointers;
        for (auto& string : strings)
            pointers.push_back(string.data());
        pointers.push_back(nullptr);
        return pointers;
    }

    std::vector<std::string> arguments_;
    std::vector<std::string> variables_;
    std::vector<char*> argv_;
    std::vector<char*> envp_;
};

}  // namespace kit::bench
