#pragma once

#include "model/KeyboardShortcutModels.h"
#include "model/seams/HotKeyEventSource.h"

#include <QCoreApplication>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

// The platform's hot-key calls, recorded in order, with presses sent by the test. Registration
// statuses are taken from `registerStatuses` in turn (0 once it is empty).
class FakeHotKeyPlatform final : public HotKeyEventSource {
public:
    struct Call {
        enum Kind { install, remove, registration, unregistration } kind;
        PromptKeyboardShortcut shortcut;
        EventHotKeyID hotKeyID;
        HotKeyRef ref = 0;
    };

    qint32 installEventHandler(PressHandler pressHandler) override {
        calls.append({Call::install, {}, {}, 0});
        if (installStatus != 0) {
            return installStatus;
        }
        handler = std::move(pressHandler);
        return 0;
    }
    void removeEventHandler() override {
        calls.append({Call::remove, {}, {}, 0});
        handler = nullptr;
    }

    using Completion = std::function<void(qint32 status, std::optional<HotKeyRef> ref)>;

    // Records the registration at once and answers it in a later turn of the event loop, as a
    // desktop does; with holdAnswers, only when the test calls answerNext().
    void registerHotKey(const PromptKeyboardShortcut& shortcut, EventHotKeyID hotKeyID, Completion done) {
        const qint32 status = registerStatuses.isEmpty() ? 0 : registerStatuses.takeFirst();
        const HotKeyRef made = status == 0 ? nextRef++ : 0;
        calls.append({Call::registration, shortcut, hotKeyID, made});
        held.append({status, made, std::move(done)});
        if (!holdAnswers) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [alive = std::weak_ptr<int>(m_alive), this] {
                    if (!alive.expired()) {
                        answerNext();
                    }
                },
                Qt::QueuedConnection);
        }
    }
    // Answers every registration that waits, those asked for by the answers included.
    void answerAll() {
        while (answerNext()) {
        }
    }
    // Gives the oldest registration not yet answered its answer; false when none waits.
    bool answerNext() {
        if (held.isEmpty()) {
            return false;
        }
        const Held answer = held.takeFirst();
        answer.done(answer.status, answer.status == 0 ? std::optional<HotKeyRef>(answer.ref) : std::nullopt);
        return true;
    }
    qint32 unregisterHotKey(HotKeyRef ref) {
        calls.append({Call::unregistration, {}, {}, ref});
        return 0;
    }

    // What the platform's dispatch does when a registered combination is pressed.
    void press(EventHotKeyID hotKeyID) const {
        if (handler) {
            handler(hotKeyID);
        }
    }

    QList<Call::Kind> kinds() const {
        QList<Call::Kind> result;
        for (const Call& call : calls) {
            result.append(call.kind);
        }
        return result;
    }
    // The hot-key id handed to the last successful registration.
    EventHotKeyID lastRegisteredID() const {
        for (auto call = calls.crbegin(); call != calls.crend(); ++call) {
            if (call->kind == Call::registration && call->ref != 0) {
                return call->hotKeyID;
            }
        }
        return {};
    }

    qint32 installStatus = 0;
    QList<qint32> registerStatuses;
    bool holdAnswers = false;
    PressHandler handler;
    QList<Call> calls;
    HotKeyRef nextRef = 100;

private:
    struct Held {
        qint32 status;
        HotKeyRef ref;
        Completion done;
    };
    QList<Held> held;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
