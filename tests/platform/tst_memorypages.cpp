#include "platform/MemoryPages.h"

#include "ResidentPages.h"

#include <QTest>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace {

// How many of the pages of [data, data + pages * page size) are resident.
int residentPages(const char* data, int pages) {
    const ResidentPages counted = ResidentPages::of(data, std::size_t(pages) * std::size_t(sysconf(_SC_PAGESIZE)));
    return counted.read ? counted.resident : -1;
}

} // namespace

class MemoryPagesTest : public QObject {
    Q_OBJECT

private slots:
    // Fresh memory, private as a heap block is and shared as a window's image is: every page is
    // given its memory, and what was already written stays.
    void populatesEveryPageAndKeepsTheContents_data() {
        QTest::addColumn<int>("flags");
        QTest::newRow("private") << (MAP_PRIVATE | MAP_ANONYMOUS);
        QTest::newRow("shared") << (MAP_SHARED | MAP_ANONYMOUS);
    }
    void populatesEveryPageAndKeepsTheContents() {
        QFETCH(int, flags);
        const auto page = std::size_t(sysconf(_SC_PAGESIZE));
        constexpr int pages = 64;
        void* mapped = mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, flags, -1, 0);
        QVERIFY(mapped != MAP_FAILED);
        auto* data = static_cast<char*>(mapped);
        std::memset(data + 3 * page + 10, 0x5a, 100);
        QCOMPARE(residentPages(data, pages), 1);

        if (!MemoryPages::populateForWriting(data, pages * page)) {
            munmap(mapped, pages * page);
            QSKIP("this kernel cannot populate memory in one call");
        }
        QCOMPARE(residentPages(data, pages), pages);
        QCOMPARE(data[3 * page + 10], char(0x5a));
        QCOMPARE(data[3 * page + 109], char(0x5a));
        QCOMPARE(data[3 * page + 110], char(0));
        munmap(mapped, pages * page);
    }

    // Only the whole pages inside the range: a page it shares with memory beyond it is left alone.
    void leavesThePagesItOnlyPartlyCovers() {
        const auto page = std::size_t(sysconf(_SC_PAGESIZE));
        constexpr int pages = 8;
        void* mapped = mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        QVERIFY(mapped != MAP_FAILED);
        auto* data = static_cast<char*>(mapped);
        if (!MemoryPages::populateForWriting(data + page / 2, 3 * page)) {
            munmap(mapped, pages * page);
            QSKIP("this kernel cannot populate memory in one call");
        }
        // Pages 1 and 2 lie inside; 0 and 3 only in part.
        QCOMPARE(residentPages(data, 1), 0);
        QCOMPARE(residentPages(data + page, 2), 2);
        QCOMPARE(residentPages(data + 3 * page, pages - 3), 0);
        QVERIFY(!MemoryPages::populateForWriting(data + 10, page - 20));
        QVERIFY(!MemoryPages::populateForWriting(nullptr, page));
        munmap(mapped, pages * page);
    }
};

QTEST_MAIN(MemoryPagesTest)
#include "tst_memorypages.moc"
