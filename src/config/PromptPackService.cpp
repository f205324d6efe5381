/*
 * Turns prompt pack files into previews, holds the built-in packs in two languages, and installs a
 * pack as a new workspace. A preview reads at most maximumBytes from a regular file and decodes it
 * as UTF-8. It then reads the "pack:" header into metadata, checks each raw prompt block for a
 * title and a text, and parses the whole text with a fresh PromptConfigLoader, rejecting on any
 * warning or prompt count out of range. Prompt ids are made unique at preview time, and again
 * against the library's ids at install, before the persistence service writes the file.
 */
#include "config/PromptPackService.h"

#include "config/PromptConfigLoader.h"
#include "config/StateFiles.h"
#include "model/AppLog.h"
#include "model/TextPrimitives.h"

#include <QSet>

#include <optional>

using namespace Qt::StringLiterals;

namespace PromptPackError {

// Every pack failure shares this type, domain and code 1; only the localized message tells the
// cases apart.
AppError invalidPack(const QString& message) {
    return AppError::make(type, domain, qint64(Code::invalidPack), message);
}

// All three fields must match, so an error from another domain that reuses code 1 is not mistaken
// for a pack error.
bool is(const AppError& error, Code code) {
    return error.type == type && error.domain == domain && error.code == qint64(code);
}

} // namespace PromptPackError

namespace {

// ---- Reading the header and the prompt blocks ---------------------------------------------

// The trimmed lines of the block that a line reading "pack:" opens: every following line that
// begins with a space or is blank, up to the first other line. The reader of prompt files
// ignores this block.
QList<QStringView> sectionLines(QStringView name, const QList<QStringView>& lines) {
    QList<QStringView> collected;
    const QString opener = name.toString() + u':';
    qsizetype i = 0;
    // If no line reads the opener, i reaches lines.size(), the loop below never runs, and the
    // result is empty.
    while (i < lines.size() && Text::trimSpacesAndTabs(lines[i]) != opener) {
        ++i;
    }
    for (++i; i < lines.size(); ++i) {
        const QStringView trimmed = Text::trimSpacesAndTabs(lines[i]);
        // Blank lines do not end the block; only an unindented non-blank line does. A tab-indented
        // line also ends it, since only a leading space counts.
        if (trimmed.isEmpty()) {
            continue;
        }
        // Example: "pack:", "  name: X", "", "  id: y", "prompts:" collects "name: X" and "id: y"
        // and stops at "prompts:".
        if (!lines[i].startsWith(u' ')) {
            break;
        }
        if (trimmed != opener) {
            collected.append(trimmed);
        }
    }
    return collected;
}

// Callers pass only lines that hold a colon, so the slice always starts just past the first colon.
// "name: a: b" yields the cleaned "a: b".
QString valueAfterColon(QStringView line) {
    return PromptConfigLoader::cleanScalar(Text::trimSpacesAndTabs(line.sliced(line.indexOf(u':') + 1)));
}

// The first line whose text starts with "key:" wins, so "names:" never matches "name". A present
// but empty value returns an empty string, not nullopt, so callers' defaults apply only when the
// key is absent.
std::optional<QString> scalar(const QString& key, const QList<QStringView>& lines) {
    const QString prefix = key + u':';
    for (const QStringView line : lines) {
        if (line.startsWith(prefix)) {
            return valueAfterColon(line);
        }
    }
    return std::nullopt;
}

// The lines of each prompt item after the "prompts:" line, trimmed; an item starts at a line
// that begins with "  - ", whose first entry is the key written after the dash.
QList<QList<QStringView>> promptBlocks(const QList<QStringView>& lines) {
    QList<QList<QStringView>> blocks;
    qsizetype i = 0;
    // Lines before "prompts:" are skipped. Without that line the result is empty, and no block is
    // checked.
    while (i < lines.size() && Text::trimSpacesAndTabs(lines[i]) != u"prompts:"_s) {
        ++i;
    }
    for (++i; i < lines.size(); ++i) {
        const QStringView line = lines[i];
        const QStringView trimmed = Text::trimSpacesAndTabs(line);
        // Only an item marked by exactly two spaces then "- " opens a block. Slicing the trimmed
        // line by 2 drops the dash, so "  - id: audit" starts the block ["id: audit"].
        if (line.startsWith(u"  - ")) {
            blocks.append({Text::trimSpacesAndTabs(trimmed.sliced(2))});
        } else if (trimmed != u"prompts:"_s && !blocks.isEmpty()) {
            blocks.last().append(trimmed);
        }
    }
    return blocks;
}

// A block passes only with a non-blank title and a text that is either the literal "text: |" or an
// inline non-empty value. Only the first "title:" line is read for the title.
bool hasRequiredFields(const QList<QStringView>& block) {
    QString title;
    bool titleSeen = false;
    bool hasText = false;
    for (const QStringView line : block) {
        if (!titleSeen && line.startsWith(u"title:")) {
            title = valueAfterColon(line);
            titleSeen = true;
        }
        if (line == u"text: |"_s || (line.startsWith(u"text:") && !valueAfterColon(line).isEmpty())) {
            hasText = true;
        }
    }
    return hasText && !Text::trimWhitespaceAndNewlines(title).isEmpty();
}

bool isBlank(const QString& text) {
    return Text::trimWhitespaceAndNewlines(QStringView(text)).isEmpty();
}

// ---- Built-in packs -------------------------------------------------------------------------

struct BuiltInPrompt {
    // One built-in prompt with its English and Simplified Chinese title, group and text. The id
    // and tags are shared by both languages.
    const char* id;
    const char* tags[2]; // a second tag or none
    const char* englishTitle;
    const char* englishGroup;
    const char* englishText;
    const char* chineseTitle;
    const char* chineseGroup;
    const char* chineseText;
};

struct BuiltInPack {
    const char* id;
    bool forCodex; // else for every agent
    const char* englishName;
    const char* englishWorkspaceName;
    const char* englishDescription;
    const char* chineseName;
    const char* chineseWorkspaceName;
    const char* chineseDescription;
    // Each pack in the table lists exactly four prompts, filling this array.
    BuiltInPrompt prompts[4];
};

// Three packs. The first two are marked forCodex; the third is for every agent.
const BuiltInPack builtInPackData[] = {
    {"codex-project-audit",
     true,
     "ChatGPT Project Audit Pack",
     "ChatGPT Project Audit",
     "Project structure audit, risk ranking, test gaps, and release readiness.",
     "ChatGPT 项目审计包",
     "ChatGPT 项目审计",
     "项目结构审计、风险分级、补测试、发布前检查。",
     {{"audit-project",
       {"audit", "review"},
       "Audit current project",
       "Project Audit",
       "Review the current project structure, key files, and potential risks, then give actionable suggestions.",
       "全面审计当前项目",
       "项目审计",
       "请审查当前项目结构、关键文件、潜在风险，并给出可执行建议。"},
      {"rank-risks",
       {"risk", nullptr},
       "Rank risks",
       "Project Audit",
       "Rank current project issues as high, medium, or low risk, and explain why each one matters.",
       "按风险分级",
       "项目审计",
       "请把当前项目问题按高、中、低风险分级，并说明每项为什么重要。"},
      {"add-tests",
       {"test", nullptr},
       "Add key tests",
       "Testing",
       "Find the paths that most need tests, prioritizing failure paths, edge cases, and regression risks.",
       "补关键测试",
       "测试",
       "请找出当前最需要补测试的路径，优先覆盖失败路径、边界条件和回归风险。"},
      {"release-check",
       {"release", nullptr},
       "Pre-release check",
       "Release",
       "Check whether build, tests, docs, privacy notes, and packaging are ready for release.",
       "发布前检查",
       "发布",
       "请检查构建、测试、文档、隐私说明和打包配置是否满足发布前要求。"}}},
    {"agent-maintenance-loop",
     true,
     "Agent Maintenance Loop Pack",
     "Agent Maintenance Loop",
     "Reproduce, make the smallest fix, verify, regression-check, and hand off.",
     "Agent 维护 Loop 包",
     "Agent 维护 Loop",
     "复现问题、最小修改、验证命令、回归检查、交接总结。",
     {{"reproduce-issue",
       {"debug", nullptr},
       "Reproduce issue",
       "Maintenance Loop",
       "Reproduce the issue first. Record trigger conditions, actual result, and expected result.",
       "复现问题",
       "维护 Loop",
       "请先复现问题，记录触发条件、实际结果和期望结果。"},
      {"smallest-fix",
       {"fix", nullptr},
       "Smallest fix",
       "Maintenance Loop",
       "Fix the issue with the smallest change and avoid unrelated refactors.",
       "最小修改",
       "维护 Loop",
       "请用最小改动修复问题，不做无关重构。"},
      {"verify-command",
       {"verify", nullptr},
       "Verification command",
       "Verification",
       "Run the smallest command that proves the fix works, then explain the result.",
       "验证命令",
       "验证",
       "请运行能证明修复有效的最小验证命令，并说明结果。"},
      {"handoff-summary",
       {"handoff", nullptr},
       "Handoff summary",
       "Handoff",
       "Summarize changes, verification result, remaining risks, and next suggestions.",
       "交接总结",
       "交接",
       "请总结已改内容、验证结果、剩余风险和后续建议。"}}},
    {"content-workflow",
     false,
     "Content Workflow Pack",
     "Content Workflow",
     "Title ideas, article review, image prompts, and pre-publish checks.",
     "内容创作工作流包",
     "内容创作工作流",
     "标题生成、文章审稿、配图 prompt、发布前检查。",
     {{"title-ideas",
       {"title", nullptr},
       "Title ideas",
       "Topic and Title",
       "Generate 10 titles with stronger click reasons for this content while keeping factual boundaries.",
       "标题生成",
       "选题标题",
       "请基于这篇内容生成 10 个更有点击理由的标题，保留真实边界。"},
      {"article-review",
       {"review", nullptr},
       "Article review",
       "Review",
       "Review the opening, structure, story tension, memorable lines, and reader value. Give revision suggestions.",
       "文章审稿",
       "审稿",
       "请审查文章的开头、结构、故事张力、金句和读者收益，并给出修改建议。"},
      {"image-prompt",
       {"image", nullptr},
       "Image Prompt",
       "Visual",
       "Create one complete copy-ready image prompt for the article, including subject, style, composition, and "
       "aspect ratio.",
       "配图 Prompt",
       "视觉",
       "请为文章生成一条完整可复制的配图 prompt，包含主体、风格、构图和比例。"},
      {"publish-check",
       {"publish", nullptr},
       "Pre-publish check",
       "Release",
       "Check facts, sources, platform risk, originality, and pre-publish score.",
       "发布前检查",
       "发布",
       "请检查事实、来源、平台风险、原创性和发布前评分。"}}},
};

// Builds the packs in one language from the table. The workspace id copies the pack id, and the
// version is the service default.
QList<PromptPack> makeBuiltInPacks(bool english) {
    // The table holds UTF-8 literals, so the Chinese entries need fromUtf8 to decode correctly.
    const auto text = [](const char* value) { return QString::fromUtf8(value); };
    QList<PromptPack> packs;
    for (const BuiltInPack& data : builtInPackData) {
        PromptPack pack;
        pack.metadata.id = text(data.id);
        pack.metadata.name = text(english ? data.englishName : data.chineseName);
        pack.metadata.description = text(english ? data.englishDescription : data.chineseDescription);
        pack.metadata.version = PromptPackService::defaultVersion;
        pack.metadata.author = u"Orris Hollows"_s;
        pack.workspace.id = pack.metadata.id;
        pack.workspace.name = text(english ? data.englishWorkspaceName : data.chineseWorkspaceName);
        pack.workspace.source = PromptWorkspaceSource::userWorkspace;
        for (const BuiltInPrompt& prompt : data.prompts) {
            PromptItem item;
            item.id = text(prompt.id);
            item.title = text(english ? prompt.englishTitle : prompt.chineseTitle);
            item.group = text(english ? prompt.englishGroup : prompt.chineseGroup);
            // Prompts of a pack that is not for Codex keep PromptItem's default agent.
            if (data.forCodex) {
                item.agent = AgentType::codex;
            }
            item.text = text(english ? prompt.englishText : prompt.chineseText);
            // A nullptr in the second tag slot means a single tag, so that slot is skipped.
            for (const char* tag : prompt.tags) {
                if (tag != nullptr) {
                    item.tags.append(text(tag));
                }
            }
            pack.workspace.prompts.append(std::move(item));
        }
        packs.append(std::move(pack));
    }
    return packs;
}

} // namespace

// ---- Service -------------------------------------------------------------------------------

PromptPackService::PromptPackService(const AppEnvironment& environment, std::function<AppLanguage()> languageProvider)
    : m_environment(environment), m_languageProvider(std::move(languageProvider)),
      m_persistence(environment, m_languageProvider) {}

// The live provider's choice is resolved against the environment's preferred languages on each
// call, so messages follow a language change.
AppLanguage PromptPackService::language() const {
    return AppLanguages::resolved(m_languageProvider, m_environment.preferredLanguages);
}

QString PromptPackService::message(const QString& key) const {
    return L10n::string(key, language());
}

// A system choice is resolved first, so a system setting that resolves to English shares the
// English list. Each list is a function-local static, built on first use and returned by reference
// for the rest of the process.
const QList<PromptPack>& PromptPackService::builtInPacks(AppLanguage language, const QStringList& preferredLanguages) {
    if (language == AppLanguage::system) {
        language = AppLanguages::systemResolved(preferredLanguages);
    }
    if (language == AppLanguage::english) {
        static const QList<PromptPack> english = makeBuiltInPacks(true);
        return english;
    }
    static const QList<PromptPack> chinese = makeBuiltInPacks(false);
    return chinese;
}

// With an empty preferred list, system resolves however AppLanguages::systemResolved treats no
// preferences.
const QList<PromptPack>& PromptPackService::builtInPacks(AppLanguage language) {
    return builtInPacks(language, QStringList());
}

PromptPackMetadata PromptPackService::parseMetadata(const QString& text) {
    // Only the indented block under "pack:" is searched, so keys inside prompts never leak into
    // the metadata.
    const QList<QStringView> header = sectionLines(u"pack", Text::splitViewsAtNewlines(text));
    PromptPackMetadata metadata;
    metadata.name = scalar(u"name"_s, header).value_or(defaultName);
    // The name is settled first, so a header with neither name nor id gets the slug of defaultName
    // as its id.
    metadata.id = scalar(u"id"_s, header).value_or(PromptConfigLoader::slug(metadata.name));
    metadata.description = scalar(u"description"_s, header).value_or(QString());
    metadata.version = scalar(u"version"_s, header).value_or(defaultVersion);
    metadata.author = scalar(u"author"_s, header).value_or(QString());
    return metadata;
}

// The list is taken by value and returned, and the caller's taken set is copied, never changed.
QList<PromptItem> PromptPackService::normalize(QList<PromptItem> prompts, const QSet<QString>& takenIDs) {
    QSet<QString> used = takenIDs;
    used.reserve(takenIDs.size() + prompts.size());
    for (PromptItem& prompt : prompts) {
        // A blank id falls back to the title's slug; a non-blank one is kept as written, then
        // deduplicated.
        const QString base = isBlank(prompt.id) ? PromptConfigLoader::slug(prompt.title.toString()) : prompt.id;
        QString candidate = base;
        // Example: takenIDs {"fix", "fix-2"} and two prompts with id "fix" become "fix-3" and
        // "fix-4". Each chosen id is inserted at once, so later prompts see it.
        for (qint64 counter = 2; used.contains(candidate); ++counter) {
            candidate = base + u'-' + QString::number(counter);
        }
        used.insert(candidate);
        prompt.id = candidate;
    }
    return prompts;
}

Result<PromptPackImportPreview> PromptPackService::parseImportPreview(const QString& filePath) const {
    // Wrapping the steps in a lambda sends every failure, early or late, through the single log
    // statement below.
    const auto parsed = [&]() -> Result<PromptPackImportPreview> {
        // A pack file comes from anywhere: never block on a FIFO or device, never read on
        // without end, whatever size the file claims.
        const Result<QByteArray> bytes = StateFiles::readRegularFile(filePath, maximumBytes);
        if (!bytes.ok()) {
            // Only too-large and not-regular read failures become pack errors with a pack message;
            // any other read error is returned as it came.
            if (bytes.error() == StateFiles::fileTooLarge()) {
                return PromptPackError::invalidPack(message(L10N("error.pack.too.large")));
            }
            if (bytes.error() == StateFiles::notRegularFile()) {
                return PromptPackError::invalidPack(message(L10N("error.pack.not.regular.file")));
            }
            return bytes.error();
        }
        // Bytes that are not valid UTF-8 are rejected rather than decoded with replacement
        // characters.
        const std::optional<QString> text = Text::decodeUtf8(*bytes);
        if (!text) {
            return PromptPackError::invalidPack(message(L10N("error.pack.invalid.utf8")));
        }
        return parseImportPreviewFromText(*text);
    }();
    // Failures are logged at critical level with the file context and an error summary; successes
    // are not logged.
    if (!parsed.ok()) {
        qCCritical(lcPrompts).noquote() << "Preview prompt pack failed file=" + AppLog::fileContext(filePath)
                                        << "error=" + AppLog::errorSummary(parsed.error());
    }
    return parsed;
}

Result<PromptPackImportPreview> PromptPackService::parseImportPreviewFromText(const QString& text) const {
    // The limit counts UTF-8 bytes, so text given directly faces the same 1 MiB bound as a file.
    if (Text::utf8Length(text) > maximumBytes) {
        return PromptPackError::invalidPack(message(L10N("error.pack.too.large")));
    }
    const PromptPackMetadata metadata = parseMetadata(text);
    // One bad block rejects the whole pack, before the loader runs.
    for (const QList<QStringView>& block : promptBlocks(Text::splitViewsAtNewlines(text))) {
        if (!hasRequiredFields(block)) {
            return PromptPackError::invalidPack(message(L10N("error.pack.prompt.required")));
        }
    }

    // A reader of its own for every preview, so that no warning carries over to the next one.
    PromptConfigLoader reader(m_environment, [this] { return language(); });
    PromptWorkspace parsed = reader.parseWorkspace(text, QString(), metadata.name);
    // Any loader warning, and not only a fatal one, rejects the pack; the first warning becomes
    // the message.
    if (!reader.warnings().isEmpty()) {
        return PromptPackError::invalidPack(reader.warnings().first());
    }
    if (parsed.prompts.isEmpty()) {
        return PromptPackError::invalidPack(message(L10N("error.pack.no.prompts")));
    }
    // Example: 501 parsed prompts fail here, while 500 pass.
    if (parsed.prompts.size() > maximumPrompts) {
        return PromptPackError::invalidPack(message(L10N("error.pack.too.many.prompts")));
    }
    // No taken ids are passed here, so ids are unique only within the pack; install re-checks them
    // against the library.
    QList<PromptItem> prompts = normalize(std::move(parsed.prompts));
    for (const PromptItem& prompt : prompts) {
        // The block check read raw lines; this checks the values the loader produced, after its
        // own parsing.
        if (isBlank(prompt.title.toString()) || isBlank(prompt.text.toString())) {
            return PromptPackError::invalidPack(message(L10N("error.pack.prompt.required")));
        }
    }

    PromptPackImportPreview preview;
    preview.pack.metadata = metadata;
    PromptWorkspace& workspace = preview.pack.workspace;
    // The workspace id comes from the parsed name, not from the header's id, which stays only in
    // the metadata.
    workspace.id = PromptConfigLoader::slug(parsed.name);
    workspace.name = parsed.name;
    workspace.prompts = std::move(prompts); // a pack never brings match paths
    workspace.source = PromptWorkspaceSource::userWorkspace;
    return preview;
}

Result<PromptWorkspace> PromptPackService::install(const PromptPack& pack, const QSet<QString>& takenIDs) {
    // No match paths are passed. The persistence service picks a free file name, so installing the
    // same pack twice gives two workspaces.
    return m_persistence.createWorkspace(pack.workspace.name, {}, normalize(pack.workspace.prompts, takenIDs));
}
