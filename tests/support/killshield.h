#pragma once

namespace vorta::test {

// Puts a `pkill` that does nothing first on PATH for the whole test program. The client kills
// leftover cores by name on exit and on stop; tests run in parallel, and a real pkill from one
// test would end the cores of the others (and anything else of this user with that name).
// Tests that check the calls record them with TempHome::recordCommand on top of this.
void shieldKillByName();

}  // namespace vorta::test
