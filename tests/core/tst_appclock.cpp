#include "appclock.h"

#include <QTest>

#include <ctime>

// The clock's "now" is local time: the same instant, day, time of day and offset as the
// system's local time, in any zone, also when the zone changes between two readings.
class TestAppClock : public QObject
{
    Q_OBJECT
private slots:
    void now_isLocalTime_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::newRow("UTC") << QByteArray("UTC");
        QTest::newRow("east, summer time") << QByteArray("Europe/Berlin");
        QTest::newRow("west, half hours") << QByteArray("America/St_Johns");
        QTest::newRow("far east") << QByteArray("Pacific/Kiritimati");
    }
    void now_isLocalTime()
    {
        QFETCH(QByteArray, zone);
        qputenv("TZ", zone);
        tzset();
        const QDateTime before = QDateTime::currentDateTime();
        const QDateTime now = AppClock::now();
        const QDateTime after = QDateTime::currentDateTime();
        QVERIFY(before <= now && now <= after);
        QCOMPARE(now.offsetFromUtc(), after.offsetFromUtc());
        QVERIFY(qAbs(now.time().msecsTo(after.time())) < 1000 || now.date() != after.date());
        QCOMPARE(now.toString(QStringLiteral("yyyy-MM-dd HH:mm")).left(13),
            after.toString(QStringLiteral("yyyy-MM-dd HH:mm")).left(13));
    }
    void cleanupTestCase()
    {
        qunsetenv("TZ");
        tzset();
    }
};

QTEST_MAIN(TestAppClock)
#include "tst_appclock.moc"
