#pragma once
// How the process's allocator treats large buffers; set once at start, before any thread.

namespace util {

// Pixels come and go in buffers of a quarter megabyte and more. Left to its own threshold, the
// allocator soon serves them from the heap, where freed ones scatter and memory grows past the
// page cache's bound; mapped on their own, they go back to the system when dropped.
void mapLargeBuffersApart();

} // namespace util
