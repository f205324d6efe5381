#include "store/LibraryMemory.h"

#include "config/BackgroundWork.h"
#include "model/PromptText.h"

#include <QThreadPool>

#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace LibraryMemory {

void configureAllocator() {
#if defined(__GLIBC__)
    // glibc's own default, fixed: left alone it rises to the largest buffer ever freed (megabytes
    // after a load), and from then on such buffers sit in the heap between the library's texts.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

void giveBackFreedMemory() {
    // Packing a large library's texts and trimming (which walks every free block of every heap)
    // take milliseconds.
    static std::atomic_bool requested{false};
    if (requested.exchange(true)) {
        return;
    }
    BackgroundWork::pool()->start([] {
        requested = false;
        PromptText::packIdleTexts();
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    });
}

} // namespace LibraryMemory
