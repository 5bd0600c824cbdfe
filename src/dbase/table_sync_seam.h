#pragma once
// A test seam in the way a table is opened (table.cpp) and takes in a shorter file
// (table_sync.cpp). Another program
// can change the file between any two of its steps, but no test can time that; a test sets the
// hook to act at a named step instead: cut the file, write it back, or throw. The program never
// sets it, and unset it costs one comparison each time a table is counted anew.

#include <cstdint>
#include <filesystem>

namespace marbete::dbase::detail {

enum class SyncStep {
    Remapped, // the map follows a shorter file; its header is next read for the new count
    Opened,   // Table::open mapped the file; its header is next read
};

// Called with the step and the table's path; null in the program.
using SyncStepHook = void (*)(SyncStep step, const std::filesystem::path& table);
extern SyncStepHook syncStepHook;

// Called before each page write to the production index that a table's change makes, with the
// index's path and the count of page writes its writer made before; an exception from it stops the
// change there, as a crash would. A test stops our writer half-way so while another program
// acts. Null in the program.
using IndexPageWriteHook = void (*)(const std::filesystem::path& index, std::uint64_t writesBefore);
extern IndexPageWriteHook indexPageWriteHook;

} // namespace marbete::dbase::detail
