// The tray icon's pieces (its words, its colour, its menu) and closing the window with the
// tray's switch; the test platform has no tray, so a tray is pretended where a case needs one.
#include "appclock.h"
#include "frameboard.h"
#include "mainform.h"
#include "resultwatch.h"
#include "scripted.h"
#include "traystatus.h"

#include <QAction>
#include <QImage>
#include <QSystemTrayIcon>
#include <QTest>
#include <QCloseEvent>
#include <QtTest/qtestspontaneevent.h>

using HostState::State;
using Counts = QList<std::pair<State, int>>;
Q_DECLARE_METATYPE(Counts)
Q_DECLARE_METATYPE(HostState::State)

class TestTrayStatus : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QApplication::setQuitOnLastWindowClosed(true);
        NotificationPause::setEnd({});
    }

    void summaryTextAndWorst_data()
    {
        QTest::addColumn<Counts>("counts");
        QTest::addColumn<QString>("text");
        QTest::addColumn<State>("worst");
        QTest::newRow("no hosts") << Counts {} << "No hosts" << State::Stopped;
        QTest::newRow("one up") << Counts { { State::Up, 1 } } << "1 host, no problems" << State::Up;
        QTest::newRow("down and slow") << Counts { { State::Up, 143 }, { State::Slow, 2 }, { State::Down, 5 } }
                                       << "5 of 150 hosts down, 2 slow" << State::Down;
        QTest::newRow("every problem, in order")
            << Counts { { State::Degraded, 3 }, { State::Lossy, 2 }, { State::Up, 4 }, { State::LookupFailed, 1 } }
            << "1 of 10 hosts lookup failed, 2 lossy, 3 degraded" << State::LookupFailed;
        QTest::newRow("waiting beats stopped, up beats both")
            << Counts { { State::Stopped, 1 }, { State::Waiting, 2 } } << "3 hosts, no problems" << State::Waiting;
        QTest::newRow("up and stopped") << Counts { { State::Stopped, 1 }, { State::Up, 1 } } << "2 hosts, no problems"
                                        << State::Up;
        QTest::newRow("slow alone") << Counts { { State::Waiting, 1 }, { State::Slow, 1 } } << "1 of 2 hosts slow"
                                    << State::Slow;
    }
    void summaryTextAndWorst()
    {
        QFETCH(Counts, counts);
        QFETCH(QString, text);
        QFETCH(State, worst);
        HostSummary summary;
        for (const auto &[state, n] : counts)
            for (int i = 0; i < n; ++i)
                summary.add(state);
        QCOMPARE(TTrayStatus::summaryText(summary), text);
        QCOMPARE(TTrayStatus::worst(summary), worst);
    }

    // The disc is the state's colour on both sides of its pattern, which is drawn in the
    // outline's colour: bars for slow, dots for losing echoes, nothing for the others.
    void iconColourAndPattern_data()
    {
        QTest::addColumn<State>("state");
        for (int s = 0; s < HostState::kStateCount; ++s)
            QTest::newRow(qPrintable(HostState::code(State(s)))) << State(s);
    }
    void iconColourAndPattern()
    {
        QFETCH(State, state);
        for (bool dark : { false, true }) {
            const QImage image = TTrayStatus::icon(state, dark).pixmap(32, 32).toImage();
            QCOMPARE(image.size(), QSize(32, 32));
            const QRgb colour = HostState::colour(state, dark) | 0xff000000u;
            const QRgb line = HostState::outline(dark) | 0xff000000u;
            QCOMPARE(image.pixel(7, 16), colour);
            QCOMPARE(image.pixel(24, 16), colour);
            QCOMPARE(image.pixel(0, 0), QRgb(0)); // transparent round it
            const HostState::Pattern pattern = HostState::pattern(state);
            QCOMPARE(image.pixel(13, 16), pattern == HostState::Pattern::Bars ? line : colour);
            QCOMPARE(image.pixel(16, 16), pattern == HostState::Pattern::Dots ? line : colour);
        }
    }

    // The board's hosts as the summary counts them (a ping window not), and the menu's pause:
    // its item and the tooltip say until when, a second use ends it.
    void tooltipAndPauseItem_followTheBoardAndTheClock()
    {
        ScriptedWorld world;
        AppClock::setTerminating(false); // a main window closed before leaves it set
        PinnedClock clock;
        auto form = makeMainForm();
        form->Settings->set(&TAppSettings::PauseForRemoveFrame, false);
        TTrayStatus *tray = form->Tray;
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        QVERIFY(!tray->available());
        QVERIFY(!tray->trayIcon());
        form->AddHostFrame(QStringLiteral("10.0.0.1"), true);
        form->AddHostFrame(QStringLiteral("10.0.0.2"), true);
        form->aAddPingForm->trigger();
        world.echoes.replyAndProcess(5);
        world.echoes.replyAndProcess(-1);
        tray->refresh();
        QCOMPARE(tray->toolTip(), QStringLiteral("1 of 2 hosts down"));
        QCOMPARE(tray->shownState(), State::Down);
        QCOMPARE(tray->PauseAction->text(), QStringLiteral("&Pause notifications for an hour"));
        tray->PauseAction->trigger();
        QCOMPARE(tray->PauseAction->text(), QStringLiteral("&Resume notifications (paused until 13:00)"));
        QCOMPARE(tray->toolTip(), QStringLiteral("1 of 2 hosts down\nNotifications paused until 13:00"));
        tray->PauseAction->trigger();
        QCOMPARE(tray->PauseAction->text(), QStringLiteral("&Pause notifications for an hour"));
        tray->PauseAction->trigger();
        clock.advance(TTrayStatus::kPauseMs);
        tray->refresh();
        QCOMPARE(tray->PauseAction->text(), QStringLiteral("&Pause notifications for an hour"));
        QCOMPARE(tray->toolTip(), QStringLiteral("1 of 2 hosts down"));
        form->close();
    }

    // Closed from the desktop (as the window manager does) or by File > Exit, with the
    // switch on or off, with a tray or without. A window hidden in the tray comes back from
    // the menu, and its close sequence runs when the menu quits or a signal ends the program.
    void closeToTray_data()
    {
        QTest::addColumn<bool>("switchOn");
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("fromDesktop");
        QTest::addColumn<QString>("then"); // for a hidden window: show, quit or signal
        QTest::addColumn<bool>("hides");
        QTest::newRow("on, tray, desktop: hidden, then shown") << true << true << true << "show" << true;
        QTest::newRow("on, tray, desktop: hidden, then quit") << true << true << true << "quit" << true;
        QTest::newRow("on, tray, desktop: hidden, then a signal") << true << true << true << "signal" << true;
        QTest::newRow("off, tray, desktop: quits") << false << true << true << "" << false;
        QTest::newRow("on, no tray, desktop: quits") << true << false << true << "" << false;
        QTest::newRow("on, tray, File > Exit: quits") << true << true << false << "" << false;
    }
    void closeToTray()
    {
        QFETCH(bool, switchOn);
        QFETCH(bool, tray);
        QFETCH(bool, fromDesktop);
        QFETCH(QString, then);
        QFETCH(bool, hides);
        ScriptedWorld world;
        AppClock::setTerminating(false);
        auto form = makeMainForm();
        form->Settings->set(&TAppSettings::PauseForRemoveFrame, false);
        form->Settings->set(&TAppSettings::CloseToTray, switchOn);
        form->Tray->setAvailable(tray);
        form->AddHostFrame(QStringLiteral("10.0.0.1"), true);
        if (fromDesktop) {
            // As the window manager's close comes.
            QCloseEvent e;
            QSpontaneKeyEvent::setSpontaneous(&e);
            qApp->notify(form.get(), &e);
            QCOMPARE(e.isAccepted(), !hides);
        } else {
            QCOMPARE(form->close(), !hides);
        }
        QCOMPARE(form->isVisible(), !hides && fromDesktop);
        // The close sequence ran: the program is ending.
        QCOMPARE(AppClock::terminating(), !hides);
        QCOMPARE(form->Tray->holdsWindow(), hides);
        QCOMPARE(QApplication::quitOnLastWindowClosed(), !hides);
        if (!hides)
            return;
        QVERIFY(form->Board->ColumnFrames1.at(0)->Running());
        if (then == QStringLiteral("show")) {
            form->Tray->ShowAction->trigger();
            QVERIFY(form->isVisible());
            QVERIFY(!form->Tray->holdsWindow());
            QVERIFY(QApplication::quitOnLastWindowClosed());
            QVERIFY(!AppClock::terminating());
            form->close();
        } else if (then == QStringLiteral("quit")) {
            form->Tray->QuitAction->trigger();
            QVERIFY(QApplication::quitOnLastWindowClosed());
        } else {
            form->CloseUnattended();
        }
        QVERIFY(AppClock::terminating());
    }
};

QTEST_MAIN(TestTrayStatus)
#include "tst_traystatus.moc"
