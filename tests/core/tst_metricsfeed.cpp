// What the desktop and the agent both serve: a store fed from probes by one feed.
#include "appclock.h"
#include "hostprobe.h"
#include "metricsfeed.h"
#include "metricsstore.h"
#include "scriptedcore.h"

#include <QTest>

namespace {
QStringList texts(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *t : list)
        out.append(QString::fromUtf8(t));
    return out;
}
} // namespace

class TestMetricsFeed : public QObject
{
    Q_OBJECT

    static void feed(HostProbe &probe, ScriptedEchoLauncher &echoes, int rtt)
    {
        probe.beginCycle();
        echoes.replyAndProcess(rtt == -2 ? 3 : rtt, rtt == -2 ? QStringLiteral("192.0.2.1") : QString());
    }

private slots:
    // The counters, the down/up state and the loss over the results the chart keeps; the
    // name follows the frame; a stopped probe leaves the output; a probe
    // unwatched or freed takes its series along.
    void feed_seriesFollowTheProbe()
    {
        ScriptedEchoLauncher echoes;
        ScriptedResolver resolver;
        PinnedClock clock;
        MetricsStore store;
        MetricsFeed metrics(store);
        auto probe = std::make_unique<HostProbe>();
        probe->setHost(QStringLiteral("192.0.2.9 edge router"));
        probe->setWindow(4); // the loss covers the results the chart keeps
        QString name = QStringLiteral("PingFrame_0");
        metrics.watch(probe.get(), [&name] { return name; });
        probe->setRunning(true);
        QCOMPARE(store.size(), 0); // nothing before the first echo

        // 200 results: every fifth lost, the last three lost too, one from a router.
        QList<int> results;
        for (int i = 0; i < 197; ++i)
            results << (i % 5 == 4 ? -1 : i == 100 ? -2 : 10);
        results << -1 << -1 << -1;
        for (int r : std::as_const(results))
            feed(*probe, echoes, r);

        QList<MetricsStore::Series> s = store.snapshot();
        QCOMPARE(s.size(), 1);
        QCOMPARE(s[0].id.frame, QStringLiteral("PingFrame_0"));
        QCOMPARE(s[0].id.host, QStringLiteral("192.0.2.9"));
        QCOMPARE(s[0].id.label, QStringLiteral("edge router"));
        QCOMPARE(s[0].requests, std::uint64_t(200));
        QCOMPARE(s[0].replies, std::uint64_t(157));
        QCOMPARE(s[0].timeouts, std::uint64_t(42));
        QCOMPARE(s[0].foreign, std::uint64_t(1));
        QVERIFY(!s[0].up); // three in a row without a reply
        // The last 4 results: a reply and three time-outs.
        QCOMPARE(s[0].lossRatio, 0.75);

        feed(*probe, echoes, 10);
        QVERIFY(store.snapshot()[0].up);

        // The board renumbers the frame: the info follows, the series stays. The probe stops;
        // it runs again.
        name = QStringLiteral("PingFrame_3");
        metrics.sweep();
        QCOMPARE(store.snapshot()[0].id.frame, QStringLiteral("PingFrame_3"));
        QCOMPARE(store.snapshot()[0].requests, std::uint64_t(201));
        probe->setRunning(false);
        metrics.sweep();
        QCOMPARE(store.size(), 0);
        probe->setRunning(true);
        feed(*probe, echoes, 10);
        QCOMPARE(store.size(), 1);
        QCOMPARE(store.snapshot()[0].requests, std::uint64_t(202)); // counters kept across the stop

        metrics.unwatch(probe.get());
        QCOMPARE(store.size(), 0);
        feed(*probe, echoes, 10);
        QCOMPARE(store.size(), 0);

        metrics.watch(probe.get(), [] { return QStringLiteral("Probe_0"); });
        feed(*probe, echoes, 10);
        QCOMPARE(store.size(), 1);
        probe.reset();
        QCOMPARE(store.size(), 0);
    }

    // A series' loss counts its own host's results: another host starts it afresh, a new
    // option word (the same host) does not.
    void feed_lossStartsAfreshForANewHostOnly_data()
    {
        QTest::addColumn<QString>("next");
        QTest::addColumn<double>("loss");
        QTest::addColumn<std::uint64_t>("requests");
        QTest::newRow("same host, new interval")
            << QStringLiteral("192.0.2.9 interval=2s") << 2.0 / 3.0 << std::uint64_t(3);
        QTest::newRow("another host") << QStringLiteral("192.0.2.10") << 0.0 << std::uint64_t(1);
    }
    void feed_lossStartsAfreshForANewHostOnly()
    {
        QFETCH(QString, next);
        QFETCH(double, loss);
        QFETCH(std::uint64_t, requests);
        ScriptedEchoLauncher echoes;
        ScriptedResolver resolver;
        PinnedClock clock;
        MetricsStore store;
        MetricsFeed metrics(store);
        HostProbe probe;
        probe.setHost(QStringLiteral("192.0.2.9"));
        metrics.watch(&probe, [] { return QStringLiteral("PingFrame_0"); });
        feed(probe, echoes, -1);
        feed(probe, echoes, -1);
        probe.setHost(next);
        feed(probe, echoes, 10);
        const QList<MetricsStore::Series> s = store.snapshot();
        QCOMPARE(s.size(), 1);
        QCOMPARE(s[0].lossRatio, loss);
        QCOMPARE(s[0].requests, requests);
        QCOMPARE(s[0].id.host, next.split(QLatin1Char(' ')).first());
    }
    // How each probe's series is named: host and label from the host text without option
    // words, and copies of the same host and label numbered in the board's order, whichever
    // echoes first.
    void feed_seriesNamedByHostLabelAndCopy_data()
    {
        QTest::addColumn<QStringList>("board"); // host texts in the board's order
        QTest::addColumn<QList<int>>("echoes"); // which probe echoes first, second, ...
        QTest::addColumn<QStringList>("named"); // host|label|copy of each, in the board's order
        QTest::newRow("different hosts") << texts({ "192.0.2.1", "192.0.2.2" }) << QList<int> { 0, 1 }
                                         << texts({ "192.0.2.1||1", "192.0.2.2||1" });
        QTest::newRow("twins: the later in the board is copy 2, though it echoes first")
            << texts({ "192.0.2.9", "192.0.2.9" }) << QList<int> { 1, 0 } << texts({ "192.0.2.9||1", "192.0.2.9||2" });
        QTest::newRow("three copies") << texts({ "192.0.2.9", "192.0.2.7", "192.0.2.9", "192.0.2.9" })
                                      << QList<int> { 3, 2, 1, 0 }
                                      << texts({ "192.0.2.9||1", "192.0.2.7||1", "192.0.2.9||2", "192.0.2.9||3" });
        QTest::newRow("option words do not tell hosts apart")
            << texts({ "192.0.2.9 interval=2s", "192.0.2.9 timeout=1s slow=50ms" }) << QList<int> { 0, 1 }
            << texts({ "192.0.2.9||1", "192.0.2.9||2" });
        QTest::newRow("a label with option words among it") << texts({ "10.0.0.1 core interval=2s router loss=5%" })
                                                            << QList<int> { 0 } << texts({ "10.0.0.1|core router|1" });
        QTest::newRow("another label is another series")
            << texts({ "192.0.2.9 a", "192.0.2.9 b", "192.0.2.9", "192.0.2.9 a" }) << QList<int> { 3, 2, 1, 0 }
            << texts({ "192.0.2.9|a|1", "192.0.2.9|b|1", "192.0.2.9||1", "192.0.2.9|a|2" });
    }
    void feed_seriesNamedByHostLabelAndCopy()
    {
        QFETCH(QStringList, board);
        QFETCH(QList<int>, echoes);
        QFETCH(QStringList, named);
        ScriptedEchoLauncher launcher;
        ScriptedResolver resolver;
        PinnedClock clock;
        MetricsStore store;
        MetricsFeed metrics(store);
        std::vector<std::unique_ptr<HostProbe>> probes;
        for (const QString &text : board) {
            probes.push_back(std::make_unique<HostProbe>());
            probes.back()->setHost(text);
        }
        metrics.setOrder([&probes](const HostProbe *p) {
            for (std::size_t i = 0; i < probes.size(); ++i)
                if (probes[i].get() == p)
                    return int(i);
            return -1;
        });
        // Watched in the order the frames were made, the last first.
        for (std::size_t i = probes.size(); i-- > 0;)
            metrics.watch(probes[i].get(), [i] { return QStringLiteral("PingFrame_%1").arg(i); });
        for (int i : echoes)
            feed(*probes[std::size_t(i)], launcher, 1);
        QStringList got = names(store, int(board.size()));
        for (QString &n : got)
            n.chop(2); // " 1", the one request
        QCOMPARE(got, named);
    }

    // A series keeps its name while its probe watches that host: frames renumbered or moved,
    // and a copy before it removed, change its info only.
    void feed_seriesKeepTheirNames()
    {
        ScriptedEchoLauncher launcher;
        ScriptedResolver resolver;
        PinnedClock clock;
        MetricsStore store;
        MetricsFeed metrics(store);
        std::vector<std::unique_ptr<HostProbe>> probes;
        QList<const HostProbe *> board;
        metrics.setOrder([&board](const HostProbe *p) { return int(board.indexOf(p)); });
        const auto add = [&](const QString &text) {
            probes.push_back(std::make_unique<HostProbe>());
            HostProbe *p = probes.back().get();
            p->setHost(text);
            p->setRunning(true);
            board.append(p);
            metrics.watch(p, [p, &board] { return QStringLiteral("PingFrame_%1").arg(board.indexOf(p)); });
            feed(*p, launcher, 1);
        };
        const auto named = [&] {
            metrics.sweep();
            return names(store, int(board.size()));
        };
        add(QStringLiteral("192.0.2.1"));
        add(QStringLiteral("192.0.2.9"));
        add(QStringLiteral("192.0.2.9"));
        QCOMPARE(named(), (texts({ "192.0.2.1||1 1", "192.0.2.9||1 1", "192.0.2.9||2 1" })));

        // The last frame moves to the top and the first is removed: the frames are renumbered,
        // the series keep their names and counters.
        board = { probes[2].get(), probes[1].get() };
        probes[0].reset();
        feed(*probes[2], launcher, 1);
        QCOMPARE(named(), (texts({ "192.0.2.9||2 2", "192.0.2.9||1 1" })));

        // The first copy goes: the second keeps its number, and a new one takes the free one.
        board.removeOne(probes[1].get());
        probes[1].reset();
        add(QStringLiteral("192.0.2.9"));
        QCOMPARE(named(), (texts({ "192.0.2.9||2 2", "192.0.2.9||1 1" })));
        // Another host text: the number goes with the old one, the counters start afresh.
        probes[2]->setHost(QStringLiteral("192.0.2.9 core"));
        feed(*probes[2], launcher, 1);
        QCOMPARE(named(), (texts({ "192.0.2.9|core|1 1", "192.0.2.9||1 1" })));
    }

private:
    // "host|label|copy requests" of the series of each frame, PingFrame_0 first.
    static QStringList names(const MetricsStore &store, int frames)
    {
        const QList<MetricsStore::Series> all = store.snapshot();
        QStringList out;
        for (int i = 0; i < frames; ++i) {
            QString name = QStringLiteral("-");
            for (const MetricsStore::Series &s : all)
                if (s.id.frame == QStringLiteral("PingFrame_%1").arg(i))
                    name = QStringLiteral("%1|%2|%3 %4").arg(s.id.host, s.id.label).arg(s.id.copy).arg(s.requests);
            out.append(name);
        }
        return out;
    }
};

QTEST_GUILESS_MAIN(TestMetricsFeed)
#include "tst_metricsfeed.moc"
