// The trust file of project files can be edited by hand, or replaced by anyone who can write the
// data folder. Writes any bytes to it and reads it the way the app does (the file read, decoded,
// each path normalised on disk). A file is refused exactly when its bytes do not decode, and what
// is kept survives the writer: written and read again, it is the same map, record for record.
#include "config/ProjectConfigTrustStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what, const QByteArray& written) {
    std::fprintf(stderr, "trust file check failed: %s\n--- file ---\n%s\n", what, written.constData());
    std::abort();
}

// In memory where the system has such a folder: the file is written twice in every run.
QString temporaryTemplate() {
    const QString memory = QStringLiteral("/dev/shm");
    return (QFileInfo(memory).isDir() ? memory : QDir::tempPath()) + QStringLiteral("/orris-fuzz-XXXXXX");
}

struct Home {
    QTemporaryDir folder{temporaryTemplate()};
    AppEnvironment environment;
    std::unique_ptr<ProjectConfigTrustStore> store;

    Home() {
        // A refused file is logged, which would be most of the work of a run.
        QLoggingCategory::setFilterRules(QStringLiteral("app.orris-hollows.*=false"));
        environment.homePath = folder.path();
        QDir().mkpath(environment.dataDirectory());
        store = std::make_unique<ProjectConfigTrustStore>(environment, ProjectConfigTrustStore::Loading::later);
    }

    LoadedProjectConfigTrust read(const QByteArray& bytes) {
        QFile file(store->trustFilePath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
            std::abort();
        }
        file.close();
        return store->read();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Home home;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const LoadedProjectConfigTrust loaded = home.read(bytes);
    const std::optional<QList<TrustedProjectConfig>> records = ProjectConfigTrustStore::decode(bytes);
    if (loaded.unreadableFileOnDisk == records.has_value()) {
        fail("refused a file that decodes, or kept one that does not", bytes);
    }
    if (!records) {
        return 0;
    }
    if (loaded.hashesByPath.size() > records->size()) {
        fail("more entries than records", bytes);
    }

    const QByteArray written = ProjectConfigTrustStore::encode(loaded.hashesByPath);
    const std::optional<QList<TrustedProjectConfig>> writtenRecords = ProjectConfigTrustStore::decode(written);
    if (!writtenRecords || writtenRecords->size() != loaded.hashesByPath.size()) {
        fail("the written file does not decode to its entries", written);
    }
    for (const TrustedProjectConfig& record : *writtenRecords) {
        const auto found = loaded.hashesByPath.constFind(record.path);
        if (found == loaded.hashesByPath.constEnd() || *found != record.sha256) {
            fail("a written record differs from its entry", written);
        }
    }
    const LoadedProjectConfigTrust again = home.read(written);
    if (again.unreadableFileOnDisk || again.hashesByPath != loaded.hashesByPath) {
        fail("the written file reads back as another map", written);
    }
    return 0;
}
