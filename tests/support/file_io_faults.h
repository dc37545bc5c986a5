// Fault injection for util/file_io, in the test build only: the tests link a
// copy of file_io compiled with LUMEN_FAULT_INJECTION, the program does not.
#pragma once

#include <string>

namespace lumen::file_io::testing {

// The low-level steps file_io takes, each of which can be made to fail.
enum class Step { open, read, reserve, write, truncate, sync, close, remove, rename };

// From the `occurrence`-th call (counted from 1 after arming) of `step` on,
// `times` calls fail with `error` (an errno value), as a full, removed or
// broken volume would make them fail. With `path`, only calls while that file
// is read, written or copied to count.
void fail_at(Step step, int error, int occurrence = 1, int times = 1, const std::string& path = {});

// The volume goes away: from the `call`-th low-level call of any step on
// (counted from 1 after arming), every call fails with `error`.
void unplug_at(int call, int error);

// Low-level calls made since the last arming or clearing.
int calls_made();

void clear_failures();

}  // namespace lumen::file_io::testing
