// A real frame against the network test kit: a host that stops answering and answers again.
#include "support/httpget.h"
#include "settingsowner.h"
#include "frameboard.h"
#include "hostprobe.h"
#include "mainform.h"
#include "scripted.h"
#include "fakenotifications.h"
#include "pingframe.h"
#include "resultwatch.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {
// Drops the echo replies of 10.77.2.2 at the client, or lets them in again.
bool silence(bool on)
{
    const QString rules = on ? QStringLiteral("add table inet skylark_test\n"
                                              "add chain inet skylark_test in { type filter hook input priority 0; }\n"
                                              "add rule inet skylark_test in ip saddr 10.77.2.2 drop\n")
                             : QStringLiteral("delete table inet skylark_test\n");
    QProcess nft;
    nft.start(QStringLiteral("nft"), { QStringLiteral("-f"), QStringLiteral("-") });
    nft.write(rules.toLatin1());
    nft.closeWriteChannel();
    return nft.waitForFinished() && nft.exitCode() == 0;
}
} // namespace

class TestResultWatchNet : public QObject
{
    Q_OBJECT
    PrivateSessionBus m_bus;
    FakeNotifications m_service;

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("NETKIT"))
            QSKIP("needs the network test kit (tests/netkit/netkit.sh)");
        QVERIFY(m_bus.start(&m_service));
    }
    void cleanupTestCase()
    {
        silence(false);
        m_bus.stop();
    }

    void hostFallsSilentAndAnswersAgain_oneDownOneBack_andALogLinePerResult()
    {
        QTemporaryDir dir;
        TSettingsOwner settings;
        settings.edit([](TAppSettings &s) {
            s.NotifyHostDownUp = true;
            s.LogResults = true;
        });
        TResultWatch watch(settings, [&dir] { return dir.path() + QStringLiteral("/"); });
        TPingFrame frame;
        watch.watch(frame.Probe());
        int results = 0;
        connect(&frame, &TPingFrame::ResultProcessed, this, [&results] { ++results; });
        frame.show();
        frame.HostEdit->setText(QStringLiteral("10.77.2.2"));
        frame.SetDown(true);
        frame.ContinuousPingSpdBtnClick();
        QTRY_VERIFY_WITH_TIMEOUT(results >= 2, 10000);
        QVERIFY(silence(true));
        QTRY_COMPARE_WITH_TIMEOUT(m_service.calls.size(), 1, 30000);
        QVERIFY2(m_service.calls[0].summary.startsWith(QStringLiteral("10.77.2.2 is down since ")),
            qPrintable(m_service.calls[0].summary));
        QVERIFY(silence(false));
        QTRY_COMPARE_WITH_TIMEOUT(m_service.calls.size(), 2, 15000);
        QVERIFY2(m_service.calls[1].summary.startsWith(QStringLiteral("10.77.2.2 is back after ")),
            qPrintable(m_service.calls[1].summary));
        QCOMPARE(m_service.calls[1].replacesId, 101u);
        frame.SetDown(false);
        frame.ContinuousPingSpdBtnClick();
        QTRY_VERIFY_WITH_TIMEOUT(!frame.InFlight(), 10000);
        watch.flushLog();
        // The day's file (two, should the test run over midnight), each with its header.
        const QDir logs(dir.path() + QStringLiteral("/Logs"));
        const QStringList days = logs.entryList({ QStringLiteral("10.77.2.2-\?\?\?\?-\?\?-\?\?.csv") }, QDir::Files);
        QVERIFY(!days.isEmpty() && days.size() <= 2);
        QList<QByteArray> lines;
        for (const QString &day : days) {
            QFile log(logs.filePath(day));
            QVERIFY(log.open(QIODevice::ReadOnly));
            lines += log.readAll().trimmed().split('\n');
        }
        QCOMPARE(lines.size(), results + days.size());
        QCOMPARE(lines.count(QByteArray()), 0);
        int timeouts = 0;
        for (const QByteArray &line : lines) {
            timeouts += line.contains(",timeout,");
            // A reply's RTT in whole milliseconds, and last the same to the microsecond.
            const QList<QByteArray> f = line.split(',');
            if (line.contains(",reply,")) {
                QCOMPARE(f.size(), 8);
                QVERIFY2(f[7].size() >= 5 && f[7].at(f[7].size() - 4) == '.', line.constData());
                QCOMPARE(f[7].left(f[7].size() - 4), f[4]);
            }
        }
        QVERIFY(timeouts >= 3);
        QCOMPARE(m_service.calls.size(), 2);
    }

    // The main window with a slow, a losing and a silent host: each frame's state, the state
    // metric, the change command's lines and the notifications tell the same story, and each
    // change is announced once.
    void desktop_slowLossyDown_stripeMetricsCommandAndNotificationsAgree()
    {
        FreshHome home;
        m_service.calls.clear();
        const QString changes = home.path() + QStringLiteral("/changes.txt");
        const QString script = home.path() + QStringLiteral("/on-change");
        {
            QFile f(script);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\necho \"$SKYLARK_HOST $SKYLARK_PREVIOUS $SKYLARK_STATE $SKYLARK_SINCE\" >> \"$1\"\n");
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        }
        auto form = makeMainForm();
        form->Settings->edit([&](TAppSettings &s) {
            s.NotifyHostDownUp = true;
            s.PauseForRemoveFrame = false;
            s.ChangeHook = script + u' ' + changes;
            s.MetricsAddress = QStringLiteral("127.0.0.1:19434");
        });
        form->ApplyMetricsAddress();
        for (const char *host : { "10.77.4.100 slow=50ms", "10.77.4.50", "10.77.3.2" })
            form->AddHostFrame(QLatin1String(host) + QStringLiteral(" interval=200ms timeout=500ms"), true);
        const QList<TPingFrame *> frames = form->Board->ColumnFrames1;
        QCOMPARE(frames.size(), 3);
        using S = HostState::State;
        const QList<S> expected { S::Slow, S::Lossy, S::Down };
        for (int i = 0; i < 3; ++i)
            QTRY_COMPARE_WITH_TIMEOUT(frames[i]->State(), expected[i], 15000);
        // Some more results: the states hold and nothing more is announced.
        QTest::qWait(3000);
        const QByteArray metrics = httpGet(19434, "/metrics");
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(frames[i]->State(), expected[i]);
            const QByteArray host = frames[i]->Probe()->hostSpec().address.toLatin1();
            const QByteArray series = "skylark_host_state{host=\"" + host + "\",state=\""
                + HostState::code(expected[i]).toLatin1() + "\"} 1";
            QVERIFY2(metrics.contains(series), series.constData());
        }
        form->close();
        QFile f(changes);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QStringList lines;
        for (const QString &line : QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts))
            lines << line.section(u' ', 0, 2);
        lines.sort();
        QCOMPARE(lines.join(u'|'),
            QStringLiteral("10.77.3.2 up down|10.77.4.100 up slow|10.77.4.50 degraded lossy|10.77.4.50 up degraded"));
        QStringList said;
        for (const auto &call : std::as_const(m_service.calls))
            said << call.summary;
        QVERIFY2(
            said.filter(QRegularExpression(QStringLiteral("^10\\.77\\.3\\.2 is down since \\d\\d:\\d\\d"))).size() == 1,
            qPrintable(said.join(u'|')));
        QVERIFY2(said.filter(QRegularExpression(
                                 QStringLiteral("^10\\.77\\.4\\.100 is slow: median \\d+ ms \\(limit 50 ms\\)")))
                     .size()
                == 1,
            qPrintable(said.join(u'|')));
        QVERIFY2(
            said.filter(QRegularExpression(QStringLiteral("^10\\.77\\.4\\.50 is losing \\d+ % of echoes"))).size() == 1,
            qPrintable(said.join(u'|')));
    }
};

QTEST_MAIN(TestResultWatchNet)
#include "tst_resultwatch_net.moc"
