#pragma once
// Process-wide signal settings made once at program start.

namespace tw {

// Ignores SIGXFSZ, so that a write past the file-size limit (ulimit -f) fails with EFBIG and is
// reported as "Disk full" instead of killing the program; the sound library's shared-memory
// file is covered too.
void ignoreFileSizeSignal();

}  // namespace tw
