#pragma once
// A test seam in the way an open table takes in a shorter file (table_sync.cpp). Another program
// can change the file between any two of its steps, but no test can time that; a test sets the
// hook to act at a named step instead: cut the file, write it back, or throw. The program never
// sets it, and unset it costs one comparison each time a table is counted anew.

#include <filesystem>

namespace marbete::dbase::detail {

enum class SyncStep {
    Remapped, // the map follows a shorter file; its header is next read for the new count
};

// Called with the step and the table's path; null in the program.
using SyncStepHook = void (*)(SyncStep step, const std::filesystem::path& table);
extern SyncStepHook syncStepHook;

} // namespace marbete::dbase::detail
