// One timer for many probes: the order runs come in, and what disarming, leaving and
// re-arming from inside a run do to the queue; then probes armed through a schedule.
#include "hostprobe.h"
#include "probeschedule.h"
#include "scriptedcore.h"

#include <QPointer>
#include <QTest>
#include <QTimer>

#include <map>

namespace {
// Clients a..e of one schedule, driven by a script of steps separated by spaces:
//   a+N   arm a N ms from now        a-   disarm a        a!   a leaves
//   a>S   the first time a runs, it does step S (a>b-, a>a+0, a>c!)
// Runs are recorded by name, in order.
class Clients
{
public:
    explicit Clients(ProbeSchedule &schedule)
        : m_schedule(schedule)
    {
        // Enrolled from e down to a, so that handles do not follow the names.
        for (char c = 'e'; c >= 'a'; --c)
            m_handles[c] = schedule.enrol([this, c] { ran(c); });
    }

    void step(const QString &s)
    {
        const char c = s.at(0).toLatin1();
        const QChar op = s.at(1);
        if (op == u'+')
            m_schedule.arm(m_handles.at(c), s.mid(2).toInt());
        else if (op == u'-')
            m_schedule.disarm(m_handles.at(c));
        else if (op == u'!')
            m_schedule.leave(m_handles.at(c));
        else if (op == u'>')
            m_onRun[c] = s.mid(2);
    }

    QStringList runs;

private:
    void ran(char c)
    {
        runs.append(QString(QLatin1Char(c)));
        const auto it = m_onRun.find(c);
        if (it != m_onRun.end()) {
            const QString s = it->second;
            m_onRun.erase(it);
            step(s);
        }
    }

    ProbeSchedule &m_schedule;
    std::map<char, ProbeSchedule::Handle> m_handles;
    std::map<char, QString> m_onRun;
};

// The scripted resolver, telling the test of each lookup as it is asked.
class HookedResolver : public ScriptedResolver
{
public:
    void lookup(const QByteArray &asciiName, Done done) override
    {
        ScriptedResolver::lookup(asciiName, std::move(done));
        if (onLookup)
            onLookup(QString::fromLatin1(asciiName));
    }
    std::function<void(const QString &)> onLookup;
};
} // namespace

class TestProbeSchedule : public QObject
{
    Q_OBJECT
private slots:
    void runOrder_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("runs");
        QTest::newRow("by due time, not by arming") << "c+60 a+20 b+40"
                                                    << "a b c";
        QTest::newRow("due together: in the order armed") << "d+30 b+30 e+30 a+30"
                                                          << "d b e a";
        QTest::newRow("at once: next pass, in the order armed") << "c+0 a+0 b+0"
                                                                << "c a b";
        QTest::newRow("re-armed: the earlier arm is dropped") << "a+20 b+40 a+60"
                                                              << "b a";
        QTest::newRow("re-armed earlier than the timer is set for") << "a+200 b+40 a+10"
                                                                    << "a b";
        QTest::newRow("disarmed while queued") << "a+20 b+30 a- c+40"
                                               << "b c";
        QTest::newRow("stopped and started again") << "a+20 b+30 a- a+50"
                                                   << "b a";
        QTest::newRow("left while queued") << "a+20 b+30 a! c+40"
                                           << "b c";
        QTest::newRow("the only one disarmed") << "a+20 a-"
                                               << "";
        QTest::newRow("a run disarms one due with it") << "a>b- a+30 b+30 c+30"
                                                       << "a c";
        QTest::newRow("a run disarms one due later") << "a>c- a+20 b+30 c+60"
                                                     << "a b";
        QTest::newRow("a run makes one due with it leave") << "a>b! a+30 b+30 c+30"
                                                           << "a c";
        QTest::newRow("a run re-arms itself at once") << "a>a+0 a+20"
                                                      << "a a";
        QTest::newRow("a run re-arms itself later") << "a>a+40 a+20 b+30"
                                                    << "a b a";
        QTest::newRow("a run arms another at once") << "a>c+0 a+20 b+300"
                                                    << "a c b";
        QTest::newRow("a run re-arms one due with it: dropped, then later") << "a>b+50 a+30 b+30"
                                                                            << "a b";
    }
    void runOrder()
    {
        QFETCH(QString, script);
        QFETCH(QString, runs);
        ProbeSchedule schedule;
        Clients clients(schedule);
        for (const QString &s : script.split(u' ', Qt::SkipEmptyParts))
            clients.step(s);
        QTRY_COMPARE_WITH_TIMEOUT(schedule.armedCount(), 0, 5000);
        QCOMPARE(clients.runs.join(u' '), runs);
        // A disarmed entry may still wake the schedule once; then it rests.
        QTRY_VERIFY_WITH_TIMEOUT(!schedule.timer()->isActive(), 5000);
        QCOMPARE(schedule.queued(), 0);
    }

    // Many probes stopped and started over and over leave the queue no longer than the slack
    // and no armed probe lost: each of the live ones runs once, in the order last armed.
    void manyRearms_queueStaysShortAndLosesNone()
    {
        ProbeSchedule schedule;
        QList<int> runs;
        QList<ProbeSchedule::Handle> handles;
        for (int i = 0; i < 300; ++i)
            handles.append(schedule.enrol([&runs, i] { runs.append(i); }));
        for (int round = 0; round < 5; ++round)
            for (int i = 0; i < 300; ++i)
                schedule.arm(handles[i], 50);
        for (int i = 0; i < 300; i += 2)
            schedule.disarm(handles[i]);
        QCOMPARE(schedule.armedCount(), 150);
        QVERIFY(schedule.queued() <= 2 * 150 + 64);
        for (int i = 0; i < 300; i += 3)
            schedule.leave(handles[i]);
        QCOMPARE(schedule.enrolled(), 200);
        QTRY_COMPARE_WITH_TIMEOUT(schedule.armedCount(), 0, 5000);
        QList<int> expected;
        for (int i = 1; i < 300; i += 2)
            if (i % 3 != 0)
                expected.append(i);
        QCOMPARE(runs, expected);
        QCOMPARE(schedule.queued(), 0);
    }

    // A probe that re-arms at once from its own run runs again at a later pass of the event
    // loop, not in the same wake-up: what was posted meanwhile is delivered in between.
    void rearmAtOnce_letsTheEventLoopIn()
    {
        ProbeSchedule schedule;
        int runs = 0;
        int runsWhenPostedArrived = -1;
        ProbeSchedule::Handle h = -1;
        h = schedule.enrol([&] {
            if (++runs == 1)
                QMetaObject::invokeMethod(
                    &schedule, [&] { runsWhenPostedArrived = runs; }, Qt::QueuedConnection);
            if (runs < 5)
                schedule.arm(h, 0);
        });
        schedule.arm(h, 0);
        QTRY_COMPARE_WITH_TIMEOUT(runs, 5, 5000);
        QVERIFY(runsWhenPostedArrived >= 1);
        QVERIFY(runsWhenPostedArrived < 5);
    }

    // A handle given out again after a leave does not inherit the entry of the one that left.
    void handleReused_oldArmDoesNotRun()
    {
        ProbeSchedule schedule;
        QStringList runs;
        const ProbeSchedule::Handle first = schedule.enrol([&runs] { runs << QStringLiteral("first"); });
        schedule.arm(first, 20);
        schedule.leave(first);
        const ProbeSchedule::Handle second = schedule.enrol([&runs] { runs << QStringLiteral("second"); });
        QCOMPARE(second, first);
        QVERIFY(!schedule.isArmed(second));
        schedule.arm(second, 60);
        QTRY_COMPARE_WITH_TIMEOUT(schedule.armedCount(), 0, 5000);
        QCOMPARE(runs, QStringList { QStringLiteral("second") });
    }

    // A probe given the schedule arms through it: its own timer stays idle, and start's guard
    // sees the scheduled arm (a start while armed neither looks up at once nor arms twice).
    void probe_armsThroughTheSchedule()
    {
        ScriptedEchoLauncher echoes;
        ScriptedResolver resolver;
        ProbeSchedule schedule;
        HostProbe probe;
        probe.setSchedule(&schedule);
        probe.setHost(QStringLiteral("a.example"));
        probe.start(5000);
        QVERIFY(probe.tickArmed());
        QVERIFY(!probe.timer()->isActive());
        QCOMPARE(schedule.armedCount(), 1);
        probe.start();
        QCOMPARE(resolver.asked.size(), 0);
        QCOMPARE(schedule.armedCount(), 1);

        // stop drops the arm; a start afterwards begins at once.
        probe.stop();
        QVERIFY(!probe.tickArmed());
        QCOMPARE(schedule.armedCount(), 0);
        probe.start();
        QCOMPARE(resolver.asked, QStringList { QStringLiteral("a.example") });

        // The cycle after the result is armed through the schedule too.
        resolver.answer(0, { QStringLiteral("192.0.2.7") });
        QTRY_COMPARE(echoes.count(), 1u);
        echoes.replyAndProcess(5);
        QVERIFY(probe.tickArmed());
        QVERIFY(!probe.timer()->isActive());
        QVERIFY(probe.tickRemainingTime() <= 1000);

        // A tick run by hand takes the armed one's place.
        probe.tick();
        QVERIFY(!probe.tickArmed());
        QCOMPARE(resolver.asked.size(), 2);
        probe.stop();
    }

    // Probes armed for the same moment begin in the order they were started; one freed while
    // queued, or freed by the run of one due with it, never begins.
    void probes_freedWhileQueued_data()
    {
        QTest::addColumn<bool>("byARun");
        QTest::newRow("freed before the wake-up") << false;
        QTest::newRow("freed by a run of the same wake-up") << true;
    }
    void probes_freedWhileQueued()
    {
        QFETCH(bool, byARun);
        ScriptedEchoLauncher echoes;
        HookedResolver resolver;
        ProbeSchedule schedule;
        QList<HostProbe *> probes;
        for (const char *name : { "a.example", "b.example", "c.example" }) {
            probes.append(new HostProbe);
            probes.last()->setSchedule(&schedule);
            probes.last()->setHost(QString::fromLatin1(name));
        }
        QCOMPARE(schedule.enrolled(), 3);
        // Started c, a, b: all three due together, c first.
        for (int i : { 2, 0, 1 })
            probes[i]->start(30);
        QPointer<HostProbe> b = probes[1];
        if (byARun)
            resolver.onLookup = [&b](const QString &name) {
                if (name == QStringLiteral("c.example"))
                    delete b.data();
            };
        else
            delete b.data();
        QTRY_COMPARE_WITH_TIMEOUT(schedule.armedCount(), 0, 5000);
        QVERIFY(!b);
        QCOMPARE(schedule.enrolled(), 2);
        QCOMPARE(resolver.asked, (QStringList { QStringLiteral("c.example"), QStringLiteral("a.example") }));
        delete probes[0];
        delete probes[2];
        QCOMPARE(schedule.enrolled(), 0);
    }

    // A schedule freed before its probes (an owner's children go in any order): the probes
    // leave it no more.
    void scheduleFreedFirst_probesOutliveIt()
    {
        ScriptedResolver resolver;
        auto *schedule = new ProbeSchedule;
        HostProbe probe;
        probe.setSchedule(schedule);
        probe.setHost(QStringLiteral("a.example"));
        probe.start(5000);
        delete schedule;
        QVERIFY(!probe.schedule());
    }
};

QTEST_GUILESS_MAIN(TestProbeSchedule)
#include "tst_probeschedule.moc"
