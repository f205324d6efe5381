// A sandboxed application's ".flatpak-info" lies in its own file system, so it holds whatever the
// application puts there. Feeds any bytes to the reader of its application name and checks what
// the name promises: never empty, one line, trimmed, and the same whatever other group follows.
#include "model/FlatpakInfo.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what, const QByteArray& content) {
    std::fprintf(stderr, "flatpak info check failed: %s\n--- content ---\n%s\n", what, content.constData());
    std::abort();
}

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QString> name = FlatpakInfo::applicationName(content);
    if (name) {
        if (name->isEmpty()) {
            fail("an empty name", content);
        }
        if (name->contains(u'\n') || isBlank(name->front()) || isBlank(name->back())) {
            fail("a name that is not one trimmed line", content);
        }
    }
    if (FlatpakInfo::applicationName(content + "\n[Instance]\nname=org.example.Other\n") != name) {
        fail("a later group changed the name", content);
    }
    return 0;
}
