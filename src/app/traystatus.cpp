#include "traystatus.h"

#include "appclock.h"
#include "frameboard.h"
#include "hostcollection.h"
#include "hostsummarybar.h"
#include "mainform.h"
#include "resultwatch.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QSystemTrayIcon>
#include <QTimer>

TTrayStatus::TTrayStatus(TMainForm *form)
    : QObject(form)
    , Menu(new QMenu(form))
    , m_form(form)
    , m_timer(new QTimer(this))
    , m_pauseEnd(new QTimer(this))
{
    setObjectName(QStringLiteral("TrayStatus"));
    Menu->setObjectName(QStringLiteral("TrayMenu"));
    ShowAction = Menu->addAction(QStringLiteral("&Show Skylark"), this, &TTrayStatus::showWindow);
    ShowAction->setObjectName(QStringLiteral("TrayShowAction"));
    PauseAction = Menu->addAction(QString(), this, &TTrayStatus::togglePause);
    PauseAction->setObjectName(QStringLiteral("TrayPauseAction"));
    Menu->addSeparator();
    QuitAction = Menu->addAction(QStringLiteral("&Quit"), this, &TTrayStatus::quit);
    QuitAction->setObjectName(QStringLiteral("TrayQuitAction"));
    connect(Menu, &QMenu::aboutToShow, this, &TTrayStatus::refresh);

    m_timer->setSingleShot(true);
    m_timer->setInterval(kRecountMs);
    connect(m_timer, &QTimer::timeout, this, &TTrayStatus::refresh);
    const auto later = [this] {
        if (m_icon && !m_timer->isActive())
            m_timer->start();
    };
    HostCollection *hosts = form->Board->Hosts();
    connect(hosts, &HostCollection::hostChanged, this, later);
    connect(hosts, &HostCollection::rowsInserted, this, later);
    connect(hosts, &HostCollection::rowsRemoved, this, later);
    connect(hosts, &HostCollection::layoutChanged, this, later);
    // The menu and the tooltip say when the pause is over.
    m_pauseEnd->setSingleShot(true);
    connect(m_pauseEnd, &QTimer::timeout, this, &TTrayStatus::refresh);

    setAvailable(QSystemTrayIcon::isSystemTrayAvailable());
}

TTrayStatus::~TTrayStatus() = default;

QString TTrayStatus::summaryText(const HostSummary &summary)
{
    if (summary.hosts == 0)
        return QStringLiteral("No hosts");
    const QString hosts = summary.hosts == 1 ? QStringLiteral("1 host") : QStringLiteral("%1 hosts").arg(summary.hosts);
    const QList<HostState::State> problems = summary.shownStates();
    if (problems.isEmpty())
        return hosts + QStringLiteral(", no problems");
    QString text;
    for (HostState::State s : problems) {
        if (text.isEmpty())
            text = QStringLiteral("%1 of %2 %3").arg(summary.count(s)).arg(hosts, StateOrder::shortWords(s));
        else
            text += QStringLiteral(", %1 %2").arg(summary.count(s)).arg(StateOrder::shortWords(s));
    }
    return text;
}

HostState::State TTrayStatus::worst(const HostSummary &summary)
{
    for (HostState::State s : StateOrder::all())
        if (summary.count(s) > 0)
            return s;
    return HostState::State::Stopped;
}

QIcon TTrayStatus::icon(HostState::State state, bool dark)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor line = QColor::fromRgb(HostState::outline(dark));
    p.setPen(QPen(line, 2));
    p.setBrush(QColor::fromRgb(HostState::colour(state, dark)));
    p.drawEllipse(QRectF(2, 2, 28, 28));
    // The pattern stays in the middle column, so that the colour shows on both sides.
    p.setPen(Qt::NoPen);
    p.setBrush(line);
    switch (HostState::pattern(state)) {
    case HostState::Pattern::Bars:
        p.drawRect(QRectF(12, 8, 2.5, 16));
        p.drawRect(QRectF(17.5, 8, 2.5, 16));
        break;
    case HostState::Pattern::Dots:
        for (qreal y : { 10.0, 16.0, 22.0 })
            p.drawEllipse(QPointF(16, y), 2, 2);
        break;
    case HostState::Pattern::Plain:
        break;
    }
    p.end();
    return QIcon(pixmap);
}

void TTrayStatus::setAvailable(bool available)
{
    m_available = available;
    if (available && !m_icon) {
        m_icon = new QSystemTrayIcon(this);
        m_icon->setObjectName(QStringLiteral("TrayIcon"));
        m_icon->setContextMenu(Menu);
        connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
            if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick)
                showWindow();
        });
    }
    refresh();
    if (m_icon)
        m_icon->setVisible(available);
}

bool TTrayStatus::keepsRunningOnClose() const
{
    return m_available && m_form->AppSettings.CloseToTray;
}

void TTrayStatus::hideWindow()
{
    m_holdsWindow = true;
    // The window is hidden, not closed: closing another window must not end the program
    // without its close.
    QApplication::setQuitOnLastWindowClosed(false);
    m_form->hide();
}

void TTrayStatus::showWindow()
{
    m_holdsWindow = false;
    QApplication::setQuitOnLastWindowClosed(true);
    m_form->showNormal();
    m_form->raise();
    m_form->activateWindow();
}

void TTrayStatus::quit()
{
    const bool held = m_holdsWindow;
    QApplication::setQuitOnLastWindowClosed(true);
    m_holdsWindow = false;
    if (m_form->close()) {
        QCoreApplication::quit();
        return;
    }
    // The user chose to stay: the window they answered from stays too.
    if (held)
        showWindow();
}

void TTrayStatus::togglePause()
{
    const bool paused = NotificationPause::end().isValid();
    NotificationPause::setEnd(paused ? QDateTime() : AppClock::now().addMSecs(kPauseMs));
    if (paused)
        m_pauseEnd->stop();
    else
        m_pauseEnd->start(kPauseMs);
    refresh();
}

void TTrayStatus::refresh()
{
    m_timer->stop();
    const HostSummary summary = THostSummaryBar::count(m_form->Board);
    const QDateTime pausedUntil = NotificationPause::end();
    const QString until = pausedUntil.toString(QStringLiteral("HH:mm"));
    m_toolTip = summaryText(summary);
    if (pausedUntil.isValid())
        m_toolTip += QStringLiteral("\nNotifications paused until %1").arg(until);
    PauseAction->setText(pausedUntil.isValid() ? QStringLiteral("&Resume notifications (paused until %1)").arg(until)
                                               : QStringLiteral("&Pause notifications for an hour"));
    const HostState::State state = std::exchange(m_shown, worst(summary));
    if (!m_icon)
        return;
    if (state != m_shown || m_icon->icon().isNull()) {
        const bool dark = QApplication::palette().color(QPalette::Window).lightness() < 128;
        m_icon->setIcon(icon(m_shown, dark));
    }
    m_icon->setToolTip(m_toolTip);
}
