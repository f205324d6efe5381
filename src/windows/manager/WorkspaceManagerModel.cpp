/*
 * Keeps the workspace manager window's own state and turns the store's workspace list into what
 * the view draws. Rows, the filtered list, the selected workspace, the deletable ticks and the
 * empty states are all recomputed from the store on each call. The only state kept here is the
 * selected id, the ticks, the two search texts and the result line. Store signals and local
 * changes go out as listChanged and detailChanged so the view reads again. Each action calls the
 * store and then sets the result line, whose source decides whether later store status changes
 * replace it.
 */
#include "windows/manager/WorkspaceManagerModel.h"

#include "config/PromptPackService.h"
#include "context/ContextBindingStore.h"
#include "model/FilePaths.h"
#include "model/TextPrimitives.h"
#include "store/PromptStore.h"

#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace {

// A middle dot between spaces, used in row detail lines and prompt meta lines.
const QString metaSeparator = QStringLiteral(" \u00B7 ");

// The search rule shared by both searches: trimmed, then lower-cased.
QString searchQuery(const QString& text) {
    // For example, "  Foo\n" becomes "foo"; whitespace-only text becomes empty, which both
    // searches treat as no filter.
    return Text::trimWhitespaceAndNewlines(text).toLower();
}

} // namespace

WorkspaceManagerModel::WorkspaceManagerModel(PromptStore& store, std::optional<QString> initialWorkspaceID,
                                             QObject* parent)
    : QObject(parent), m_store(store), m_selectedWorkspaceID(std::move(initialWorkspaceID)) {
    // Any store change can alter both the list and the selected workspace's content, so both
    // signals fire.
    const auto storeChanged = [this] {
        emit listChanged();
        emit detailChanged();
    };
    connect(&m_store, &PromptStore::contentChanged, this, storeChanged);
    connect(&m_store, &PromptStore::bindingsChanged, this, storeChanged);
    // The project workspaces it lists are the ones matching found.
    connect(&m_store, &PromptStore::contextFilesResolved, this, storeChanged);
    // The result line follows store status only while the last action handed it to the store; an
    // own message or a deletion summary stays until another call replaces it.
    connect(&m_store, &PromptStore::statusChanged, this, [this] {
        switch (m_resultSource) {
        case ResultSource::own:
        case ResultSource::deletion:
            break;
        case ResultSource::storeStatus:
            setResultFromStoreStatus();
            break;
        case ResultSource::storeErrorOrStatus:
            setResultFromStore();
            break;
        }
    });
}

AppLanguage WorkspaceManagerModel::language() const {
    return m_store.language();
}

QString WorkspaceManagerModel::text(const QString& key) const {
    return L10n::string(key, language());
}

// ---- state ----

void WorkspaceManagerModel::selectWorkspace(const std::optional<QString>& id) {
    // Optionals compare by value, and two nullopts are equal, so clearing twice emits nothing.
    if (m_selectedWorkspaceID == id) {
        return;
    }
    m_selectedWorkspaceID = id;
    emit listChanged();
    emit detailChanged();
}

void WorkspaceManagerModel::setTicked(const QString& id, bool ticked) {
    // A tick is checked against the current list, so unknown, read-only or already ticked ids
    // return without a signal. An untick emits only when remove found the id.
    if (ticked) {
        const QList<PromptWorkspace> listed = managerWorkspaces();
        const bool tickable = std::any_of(listed.cbegin(), listed.cend(), [&id](const PromptWorkspace& workspace) {
            return workspace.id == id && isEditable(workspace);
        });
        if (!tickable || m_selectedForDeletion.contains(id)) {
            return;
        }
        m_selectedForDeletion.insert(id);
    } else if (!m_selectedForDeletion.remove(id)) {
        return;
    }
    emit listChanged();
}

void WorkspaceManagerModel::setWorkspaceSearch(const QString& text) {
    // The raw text is compared, so going from "a" to "a " still emits even though the trimmed
    // query is the same.
    if (m_workspaceSearch == text) {
        return;
    }
    m_workspaceSearch = text;
    emit listChanged();
}

void WorkspaceManagerModel::setPromptSearch(const QString& text) {
    if (m_promptSearch == text) {
        return;
    }
    m_promptSearch = text;
    // The prompt search only affects the detail pane, so only detailChanged fires.
    emit detailChanged();
}

void WorkspaceManagerModel::setResultMessage(const std::optional<QString>& message, ResultSource source) {
    // The source is recorded before the equality check, so even an unchanged text switches which
    // store updates the line follows.
    m_resultSource = source;
    // Any other source drops the kept deletion outcome, so retranslate cannot bring back an old
    // deletion summary.
    if (source != ResultSource::deletion) {
        m_deletionResult.reset();
    }
    if (m_resultMessage == message) {
        return;
    }
    m_resultMessage = message;
    emit resultMessageChanged();
}

void WorkspaceManagerModel::setResultFromStore() {
    // The store's last error, when present, wins over its status message.
    setResultMessage(m_store.lastErrorMessage().value_or(m_store.statusMessage()), ResultSource::storeErrorOrStatus);
}

void WorkspaceManagerModel::setResultFromStoreStatus() {
    setResultMessage(m_store.statusMessage(), ResultSource::storeStatus);
}

// ---- derived ----

QList<PromptWorkspace> WorkspaceManagerModel::managerWorkspaces() const {
    return m_store.workspaceManagerWorkspaces();
}

QList<PromptWorkspace> WorkspaceManagerModel::filteredWorkspaces() const {
    QList<PromptWorkspace> listed = managerWorkspaces();
    const QString query = searchQuery(m_workspaceSearch);
    if (query.isEmpty()) {
        return listed;
    }
    const AppLanguage interfaceLanguage = language();
    // A workspace without a file is matched against the localised "not saved" text, so searching
    // that word finds unsaved workspaces.
    const QString notSaved = text(L10N("workspace.not.saved")).toLower();
    // A workspace is kept when its name, its source label or its path contains the query. For
    // example, the query "demo" keeps one named "Demo Notes".
    listed.removeIf([&](const PromptWorkspace& workspace) {
        if (workspace.name.toLower().contains(query)) {
            return false;
        }
        if (PromptWorkspaceSources::displayName(workspace.source, interfaceLanguage).toLower().contains(query)) {
            return false;
        }
        // The full path: the row shows "~", but the search compares what the file really is.
        return !(workspace.fileURL ? workspace.fileURL->toLower() : notSaved).contains(query);
    });
    return listed;
}

std::optional<PromptWorkspace> WorkspaceManagerModel::selectedWorkspace() const {
    if (!m_selectedWorkspaceID) {
        return std::nullopt;
    }
    // The id is looked up in the unfiltered list, so a selection hidden by the search still
    // counts. If its workspace has gone, the result is nothing, but the stored id is not cleared.
    for (const PromptWorkspace& workspace : managerWorkspaces()) {
        if (workspace.id == *m_selectedWorkspaceID) {
            return workspace;
        }
    }
    return std::nullopt;
}

QSet<QString> WorkspaceManagerModel::deletableSelection() const {
    QSet<QString> deletable;
    // Skips reading the store when nothing is ticked.
    if (m_selectedForDeletion.isEmpty()) {
        return deletable;
    }
    for (const PromptWorkspace& workspace : managerWorkspaces()) {
        // A tick can outlive its workspace or its editability after a reload. Only ids still
        // listed as user workspaces count.
        if (isEditable(workspace) && m_selectedForDeletion.contains(workspace.id)) {
            deletable.insert(workspace.id);
        }
    }
    return deletable;
}

std::optional<WorkspaceManagerEmptyState> WorkspaceManagerModel::managerEmptyState() const {
    using Selection = WorkspaceManagerEmptyStateInput::Selection;
    WorkspaceManagerEmptyStateInput input;
    input.workspaceCount = int(managerWorkspaces().size());
    input.filteredWorkspaceCount = int(filteredWorkspaces().size());
    // Trimmed here just as searchQuery trims, so whitespace-only search text does not count as
    // searching.
    input.isSearching = !Text::trimWhitespaceAndNewlines(m_workspaceSearch).isEmpty();
    if (const std::optional<PromptWorkspace> selected = selectedWorkspace()) {
        input.selection = isEditable(*selected)
                              ? Selection::editable(int(selected->prompts.size()), selected->fileURL.has_value())
                              : Selection::readOnly(canExport(*selected));
    }
    return WorkspaceManagerEmptyState::resolve(input);
}

WorkspaceManagerModel::DetailMode WorkspaceManagerModel::detailMode() const {
    if (selectedWorkspace()) {
        return DetailMode::workspace;
    }
    const std::optional<WorkspaceManagerEmptyState> empty = managerEmptyState();
    // The other empty-state kinds, with nothing selected, fall through to the placeholder.
    if (empty && (empty->kind() == WorkspaceManagerEmptyState::Kind::noData ||
                  empty->kind() == WorkspaceManagerEmptyState::Kind::filteredToEmpty)) {
        return DetailMode::emptyState;
    }
    return DetailMode::placeholder;
}

WorkspaceManagerEmptyState WorkspaceManagerModel::listEmptyState() const {
    // Only used when the filtered list is empty: an empty store list means there is no data,
    // otherwise the search hid everything.
    return managerWorkspaces().isEmpty() ? WorkspaceManagerEmptyState::noData()
                                         : WorkspaceManagerEmptyState::filteredToEmpty();
}

WorkspaceManagerModel::Row WorkspaceManagerModel::row(const PromptWorkspace& workspace) const {
    const AppLanguage interfaceLanguage = language();
    Row row;
    row.id = workspace.id;
    row.name = workspace.name;
    row.promptCountText = QString::number(workspace.prompts.size());
    // Shared by the detail line's count and its singular or plural key choice.
    const int bindings = m_store.bindingStore().boundAgentCount(workspace.id);
    // English says "1 binding"; the Chinese texts of both keys are the same.
    row.detailLine = PromptWorkspaceSources::displayName(workspace.source, interfaceLanguage) + metaSeparator +
                     QString::number(bindings) + QLatin1Char(' ') +
                     L10n::string(bindings == 1 ? L10N("workspace.manager.bindings.short.one")
                                                : L10N("workspace.manager.bindings.short"),
                                  interfaceLanguage);
    // Abbreviated with "~" for display; the search in filteredWorkspaces matches the unabbreviated
    // path.
    row.pathText = workspace.fileURL ? FilePaths::abbreviatingHome(*workspace.fileURL, m_store.homeDirectory())
                                     : L10n::string(L10N("workspace.not.saved"), interfaceLanguage);
    row.isTickable = isEditable(workspace);
    // The store is asked for a reason only for read-only workspaces; user workspaces keep an empty
    // reason.
    if (!row.isTickable) {
        row.readOnlyReason = m_store.readOnlyReason(workspace);
    }
    row.isTicked = m_selectedForDeletion.contains(workspace.id);
    // Compares the optional with the id, so this is false when nothing is selected.
    row.isSelected = m_selectedWorkspaceID == workspace.id;
    row.tickAccessibleName =
        L10n::string(L10N("workspace.manager.select.workspace"), interfaceLanguage, workspace.name);
    return row;
}

QList<WorkspaceManagerModel::Row> WorkspaceManagerModel::rows() const {
    QList<Row> result;
    const QList<PromptWorkspace> filtered = filteredWorkspaces();
    // One row per visible workspace, in the store's order.
    result.reserve(filtered.size());
    for (const PromptWorkspace& workspace : filtered) {
        result.append(row(workspace));
    }
    return result;
}

bool WorkspaceManagerModel::canSelectFiltered() const {
    const QList<PromptWorkspace> filtered = filteredWorkspaces();
    // True when any visible user workspace exists, even if all of them are already ticked.
    return std::any_of(filtered.cbegin(), filtered.cend(), &WorkspaceManagerModel::isEditable);
}

void WorkspaceManagerModel::selectFiltered() {
    // Emits only when the set grew, so a repeated call with everything already ticked is silent.
    const qsizetype before = m_selectedForDeletion.size();
    for (const PromptWorkspace& workspace : filteredWorkspaces()) {
        if (isEditable(workspace)) {
            m_selectedForDeletion.insert(workspace.id);
        }
    }
    if (m_selectedForDeletion.size() != before) {
        emit listChanged();
    }
}

void WorkspaceManagerModel::clearSelection() {
    if (m_selectedForDeletion.isEmpty()) {
        return;
    }
    m_selectedForDeletion.clear();
    emit listChanged();
}

QString WorkspaceManagerModel::deleteWorkspaceMessage() const {
    // Names are gathered in store order from the same deletable set whose size the message counts.
    const QSet<QString> deletable = deletableSelection();
    QStringList names;
    for (const PromptWorkspace& workspace : managerWorkspaces()) {
        if (deletable.contains(workspace.id)) {
            names.append(workspace.name);
        }
    }
    // Code-point order does not depend on the locale.
    std::sort(names.begin(), names.end(), Text::codePointLess);
    return L10n::string(L10N("workspace.manager.delete.confirm.message"), language(), QString::number(deletable.size()),
                        names.join(QLatin1Char('\n')));
}

void WorkspaceManagerModel::deleteSelectedWorkspaces() {
    // Only deletable ids reach the store: ticks of read-only or vanished workspaces never do.
    const WorkspaceBatchDeletionResult result = m_store.deleteWorkspaces(deletableSelection());
    QSet<QString> deleted;
    // Only successful entries leave the ticks; failed ids stay ticked so a later delete tries them
    // again.
    for (const WorkspaceDeletionResult& entry : result.results) {
        if (entry.succeeded) {
            deleted.insert(entry.id);
        }
    }
    m_selectedForDeletion.subtract(deleted);
    // Clears the selection when it pointed at a workspace that is now gone.
    if (m_selectedWorkspaceID && deleted.contains(*m_selectedWorkspaceID)) {
        m_selectedWorkspaceID.reset();
    }
    emit listChanged();
    emit detailChanged();
    // Kept so that retranslate can write the summary again. The deletion source passed next stops
    // setResultMessage from discarding it.
    m_deletionResult = result;
    setResultMessage(deletionResultText(result), ResultSource::deletion);
}

QString WorkspaceManagerModel::deletionResultText(const WorkspaceBatchDeletionResult& result) const {
    QString text = result.summary(language());
    // On any failure a second line follows; missing details leave that line empty.
    if (result.failureCount() >= 1) {
        text += QLatin1Char('\n') + result.failureDetails(language()).value_or(QString());
    }
    return text;
}

void WorkspaceManagerModel::retranslate() {
    // The store's own status texts were written in the language of their moment and are shown as
    // they are; the deletion's summary is the manager's to tell again. The reasons of failed
    // deletions keep the language they were written in.
    if (m_resultSource == ResultSource::deletion && m_deletionResult) {
        setResultMessage(deletionResultText(*m_deletionResult), ResultSource::deletion);
    }
}

// ---- detail pane ----

QList<PromptItem> WorkspaceManagerModel::filteredPrompts(const PromptWorkspace& workspace) const {
    const QString query = searchQuery(m_promptSearch);
    if (query.isEmpty()) {
        return workspace.prompts;
    }
    QList<PromptItem> kept;
    for (const PromptItem& prompt : workspace.prompts) {
        // Tags are joined with spaces before matching, so a query like "a b" can match two
        // adjacent tags.
        if (prompt.title.toString().toLower().contains(query) || prompt.group.toLower().contains(query) ||
            prompt.tags.join(QLatin1Char(' ')).toLower().contains(query) ||
            prompt.text.toString().toLower().contains(query)) {
            kept.append(prompt);
        }
    }
    return kept;
}

WorkspaceManagerModel::PromptListMode WorkspaceManagerModel::promptListMode(const PromptWorkspace& workspace) const {
    // Checked in order: matching prompts, prompts hidden by the search, then editability of an
    // empty workspace.
    if (!filteredPrompts(workspace).isEmpty()) {
        return PromptListMode::prompts;
    }
    if (!workspace.prompts.isEmpty()) {
        return PromptListMode::noSearchResults;
    }
    return isEditable(workspace) ? PromptListMode::editableEmpty : PromptListMode::noPrompts;
}

QString WorkspaceManagerModel::promptMetaLine(const PromptItem& prompt) const {
    QStringList parts;
    // For example, group "Work" with tags ["a","b"] gives "Work · a", the list separator, then
    // "b"; an empty group or empty tags drop their part and its separator.
    if (!prompt.group.isEmpty()) {
        parts.append(prompt.group);
    }
    const QString tags = prompt.tags.join(text(L10N("list.separator")));
    if (!tags.isEmpty()) {
        parts.append(tags);
    }
    return parts.join(metaSeparator);
}

WorkspaceManagerModel::PromptRow WorkspaceManagerModel::promptRow(const PromptItem& prompt,
                                                                  const PromptWorkspace& workspace) const {
    PromptRow row;
    row.id = prompt.id;
    row.title = prompt.title.toString();
    row.metaLine = promptMetaLine(prompt);
    // Newlines become spaces so the prompt text stays on one line of the row.
    row.text = prompt.text.toString().replace(QLatin1Char('\n'), QLatin1Char(' '));
    row.isEditable = isEditable(workspace);
    return row;
}

QList<WorkspaceManagerModel::Fact> WorkspaceManagerModel::facts(const PromptWorkspace& workspace) const {
    // Four facts in a fixed order: prompt count, bound environments, config file and modified
    // time.
    return {
        {text(L10N("field.prompt.count")), QString::number(workspace.prompts.size())},
        {text(L10N("settings.bound.environments")),
         QString::number(m_store.bindingStore().boundAgentCount(workspace.id))},
        {text(L10N("field.config.file")), workspace.fileURL
                                              ? FilePaths::abbreviatingHome(*workspace.fileURL, m_store.homeDirectory())
                                              : text(L10N("workspace.not.saved"))},
        {text(L10N("workspace.manager.modified")), modifiedTime(workspace)},
    };
}

QString WorkspaceManagerModel::modifiedTime(const PromptWorkspace& workspace) const {
    // A workspace without metadata or without a modification date shows the localised "none".
    const auto found = m_store.workspaceMetadata().constFind(workspace.id);
    if (found != m_store.workspaceMetadata().cend() && found->modificationDate) {
        return formatModifiedTime(*found->modificationDate, language());
    }
    return text(L10N("common.none"));
}

bool WorkspaceManagerModel::canExport(const PromptWorkspace& workspace) {
    return isEditable(workspace) && workspace.fileURL.has_value();
}

bool WorkspaceManagerModel::isEditable(const PromptWorkspace& workspace) {
    // Only the user-workspace source is editable; every other source is read-only.
    return workspace.source == PromptWorkspaceSource::userWorkspace;
}

// ---- actions ----

void WorkspaceManagerModel::reload() {
    m_store.reload();
}

void WorkspaceManagerModel::copySampleToMyWorkspaces(const PromptWorkspace& sample) {
    // On success the copy becomes the selection and the line shows the store's status; on failure
    // it shows the error, or else the status.
    if (const std::optional<PromptWorkspace> copy = m_store.saveTransientSampleAsWorkspace(sample, sample.name)) {
        selectWorkspace(copy->id);
        setResultFromStoreStatus();
    } else {
        setResultFromStore();
    }
}

void WorkspaceManagerModel::hideSamples() {
    // Stores the dismissal, drops the samples from what is shown and reloads.
    m_store.dismissTransientSamples();
    // Clears the selection, which may point at a dismissed sample.
    selectWorkspace(std::nullopt);
    setResultFromStoreStatus();
}

void WorkspaceManagerModel::importPromptPack(const QString& path) {
    const Result<PromptPackImportPreview> preview = m_store.promptPackService().parseImportPreview(path);
    if (!preview) {
        // A parse error is the manager's own message, so later store status changes do not replace
        // it.
        setResultMessage(preview.error().message);
        return;
    }
    if (!m_store.installPromptPack(preview->pack, std::nullopt)) {
        setResultFromStore();
        return;
    }
    // The fields are set directly instead of through selectWorkspace and the search setters, so
    // one pair of signals covers all three changes.
    m_selectedWorkspaceID = m_store.lastEditedWorkspaceID();
    m_workspaceSearch.clear();
    m_promptSearch.clear();
    emit listChanged();
    emit detailChanged();
    setResultFromStoreStatus();
}

void WorkspaceManagerModel::exportPromptPack(const PromptWorkspace& workspace, const QString& destination) {
    m_store.exportPromptPack(workspace.id, destination);
    // The outcome is read back from the store after the export.
    setResultFromStore();
}

void WorkspaceManagerModel::deletePrompt(const PromptItem& prompt) {
    // The prompt id alone does not name the workspace, so nothing happens without a selection.
    if (!m_selectedWorkspaceID) {
        return;
    }
    // The store drops the usage record only when the prompt was removed and saved; a refusal
    // adds no message of the manager's own.
    m_store.deletePrompt(prompt.id, *m_selectedWorkspaceID);
}

// ---- pure helpers ----

QString WorkspaceManagerModel::proposedExportFileName(const QString& workspaceID) {
    // For example, id "abc" gives "abc.orris-hollows-pack.yaml".
    return workspaceID + QStringLiteral(".orris-hollows-pack.yaml");
}

QString WorkspaceManagerModel::exportDestination(const QString& chosenPath) {
    // The suffix is compared lower-cased: "pack.YML" is kept, "pack" becomes "pack.yaml" and
    // "pack.txt" becomes "pack.txt.yaml".
    const QString suffix = QFileInfo(chosenPath).suffix().toLower();
    if (suffix == QStringLiteral("yaml") || suffix == QStringLiteral("yml")) {
        return chosenPath;
    }
    return chosenPath + QStringLiteral(".yaml");
}

QString WorkspaceManagerModel::formatModifiedTime(const QDateTime& date, AppLanguage language) {
    // Converted to local time before formatting, so the shown time follows the machine's time
    // zone.
    const QDateTime local = date.toLocalTime();
    // Every language other than zhHans gets the US English format.
    if (language == AppLanguage::zhHans) {
        return QLocale(QLocale::Chinese, QLocale::China).toString(local, QStringLiteral("yyyy年M月d日 HH:mm"));
    }
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(local, QStringLiteral("MMM d, yyyy, h:mm AP"));
}
