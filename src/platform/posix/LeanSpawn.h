#pragma once
// Starting a program without copying the manager's descriptor table.
#include <sys/types.h>

#include <string>
#include <vector>

namespace vantrel {

// Returned when the host cannot start a program this way; the caller starts it otherwise.
constexpr pid_t LeanSpawnUnavailable = -2;

// Starts the program at path (which holds a '/') with args, in a process group of its own,
// with default signal handling, an empty signal mask, the manager's environment and
// working folder and descriptors 0 to 2 only. The child's descriptor table is made of those
// three alone instead of a copy of the manager's, so a start costs the same however many
// descriptors the manager holds (one per running instrument). Returns the pid; -1 with
// errno set when the program could not be started; LeanSpawnUnavailable.
pid_t leanSpawn(const std::string& path, const std::vector<std::string>& args);

}  // namespace vantrel
