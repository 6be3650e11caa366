#pragma once
// Gives the heap's free pages back to the system. The allocator keeps what the program freed for
// later use, so without this a process that has just let go of its window's scene looks as large
// as before.

namespace vorta {

void returnFreeMemory();

}  // namespace vorta
