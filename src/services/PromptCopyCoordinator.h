#pragma once

#include "model/environment/Clock.h"
#include "model/PromptModels.h"
#include "model/PromptVariableForm.h"
#include "services/PromptActionService.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class PromptVariableValueStore;

// Decides whether a prompt is copied at once or first needs values for its variables, and copies
// it: at once, or from a submitted form (validates, renders, copies, then remembers the values).
// The one place a prompt is written to the clipboard. A value: it keeps no state of its own; the
// caller records the use and shows the feedback.
class PromptCopyCoordinator {
public:
    // The value store and clock are shared with the caller and must outlive the coordinator.
    PromptCopyCoordinator(PromptActionService actionService, PromptVariableValueStore& variableValueStore,
                          std::shared_ptr<Clock> clock);

    PromptCopyPreparation prepare(const PromptItem& prompt) const;
    // Copies the text of a prompt that needs no values (an immediate preparation's).
    PromptCopyResult copy(const QString& text) const;
    PromptCopySubmissionResult submit(const PromptVariableForm& form, const QHash<QString, QString>& values) const;

    const PromptActionService& actionService() const { return m_actionService; }

private:
    PromptActionService m_actionService;
    PromptVariableValueStore* m_variableValueStore;
    std::shared_ptr<Clock> m_clock;
};
