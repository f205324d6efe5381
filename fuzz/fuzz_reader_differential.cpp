// Feeds any bytes to the two readers of a prompt file: the loader's reader of the UTF-8 bytes and
// the text reader behind parseWorkspace. They must agree on whether the file is refused, why, and
// on everything read from it, including the warnings. The structure check is one, over UTF-8; the
// two entries reach it differently (the bytes as read, or a decoded text converted back), and
// must still refuse the same files.

#include "config/PromptConfigLoader.h"
#include "model/TextPrimitives.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "the readers differ: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AppEnvironment environment;
    environment.homePath = QStringLiteral("/nonexistent-fuzz-home");
    PromptConfigLoader bytesReader(environment, [] { return AppLanguage::english; });
    PromptConfigLoader textReader(environment, [] { return AppLanguage::english; });

    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // Named, so that both derive the ids of items written without one, and must derive the same.
    const QString file = QStringLiteral("workspaces/fuzz.yaml");
    PromptConfigIssueKind failure = PromptConfigIssueKind::unreadable;
    const std::optional<PromptWorkspace> read =
        bytesReader.readWorkspace(bytes, QStringLiteral("id"), QStringLiteral("fallback"), failure, file);

    const std::optional<QString> text = Text::decodeUtf8(bytes);
    if (!text) {
        if (read || failure != PromptConfigIssueKind::invalidUTF8) {
            fail("invalid UTF-8");
        }
        return 0;
    }
    if (!PromptConfigLoader::hasValidConfigStructure(*text)) {
        if (read || failure != PromptConfigIssueKind::invalidFormat) {
            fail("invalid format");
        }
        return 0;
    }
    if (!read) {
        fail("refused a valid file");
    }
    const PromptWorkspace expected =
        textReader.parseWorkspace(*text, QStringLiteral("id"), QStringLiteral("fallback"), file);
    if (read->id != expected.id || read->name != expected.name || read->source != expected.source) {
        fail("name");
    }
    if (read->matchPaths != expected.matchPaths) {
        fail("match paths");
    }
    if (read->prompts != expected.prompts) {
        fail("prompts");
    }
    if (bytesReader.warnings() != textReader.warnings()) {
        fail("warnings");
    }
    return 0;
}
