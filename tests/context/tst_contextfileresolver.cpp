#include "PromptFixtures.h"
#include "TestEnvironment.h"

#include "context/ContextFileResolver.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

#include <memory>

namespace {

// A resolver whose lookups run when the test says so: a lookup not run stands for one that hangs
// on a mount that stopped answering.
struct Harness {
    TestEnvironment env;
    QList<std::function<void()>> started;
    QStringList answered;
    std::unique_ptr<ContextFileResolver> resolver = std::make_unique<ContextFileResolver>(
        env.environment(),
        [this](const ContextFileQuery&, const ContextFileFacts& facts) {
            answered << QDir(env.home()).relativeFilePath(facts.folder.value_or(env.home())) + ":" +
                            facts.pathWorkspaceID.value_or("-");
        },
        [this](std::function<void()> work) { started.append(std::move(work)); });

    Harness() {
        for (const char* folder : {"a", "b", "c", "d"}) {
            QDir(env.home()).mkpath(QStringLiteral("site/") + folder);
        }
    }

    ContextFileQuery question(const QString& folder) const {
        ContextFileQuery query;
        query.context.workspacePath = env.home() + "/site/" + folder;
        query.workspaces = ContextFileQuery::keptWorkspaces({PromptFixtures::workspace("w", {}, {"~/site"})});
        query.homePath = env.home();
        return query;
    }

    // Runs a lookup and hands its answer to the resolver.
    void run(int index) {
        const std::function<void()> work = std::exchange(started[index], {});
        work();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }
};

} // namespace

class ContextFileResolverTest : public QObject {
    Q_OBJECT

private slots:
    // A later question supersedes an earlier one: the earlier answer, coming last, is dropped.
    void onlyTheQuestionAskedLastIsAnswered() {
        Harness h;
        h.resolver->request(h.question("a"));
        h.resolver->request(h.question("a"));
        QCOMPARE(h.started.size(), 1);
        h.resolver->request(h.question("b"));
        QCOMPARE(h.started.size(), 2);
        h.run(1);
        QCOMPARE(h.answered, QStringList{"site/b:w"});
        h.run(0);
        QCOMPARE(h.answered, QStringList{"site/b:w"});
        QCOMPARE(h.resolver->inFlight(), 0);

        // Asked again while its lookup still runs, a question waits for that lookup.
        h.resolver->request(h.question("c"));
        h.resolver->request(h.question("d"));
        h.resolver->request(h.question("c"));
        QCOMPARE(h.started.size(), 4);
        h.run(3);
        h.run(2);
        QCOMPARE(h.answered, (QStringList{"site/b:w", "site/c:w"}));
    }

    // Lookups that hang hold at most two threads; the questions asked meanwhile wait in one place,
    // the newest replacing the one before, and start once a lookup ends.
    void hangingLookupsAreBounded() {
        Harness h;
        for (const char* folder : {"a", "b", "c", "d"}) {
            h.resolver->request(h.question(folder));
        }
        QCOMPARE(h.started.size(), ContextFileResolver::maximumInFlight);
        QCOMPARE(h.resolver->waiting(), std::optional(h.question("d")));

        h.run(0);
        QCOMPARE(h.answered, QStringList());
        QCOMPARE(h.started.size(), 3);
        QCOMPARE(h.resolver->waiting(), std::nullopt);
        h.run(2);
        QCOMPARE(h.answered, QStringList{"site/d:w"});
        QCOMPARE(h.resolver->inFlight(), 1);

        // A lookup that ends after its resolver is gone posts nothing.
        h.resolver.reset();
        h.run(1);
        QCOMPARE(h.answered, QStringList{"site/d:w"});
    }
};

QTEST_GUILESS_MAIN(ContextFileResolverTest)
#include "tst_contextfileresolver.moc"
