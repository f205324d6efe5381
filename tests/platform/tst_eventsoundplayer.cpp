#include "platform/EventSoundPlayer.h"

#include <QTest>

#include <dlfcn.h>

namespace {

constexpr int settleTimeout = 15000;

// The stand-in sound library the players load here, and what it recorded.
class FakeCanberra {
public:
    FakeCanberra() {
#ifdef ORRIS_FAKE_CANBERRA
        // The same file the players open, so the same loaded library and record.
        void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (handle != nullptr) {
            m_count = reinterpret_cast<int (*)(const char*)>(dlsym(handle, "fake_canberra_count"));
            m_sounding = reinterpret_cast<int (*)(const char*)>(dlsym(handle, "fake_canberra_sounding"));
            m_finishAll = reinterpret_cast<int (*)()>(dlsym(handle, "fake_canberra_finish_all"));
        }
#endif
    }

#ifdef ORRIS_FAKE_CANBERRA
    static inline const char* path = ORRIS_FAKE_CANBERRA;
#else
    static inline const char* path = "";
#endif

    bool loaded() const {
        return m_count != nullptr && m_sounding != nullptr && m_finishAll != nullptr;
    }
    int count(const char* what) const {
        return m_count(what);
    }
    int sounding(const char* eventID) const {
        return m_sounding(eventID);
    }
    int finishAll() const {
        return m_finishAll();
    }

private:
    int (*m_count)(const char*) = nullptr;
    int (*m_sounding)(const char*) = nullptr;
    int (*m_finishAll)() = nullptr;
};

} // namespace

class EventSoundPlayerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!m_fake.loaded()) {
            QSKIP("built without libcanberra");
        }
    }

    // Every play of every player goes to the one context the first play opened, and the context
    // outlives its players: destroying it would unload the sound system's plugins.
    void oneContextServesEveryPlayAndPlayer() {
        for (int round = 0; round < 2; ++round) {
            auto player = std::make_shared<EventSoundPlayer>(FakeCanberra::path);
            std::unique_ptr<EventSoundPlayer::Voice> voice = player->makeVoice(QStringLiteral("bell"));
            QVERIFY(voice);
            for (int i = 0; i < 3; ++i) {
                const int played = m_fake.count("played");
                QVERIFY(voice->play());
                QTRY_COMPARE_WITH_TIMEOUT(m_fake.count("played"), played + 1, settleTimeout);
                QCOMPARE(m_fake.sounding("bell"), 1);
                QVERIFY(voice->isPlaying());
                QCOMPARE(m_fake.finishAll(), 1);
                QTRY_VERIFY_WITH_TIMEOUT(!voice->isPlaying(), settleTimeout);
            }
            QCOMPARE(player->availability(), EventSoundPlayer::Availability::available);
            voice.reset();
            player.reset();
            QCOMPARE(m_fake.count("created"), 1);
            QCOMPARE(m_fake.count("opened"), 1);
            QCOMPARE(m_fake.count("destroyed"), 0);
        }
    }

    // Two players share the context: their plays never take the same id, and a player that
    // ends cancels its own sounds, whose end still reaches the voice, and leaves the other's.
    void anEndingPlayerCancelsOnlyItsOwnPlays() {
        auto first = std::make_shared<EventSoundPlayer>(FakeCanberra::path);
        auto second = std::make_shared<EventSoundPlayer>(FakeCanberra::path);
        std::unique_ptr<EventSoundPlayer::Voice> firstVoice = first->makeVoice(QStringLiteral("bell"));
        std::unique_ptr<EventSoundPlayer::Voice> secondVoice = second->makeVoice(QStringLiteral("message"));
        QVERIFY(firstVoice && secondVoice);
        const int played = m_fake.count("played");
        const int cancelled = m_fake.count("cancelled");
        QVERIFY(firstVoice->play());
        QVERIFY(secondVoice->play());
        QTRY_COMPARE_WITH_TIMEOUT(m_fake.count("played"), played + 2, settleTimeout);
        QCOMPARE(m_fake.count("refused"), 0);

        // The voice keeps the ended player's state alive.
        first.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!firstVoice->isPlaying(), settleTimeout);
        QCOMPARE(m_fake.count("cancelled"), cancelled + 1);
        QCOMPARE(m_fake.sounding("bell"), 0);
        QCOMPARE(m_fake.sounding("message"), 1);
        QVERIFY(secondVoice->isPlaying());

        QCOMPARE(m_fake.finishAll(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!secondVoice->isPlaying(), settleTimeout);
        QCOMPARE(m_fake.count("destroyed"), 0);
    }

private:
    FakeCanberra m_fake;
};

QTEST_GUILESS_MAIN(EventSoundPlayerTest)
#include "tst_eventsoundplayer.moc"
