/*
 * Holds the panel's state between the stores and the view. Each change in the prompt store, the
 * context detector, the morph state, or the shortcut or language store runs evaluate. evaluate
 * picks the pinned or detected context, rebuilds the render snapshot and its visible prompt IDs,
 * keeps the selection and hover preview valid, and then emits one changed. Timed work (initial
 * selection, search focus, search count, hover preview, copied badge) goes through the scheduler;
 * each callback checks a weak copy of m_alive first, and the cancellable ones keep a token. Open
 * sheets, a pending deletion or variable form, an open popup and debug details together decide the
 * morph state's interaction lock, which the key and hover handlers respect.
 */
#include "panel/PanelViewModel.h"

#include "config/PromptPackService.h"
#include "context/ContextDetector.h"
#include "model/environment/AppLanguageStore.h"
#include "model/environment/ShortcutSettingsStore.h"
#include "model/environment/UserDefaults.h"
#include "model/KeyTable.h"
#include "model/TextPrimitives.h"
#include "panel/island/IslandMorphState.h"
#include "panel/PromptPanelRendering.h"
#include "services/RequestBus.h"
#include "store/FirstRunChecklistStore.h"
#include "store/PanelRenderSnapshotBuilder.h"
#include "store/PromptCopySoundPlayer.h"
#include "store/PromptStore.h"
#include "store/PromptUsageStore.h"

#include <utility>

using namespace std::chrono_literals;

PanelViewModel::PanelViewModel(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies)) {
    // Only the stored string "list" selects the list; an absent key, "grid" or a value of another
    // type gives the grid.
    m_listLayout = m_deps.defaults && m_deps.defaults->stringValue(layoutModeKey) == QStringLiteral("list");

    PromptStore* store = &m_deps.promptStore;
    // Each of these store signals leads to a full evaluate.
    for (auto changed : {&PromptStore::contentChanged, &PromptStore::configIssuesChanged, &PromptStore::statusChanged,
                         &PromptStore::sortModeChanged, &PromptStore::bindingsChanged, &PromptStore::usageChanged,
                         &PromptStore::contextFilesResolved}) {
        connect(store, changed, this, &PanelViewModel::evaluate);
    }
    ContextDetector* detector = &m_deps.contextDetector;
    connect(detector, &ContextDetector::currentContextChanged, this, &PanelViewModel::evaluate);
    connect(detector, &ContextDetector::needsAutomationPermissionChanged, this, &PanelViewModel::evaluate);
    connect(detector, &ContextDetector::lastDetectionErrorChanged, this, &PanelViewModel::evaluate);
    connect(detector, &ContextDetector::missingPieceChanged, this, &PanelViewModel::evaluate);
    IslandMorphState* morph = &m_deps.morphState;
    connect(morph, &IslandMorphState::pinnedContextChanged, this, [this] {
        // The panel pins the detected context as it opens, and lets it go as it closes: mostly the
        // context it shows already, whose prompts need no second look.
        const std::optional<AgentContext>& pinned = m_deps.morphState.pinnedContext();
        // Evaluates only when the effective context, pinned or else detected, differs from the one
        // the current snapshot was built for.
        if ((pinned ? *pinned : m_deps.contextDetector.currentContext()) != m_context) {
            evaluate();
        }
    });
    // Visibility goes to its own handler, which selects or clears rather than re-evaluating.
    connect(morph, &IslandMorphState::contentVisibleChanged, this, &PanelViewModel::contentVisibilityChanged);
    // Unlocking hands the keyboard back to the search field; locking and unlocking both emit
    // changed.
    connect(morph, &IslandMorphState::interactionLockedChanged, this, [this](bool locked) {
        if (!locked) {
            focusSearchWhenReady();
        }
        emit changed();
    });
    connect(&m_deps.shortcutStore, &ShortcutSettingsStore::promptTileShortcutChanged, this, &PanelViewModel::evaluate);
    connect(&m_deps.languageStore, &AppLanguageStore::selectionChanged, this, &PanelViewModel::evaluate);
    if (m_deps.checklist != nullptr) {
        // Checklist changes need no new snapshot, so they are forwarded straight to changed.
        connect(m_deps.checklist, &FirstRunChecklistStore::changed, this, &PanelViewModel::changed);
    }
    // Runs once here so the first snapshot and visible IDs exist before any view reads them.
    evaluate();
}

PanelViewModel::~PanelViewModel() {
    *m_alive = false;
    // Timers with tokens are cancelled here; the untokened ones check m_alive before touching the
    // object.
    cancel(m_initialSelection);
    cancel(m_hoverPreview);
}

// ---- derived values ----

void PanelViewModel::evaluate() {
    const std::optional<AgentContext>& pinned = m_deps.morphState.pinnedContext();
    // A pinned context wins over the detected one, so the panel keeps the context it pinned while
    // the detector moves on.
    m_context = pinned ? *pinned : m_deps.contextDetector.currentContext();

    // Another application or agent: what the user typed for the last one means nothing here.
    const QString identity = panelContextIdentity(m_context);
    const bool identityChanged = identity != m_contextIdentity;
    m_contextIdentity = identity;
    // Cleared only once the panel has appeared and only when there is text, so early evaluations
    // and an empty field emit nothing.
    if (identityChanged && !m_searchText.isEmpty() && m_appeared) {
        m_searchText.clear();
        emit searchTextChanged(m_searchText);
        if (m_deps.onSearchQueryChange) {
            m_deps.onSearchQueryChange(m_searchText);
        }
    }

    // The snapshot takes the current search text, so filtering follows the query as possibly
    // cleared above.
    m_snapshot = PanelRenderSnapshotBuilder::make(m_deps.promptStore, m_context, m_searchText,
                                                  m_deps.contextDetector.needsAutomationPermission());
    const QStringList ids = m_snapshot.visiblePromptIDs();
    // A selection or preview the new prompts move is told with this evaluation's one change
    // below: told on its own, the panel would render every visible tile twice for one key.
    m_evaluating = true;
    // Selection and preview are rechecked only when the visible IDs changed, in content or order.
    if (ids != m_visiblePromptIDs) {
        m_visiblePromptIDs = ids;
        // A kept selection is checked against the new list; with none yet, a first selection is
        // scheduled.
        if (m_selectedPromptID) {
            validateSelection();
        } else {
            scheduleInitialSelection();
        }
        // The preview goes once its prompt is no longer visible.
        if (m_previewPrompt && !m_visiblePromptIDs.contains(m_previewPrompt->id)) {
            cancelHoverPreview();
        }
    }
    m_evaluating = false;
    emit changed();
}

QString PanelViewModel::panelContextIdentity(const AgentContext& context) {
    if (context.frontmostBundleIdentifier) {
        // For example " Com.Example.App\n" gives "com.example.app"; an identifier that trims to
        // empty falls through to the agent and app name.
        const QString trimmed = Text::trimWhitespaceAndNewlines(*context.frontmostBundleIdentifier).toLower();
        if (!trimmed.isEmpty()) {
            return trimmed;
        }
    }
    // For example an agent whose raw value is "x" in an app named "Terminal" gives "x:terminal",
    // so a change of case alone never changes the identity.
    return AgentTypes::rawValue(context.agent) + QLatin1Char(':') + context.frontmostAppName.toLower();
}

std::optional<PromptWorkspace> PanelViewModel::editableWorkspace() const {
    // Only a user workspace counts as editable; any other source gives nullopt, which turns off
    // editing, moving, pinning and the tile menu.
    if (m_snapshot.activeWorkspace && m_snapshot.activeWorkspace->source == PromptWorkspaceSource::userWorkspace) {
        return m_snapshot.activeWorkspace;
    }
    return std::nullopt;
}

std::optional<QString> PanelViewModel::editableWorkspaceID() const {
    if (const std::optional<PromptWorkspace> workspace = editableWorkspace()) {
        return workspace->id;
    }
    return std::nullopt;
}

bool PanelViewModel::canCreatePrompt() const {
    // A new prompt needs some user workspace, active or not.
    for (const PromptWorkspace& workspace : m_deps.promptStore.workspaces()) {
        if (workspace.source == PromptWorkspaceSource::userWorkspace) {
            return true;
        }
    }
    return false;
}

int PanelViewModel::promptCount() const {
    // An empty or whitespace-only query counts every prompt of the active workspace, or the global
    // prompts when none is active; a real query counts the filtered prompts.
    if (Text::trimWhitespaceAndNewlines(m_searchText).isEmpty()) {
        return m_snapshot.activeWorkspace ? int(m_snapshot.activeWorkspace->prompts.size())
                                          : int(m_deps.promptStore.globalPrompts().size());
    }
    return int(m_snapshot.visiblePrompts.size());
}

QString PanelViewModel::promptCountText() const {
    const int count = promptCount();
    // A count of one takes the singular suffix and every other count, zero included, the plural;
    // nullopt leaves the language to L10n.
    return QString::number(count) + QLatin1Char(' ') +
           L10n::string(count == 1 ? L10N("prompt.count.suffix.one") : L10N("prompt.count.suffix"), std::nullopt);
}

bool PanelViewModel::isLocked() const {
    // The lock lives in the morph state; this model sets it only through syncInteractionLock.
    return m_deps.morphState.isInteractionLocked();
}

// ---- lifecycle ----

void PanelViewModel::appeared() {
    m_appeared = true;
    // The answer shown may be from an earlier opening: the disk is asked again, off this thread.
    m_deps.promptStore.refreshContextFiles(m_context);
    // Order matters: the lock is set before focusSearchWhenReady, which gives up while the panel
    // is locked.
    syncInteractionLock();
    scheduleInitialSelection();
    focusSearchWhenReady();
    if (m_deps.onLayoutModeChange) {
        // The view is told the stored layout on each appearance, not only when it changes.
        m_deps.onLayoutModeChange(m_listLayout);
    }
}

void PanelViewModel::disappeared() {
    // Only the initial selection and the search count are stopped; a queued focus request checks
    // visibility itself.
    cancel(m_initialSelection);
    cancel(m_searchCount);
}

void PanelViewModel::contentVisibilityChanged(bool visible) {
    if (!visible) {
        cancel(m_initialSelection);
        // Clearing the selection on hide lets the next showing pick a fresh first prompt through
        // scheduleInitialSelection.
        setSelectedPromptID(std::nullopt);
        cancelHoverPreview();
        return;
    }
    scheduleInitialSelection();
    focusSearchWhenReady();
}

// ---- search, selection, focus ----

void PanelViewModel::setSearchText(const QString& text) {
    // Equal text returns early and emits nothing.
    if (text == m_searchText) {
        return;
    }
    m_searchText = text;
    emit searchTextChanged(m_searchText);
    if (m_deps.onSearchQueryChange) {
        m_deps.onSearchQueryChange(m_searchText);
    }
    evaluate();
    // Told once the typing pauses: a count after every key would cut off the reader's echo of it.
    cancel(m_searchCount);
    std::weak_ptr<bool> alive = m_alive;
    // Each key restarts the timer, so the count fires only after a pause of searchCountDelay, and
    // it is announced only while the content is visible.
    m_searchCount = m_deps.scheduler->schedule(searchCountDelay, [this, alive] {
        if (alive.expired()) {
            return;
        }
        m_searchCount.reset();
        if (m_deps.morphState.contentVisible()) {
            emit searchCountSettled(promptCountText());
        }
    });
}

void PanelViewModel::setSelectedPromptID(const std::optional<QString>& id, bool opening) {
    // Equal IDs return early, so an existing selection keeps its opening flag.
    if (m_selectedPromptID == id) {
        return;
    }
    m_selectedPromptID = id;
    // The opening flag marks a selection made by the initial-selection timer and is never set
    // without a selection.
    m_openingSelection = opening && id.has_value();
    // During evaluate the emit is left to evaluate's own single changed.
    if (!m_evaluating) {
        emit changed();
    }
}

void PanelViewModel::select(const QString& promptID) {
    setSelectedPromptID(promptID);
    // Selecting a tile hands the keyboard back to the search field.
    focusSearchWhenReady();
}

void PanelViewModel::moveSelection(int delta) {
    const PromptSelection& prompts = m_snapshot.visiblePrompts;
    if (prompts.isEmpty()) {
        setSelectedPromptID(std::nullopt);
        return;
    }
    // The index is looked up in m_visiblePromptIDs and used on visiblePrompts, which relies on
    // both following the snapshot's order.
    const qsizetype index = m_selectedPromptID ? m_visiblePromptIDs.indexOf(*m_selectedPromptID) : -1;
    // No selection, or one no longer visible, starts at the first prompt whatever the direction.
    if (index < 0) {
        setSelectedPromptID(prompts.first().id);
        return;
    }
    // Clamped at the ends instead of wrapping: with 5 prompts, index 3 and delta 3 give min(6, 4)
    // = 4, and index 1 with delta -3 gives 0.
    const qsizetype moved = std::clamp<qsizetype>(index + delta, 0, prompts.size() - 1);
    setSelectedPromptID(prompts.at(moved).id);
    focusSearchWhenReady();
}

void PanelViewModel::scheduleInitialSelection() {
    cancel(m_initialSelection);
    // Any earlier timer is cancelled first; nothing new is scheduled while hidden or once
    // something is selected.
    if (!m_deps.morphState.contentVisible() || m_selectedPromptID) {
        return;
    }
    // Reduced motion selects on the scheduler's next turn instead of after initialSelectionDelay.
    const std::chrono::milliseconds delay = m_deps.morphState.accessibilityReduceMotion() ? 0ms : initialSelectionDelay;
    std::weak_ptr<bool> alive = m_alive;
    // The IDs are taken as they are now; the callback selects their first one even if the list has
    // changed since.
    const QStringList ids = m_visiblePromptIDs;
    m_initialSelection = m_deps.scheduler->schedule(delay, [this, alive, ids] {
        if (alive.expired()) {
            return;
        }
        m_initialSelection.reset();
        // Hidden content, or a selection made meanwhile by a key or a click, wins over the timer.
        if (m_deps.morphState.contentVisible() && !m_selectedPromptID) {
            setSelectedPromptID(ids.isEmpty() ? std::nullopt : std::optional<QString>(ids.first()), true);
        }
    });
}

void PanelViewModel::validateSelection() {
    if (m_selectedPromptID && m_visiblePromptIDs.contains(*m_selectedPromptID)) {
        return;
    }
    // A lost selection falls back to the first visible prompt, or to none on an empty list.
    setSelectedPromptID(m_visiblePromptIDs.isEmpty() ? std::nullopt
                                                     : std::optional<QString>(m_visiblePromptIDs.first()));
}

void PanelViewModel::focusSearchWhenReady() {
    // Nothing is queued while hidden or locked; the callback checks both again, since either can
    // change during searchFocusDelay.
    if (!m_deps.morphState.contentVisible() || m_deps.morphState.isInteractionLocked()) {
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    m_deps.scheduler->schedule(searchFocusDelay, [this, alive] {
        if (!alive.expired() && m_deps.morphState.contentVisible() && !m_deps.morphState.isInteractionLocked()) {
            emit searchFocusRequested();
        }
    });
}

// ---- keys ----

bool PanelViewModel::handleKey(const KeyEventInfo& key) {
    // A hidden or locked panel returns false, leaving the key to whatever holds the keyboard.
    if (!m_deps.morphState.contentVisible() || m_deps.morphState.isInteractionLocked()) {
        return false;
    }
    // Evaluated first, so shortcuts and movement act on the current context and prompts rather
    // than those of the last change signal.
    evaluate();
    // Only the modifier bits in keptBits take part, so other flag bits do not stop Command+, or
    // Command+Q from matching.
    const quint64 kept = key.modifierFlags & ModifierFlags::keptBits;
    if (kept == ModifierFlags::command && key.charactersIgnoringModifiers == QStringLiteral(",")) {
        requestSettings();
        return true;
    }
    // A prompt's own shortcut copies it and keeps the focus in the search field.
    if (const std::optional<PromptItem> prompt = PromptPanelRendering::promptForKeyboardShortcut(
            key, m_snapshot, m_deps.shortcutStore.promptTileShortcut())) {
        copyPrompt(*prompt, true);
        return true;
    }
    // Quit, as in every window of the app; after the prompts' own shortcuts, which come first.
    if (kept == ModifierFlags::command &&
        key.charactersIgnoringModifiers.compare(QStringLiteral("q"), Qt::CaseInsensitive) == 0) {
        emit m_deps.requests.requestQuit();
        return true;
    }
    // A list has one column, so Up and Down move by one there.
    const int rowStep = m_listLayout ? 1 : 3;
    switch (key.keyCode) {
    case KeyCodes::leftArrow:
        moveSelection(-1);
        return true;
    case KeyCodes::rightArrow:
        moveSelection(1);
        return true;
    case KeyCodes::downArrow:
        moveSelection(rowStep);
        return true;
    case KeyCodes::upArrow:
        moveSelection(-rowStep);
        return true;
    case KeyCodes::returnKey:
    case KeyCodes::keypadEnter:
        copySelectedPrompt();
        return true;
    case KeyCodes::escape:
        // The first Escape clears a query and keeps the panel open; a second one, with the field
        // empty, asks to close the panel.
        if (!m_searchText.isEmpty()) {
            setSearchText(QString());
            focusSearchWhenReady();
        } else {
            emit m_deps.requests.requestClose();
        }
        return true;
    default:
        return false;
    }
}

bool PanelViewModel::openSelectedTileMenu() {
    if (!m_deps.morphState.contentVisible() || m_deps.morphState.isInteractionLocked()) {
        return false;
    }
    evaluate();
    // The menu a pointer finds: on an editable tile, and not while the tile's copy badge stands in
    // the menu button's place. The selection is the keyboard's pointer.
    if (!m_selectedPromptID || !m_visiblePromptIDs.contains(*m_selectedPromptID) || !editableWorkspaceID() ||
        !m_snapshot.editablePromptIDs.contains(*m_selectedPromptID) ||
        (m_copyFeedback && m_copyFeedback->promptID == *m_selectedPromptID)) {
        return false;
    }
    cancelHoverPreview();
    emit tileMenuRequested(*m_selectedPromptID);
    return true;
}

bool PanelViewModel::selectionTakesMenuKeys() const {
    // True only for a visible, unlocked panel whose selection is among the visible prompts.
    return m_deps.morphState.contentVisible() && !m_deps.morphState.isInteractionLocked() && m_selectedPromptID &&
           m_visiblePromptIDs.contains(*m_selectedPromptID);
}

// ---- hover preview ----

void PanelViewModel::handleTileHover(const PromptItem& prompt, bool hovering) {
    // Hover on a hidden or locked panel drops any pending or shown preview.
    if (!m_deps.morphState.contentVisible() || m_deps.morphState.isInteractionLocked()) {
        cancelHoverPreview();
        return;
    }
    if (hovering) {
        // The delayed callback compares against this ID, so moving to another tile before
        // hoverPreviewDelay ends shows nothing for the first.
        m_hoveredPromptID = prompt.id;
        cancel(m_hoverPreview);
        std::weak_ptr<bool> alive = m_alive;
        // The prompt is captured by value, so the preview shows the prompt as it was when hovered.
        m_hoverPreview = m_deps.scheduler->schedule(hoverPreviewDelay, [this, alive, prompt] {
            if (alive.expired()) {
                return;
            }
            m_hoverPreview.reset();
            if (m_hoveredPromptID == prompt.id && m_deps.morphState.contentVisible() &&
                !m_deps.morphState.isInteractionLocked()) {
                m_previewPrompt = prompt;
                emit changed();
            }
        });
        return;
    }
    cancel(m_hoverPreview);
    // The hovered ID is cleared only when it names the tile being left, so a late leave of an old
    // tile keeps a newer hover.
    const bool wasHovered = m_hoveredPromptID == prompt.id;
    if (wasHovered) {
        m_hoveredPromptID.reset();
    }
    // The preview also goes with the pointer leaving its own tile when a report of another tile
    // came in between (a tile the stage bound anew under a resting pointer, a tile that heard of
    // the pointer while a menu held it): it never outlives its tile.
    if (m_previewPrompt && (wasHovered || m_previewPrompt->id == prompt.id)) {
        m_previewPrompt.reset();
        emit changed();
    }
}

void PanelViewModel::cancelHoverPreview() {
    cancel(m_hoverPreview);
    m_hoveredPromptID.reset();
    if (m_previewPrompt) {
        m_previewPrompt.reset();
        if (!m_evaluating) {
            emit changed();
        }
    }
}

// ---- interaction lock ----

void PanelViewModel::syncInteractionLock() {
    // Any one of these locks the panel; the lock lifts only when all of them are clear.
    const bool locked = m_showDebugDetails || m_openSheet != Sheet::none || m_pendingDeletion.has_value() ||
                        m_pendingVariableForm.has_value() || m_popupOpen;
    m_deps.morphState.setInteractionLocked(locked);
    if (locked) {
        // Locking also drops any preview, shown or pending.
        cancelHoverPreview();
    }
}

void PanelViewModel::setShowDebugDetails(bool show) {
    if (m_showDebugDetails != show) {
        m_showDebugDetails = show;
        syncInteractionLock();
        emit changed();
    }
}

void PanelViewModel::setPopupOpen(bool open) {
    if (m_popupOpen != open) {
        m_popupOpen = open;
        // No changed here; a resulting lock change reaches the view through
        // interactionLockedChanged.
        syncInteractionLock();
    }
}

void PanelViewModel::setListLayout(bool list) {
    if (m_listLayout == list) {
        return;
    }
    m_listLayout = list;
    // Saved as "list" or "grid", which the constructor reads back.
    if (m_deps.defaults) {
        m_deps.defaults->setString(layoutModeKey, list ? QStringLiteral("list") : QStringLiteral("grid"));
    }
    if (m_deps.onLayoutModeChange) {
        m_deps.onLayoutModeChange(list);
    }
    emit changed();
}

// ---- copy ----

PromptCopyCoordinator PanelViewModel::coordinator() const {
    // Built anew for each use; nothing of it is kept in this model between calls.
    return PromptCopyCoordinator(m_deps.actionService, m_deps.variableValues, m_deps.clock);
}

void PanelViewModel::copyPrompt(const PromptItem& prompt, bool keepSearchFocused) {
    // The preview goes first, whatever the copy then does.
    cancelHoverPreview();
    const PromptCopyPreparation preparation = coordinator().prepare(prompt);
    // An immediate preparation copies now; any other keeps the prompt and its form, opens the
    // variable sheet, and leaves the copy to confirmVariables.
    if (preparation.kind == PromptCopyPreparation::Kind::immediate) {
        const PromptCopyResult result = coordinator().copy(preparation.text);
        // Only a successful copy is counted in usage.
        if (result == PromptCopyResult::success) {
            recordCopy(prompt.id);
        }
        applyCopyResult(result, prompt, keepSearchFocused);
        return;
    }
    m_pendingVariablePrompt = prompt;
    m_pendingVariableKeepsSearchFocused = keepSearchFocused;
    m_pendingVariableForm = preparation.form;
    openSheet(Sheet::variableForm);
}

void PanelViewModel::applyCopyResult(PromptCopyResult result, const PromptItem& prompt, bool keepSearchFocused) {
    if (result != PromptCopyResult::success) {
        m_copyFeedback = PromptCopyFeedback{PromptCopyFeedback::Kind::failed, prompt.id};
        // The failed prompt is kept for retry; no timer clears a failure, so its badge stays until
        // the next copy result replaces it.
        m_failedPrompt = prompt;
        emit changed();
        emit copyFinished(*m_copyFeedback, prompt.title.toString());
        return;
    }
    if (m_deps.onSuccessfulCopy) {
        m_deps.onSuccessfulCopy();
    }
    m_copyFeedback = PromptCopyFeedback{PromptCopyFeedback::Kind::copied, prompt.id};
    m_failedPrompt.reset();
    // Each success bumps the generation, and a timer with a stale one returns: copying twice gives
    // generations 1 and 2, so only the second timer clears the badge, copiedBadgeLifetime after
    // the second copy.
    const qint64 generation = ++m_feedbackGeneration;
    std::weak_ptr<bool> alive = m_alive;
    const QString promptID = prompt.id;
    m_deps.scheduler->schedule(copiedBadgeLifetime, [this, alive, generation, promptID] {
        if (alive.expired() || m_feedbackGeneration != generation ||
            m_copyFeedback != PromptCopyFeedback{PromptCopyFeedback::Kind::copied, promptID}) {
            return;
        }
        m_copyFeedback.reset();
        emit changed();
    });
    m_deps.soundPlayer.play(m_deps.shortcutStore.copySoundName());
    // Set directly, without setSelectedPromptID, so the copied tile becomes selected with no extra
    // changed; the emit below covers it.
    m_selectedPromptID = prompt.id;
    // This desktop has no haptic feedback: the setting is kept but nothing taps.
    if (keepSearchFocused) {
        focusSearchWhenReady();
    }
    // After a copy under a usage-based order a full evaluate re-sorts and emits changed; otherwise
    // changed alone is enough.
    if (std::exchange(m_usageOrderStale, false)) {
        evaluate();
    } else {
        emit changed();
    }
    emit copyFinished(PromptCopyFeedback{PromptCopyFeedback::Kind::copied, prompt.id}, prompt.title.toString());
}

void PanelViewModel::recordCopy(const QString& promptID) {
    PromptStore& store = m_deps.promptStore;
    // Counted at once under every order: the usage file is written off this thread, and a quit
    // right after the copy still finds the copy counted.
    store.usageStore().recordSuccessfulCopy(promptID, m_deps.clock->now());
    // In manual order a copy moves nothing, so no re-sort is asked for.
    if (store.sortMode() != PromptSortMode::manual) {
        // A panel sorted by recent or frequent use shows the new order with the copy's feedback,
        // in one frame.
        m_usageOrderStale = true;
    }
}

void PanelViewModel::copySelectedPrompt() {
    const PromptSelection& prompts = m_snapshot.visiblePrompts;
    if (prompts.isEmpty()) {
        return;
    }
    // With no visible selection the first visible prompt is copied.
    const qsizetype index = m_selectedPromptID ? m_visiblePromptIDs.indexOf(*m_selectedPromptID) : -1;
    copyPrompt(prompts.at(index < 0 ? 0 : index), true);
}

void PanelViewModel::retry(const QString& promptID) {
    // Retry acts only while the failed badge belongs to that prompt and the failed prompt is still
    // kept.
    if (m_copyFeedback && m_copyFeedback->kind == PromptCopyFeedback::Kind::failed &&
        m_copyFeedback->promptID == promptID && m_failedPrompt) {
        copyPrompt(*m_failedPrompt, true);
    }
}

PromptCopySubmissionResult PanelViewModel::confirmVariables(const QHash<QString, QString>& values) {
    if (!m_pendingVariableForm) {
        return PromptCopySubmissionResult::cancelled();
    }
    // A local copy of the form, so resetting m_pendingVariableForm below leaves it intact.
    const PromptVariableForm form = *m_pendingVariableForm;
    const PromptCopySubmissionResult result = coordinator().submit(form, values);
    // Any result other than a copy is returned with the form still pending, for the sheet to
    // handle.
    if (result.kind != PromptCopySubmissionResult::Kind::copy) {
        return result;
    }
    if (result.copyResult == PromptCopyResult::success) {
        recordCopy(form.promptID);
    }
    // The sheet is closed and the lock recomputed before the result is applied, so the focus
    // request in applyCopyResult is not refused for a lock the form held.
    if (m_pendingVariablePrompt) {
        const PromptItem prompt = *m_pendingVariablePrompt;
        m_pendingVariableForm.reset();
        m_pendingVariablePrompt.reset();
        m_openSheet = Sheet::none;
        syncInteractionLock();
        emit sheetChanged(m_openSheet);
        applyCopyResult(result.copyResult, prompt, m_pendingVariableKeepsSearchFocused);
    }
    return result;
}

void PanelViewModel::cancelVariables() {
    m_pendingVariableForm.reset();
    m_pendingVariablePrompt.reset();
    if (m_openSheet == Sheet::variableForm) {
        m_openSheet = Sheet::none;
        emit sheetChanged(m_openSheet);
    }
    // Runs whatever sheet was open, since the cleared form alone can change the lock.
    syncInteractionLock();
}

// ---- deletion ----

void PanelViewModel::requestDelete(const PromptItem& prompt) {
    // The workspace is fixed at request time; with no editable workspace it is nullopt and
    // confirming deletes nothing.
    m_pendingDeletion = PendingPromptDeletion{prompt, editableWorkspaceID()};
    syncInteractionLock();
    emit pendingDeletionChanged();
}

void PanelViewModel::confirmDelete() {
    // Without a workspace ID nothing is deleted; either way the pending state is cleared and the
    // lock recomputed.
    if (m_pendingDeletion && m_pendingDeletion->workspaceID) {
        const PendingPromptDeletion deletion = *m_pendingDeletion;
        // Cleared before deletePrompt runs, so anything it sets off already sees no pending
        // deletion.
        m_pendingDeletion.reset();
        m_deps.promptStore.deletePrompt(deletion.prompt.id, *deletion.workspaceID);
    }
    m_pendingDeletion.reset();
    syncInteractionLock();
    emit pendingDeletionChanged();
}

void PanelViewModel::cancelDelete() {
    m_pendingDeletion.reset();
    syncInteractionLock();
    emit pendingDeletionChanged();
}

// ---- sheets and requests ----

void PanelViewModel::openSheet(Sheet sheet) {
    // Sheet::none closes the sheet; every sheet change recomputes the lock.
    m_openSheet = sheet;
    syncInteractionLock();
    emit sheetChanged(sheet);
}

void PanelViewModel::openPromptEditor(const std::optional<PromptItem>& prompt) {
    // A null prompt asks for a new one, which needs some user workspace; an existing prompt opens
    // for editing regardless.
    if (!prompt && !canCreatePrompt()) {
        return;
    }
    m_editingPrompt = prompt;
    openSheet(Sheet::promptEditor);
}

void PanelViewModel::openWorkspaceEditor() {
    openSheet(Sheet::workspaceEditor);
}

void PanelViewModel::openImporter() {
    openSheet(Sheet::importer);
}

void PanelViewModel::openWorkspaceEdit(const PromptWorkspace& workspace) {
    m_editingWorkspace = workspace;
    openSheet(Sheet::workspaceEdit);
}

void PanelViewModel::sheetClosed() {
    // Closing the variable form goes through cancelVariables, which also drops the pending prompt;
    // any other sheet clears both editing targets.
    if (m_openSheet == Sheet::variableForm) {
        cancelVariables();
        return;
    }
    m_editingPrompt.reset();
    m_editingWorkspace.reset();
    openSheet(Sheet::none);
}

void PanelViewModel::requestWorkspaceManager() {
    // The manager is given the active workspace's ID, or nullopt when none is active.
    emit m_deps.requests.requestOpenWorkspaceManager(
        m_snapshot.activeWorkspace ? std::optional<QString>(m_snapshot.activeWorkspace->id) : std::nullopt);
}

void PanelViewModel::requestSettings() {
    emit m_deps.requests.requestOpenSettings();
}

bool PanelViewModel::needsAutomationPermission() const {
    return m_deps.contextDetector.needsAutomationPermission();
}

std::optional<QString> PanelViewModel::lastDetectionError() const {
    return m_deps.contextDetector.lastDetectionError();
}

std::optional<QString> PanelViewModel::missingPiece() const {
    return m_deps.contextDetector.missingPiece();
}

bool PanelViewModel::canInstallBuiltInPack() const {
    // Offered only when the store has no workspaces at all.
    return m_deps.promptStore.workspaces().isEmpty();
}

void PanelViewModel::installBuiltInPack() {
    // The packs follow the resolved language; only the first one is installed, and an empty list
    // installs nothing.
    const QList<PromptPack>& packs = PromptPackService::builtInPacks(m_deps.languageStore.resolvedLanguage());
    if (!packs.isEmpty()) {
        m_deps.promptStore.installPromptPack(packs.first(), std::nullopt);
    }
}

void PanelViewModel::dismissChecklist() {
    if (m_deps.checklist != nullptr) {
        m_deps.checklist->dismiss();
    }
}

void PanelViewModel::bindWorkspace(const QString& workspaceID) {
    // Binds the context the panel currently uses, pinned or detected, to the workspace.
    m_deps.promptStore.bindContext(m_context, workspaceID);
}

void PanelViewModel::trustProjectConfig(const QString& path) {
    m_deps.promptStore.trustProjectConfig(path);
    focusSearchWhenReady();
}

void PanelViewModel::configIssueActionTaken(PromptConfigRecoveryAction action) {
    switch (action) {
    case PromptConfigRecoveryAction::reload:
        focusSearchWhenReady();
        break;
    case PromptConfigRecoveryAction::showInFinder:
    case PromptConfigRecoveryAction::openWorkspaceManager:
        // A window of its own takes the keyboard.
        break;
    }
}

bool PanelViewModel::canMove(const PromptItem& prompt, PromptMoveDirection direction) const {
    const std::optional<QString> workspaceID = editableWorkspaceID();
    // Moving needs an editable active workspace and a snapshot that allows manual ordering; the
    // store decides the rest.
    if (!workspaceID || !m_snapshot.allowsPromptOrdering) {
        return false;
    }
    return m_deps.promptStore.canMovePrompt(prompt.id, *workspaceID, direction);
}

void PanelViewModel::move(const PromptItem& prompt, PromptMoveDirection direction) {
    if (const std::optional<QString> workspaceID = editableWorkspaceID()) {
        m_deps.promptStore.movePrompt(prompt.id, *workspaceID, direction);
    }
}

void PanelViewModel::togglePinned(const PromptItem& prompt) {
    if (const std::optional<QString> workspaceID = editableWorkspaceID()) {
        m_deps.promptStore.togglePinned(prompt.id, *workspaceID);
    }
}

void PanelViewModel::cancel(std::optional<Scheduler::Token>& token) {
    // The token is reset after cancelling, so a second call, or one after the timer fired and
    // reset it, does nothing.
    if (token) {
        m_deps.scheduler->cancel(*token);
        token.reset();
    }
}
