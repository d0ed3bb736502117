#include "util/memory_policy.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace util {

void mapLargeBuffersApart() {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

} // namespace util
