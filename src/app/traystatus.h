#pragma once

#include "hostsummary.h"

#include <QIcon>
#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class TMainForm;

// The program in the desktop's system tray, where there is one: an icon in the colour of the
// worst state among the board's hosts (ping windows not counted, as in the summary), a
// tooltip that counts them ("5 of 150 hosts down, 2 slow"), and a menu that shows the window,
// pauses the desktop notifications for an hour, and quits. With the switch on, closing the
// window from the desktop leaves the program running here. Without a tray nothing is shown
// and closing the window quits as ever.
class TTrayStatus : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPauseMs = 3600 * 1000;
    // Thousands of hosts answer every second: the icon and tooltip follow at most this often.
    static constexpr int kRecountMs = 1000;

    explicit TTrayStatus(TMainForm *form);
    ~TTrayStatus() override;

    // "5 of 150 hosts down, 2 slow": the problems in the summary's order, the first of them
    // out of all hosts; "150 hosts, no problems"; "No hosts".
    static QString summaryText(const HostSummary &summary);
    // The worst state among the hosts, in the summary's order; stopped without hosts.
    static HostState::State worst(const HostSummary &summary);
    // A disc in the state's colour with its pattern, outlined so that it stands out on a light
    // panel and on a dark one.
    static QIcon icon(HostState::State state, bool dark);

    // Whether the desktop has a tray: the icon is shown there. Set again when a tray comes or
    // goes.
    bool available() const { return m_available; }
    void setAvailable(bool available);
    // Closing the window from the desktop hides it here instead of quitting.
    bool keepsRunningOnClose() const;
    // The window was hidden here and not shown since.
    bool holdsWindow() const { return m_holdsWindow; }

    void hideWindow();
    void showWindow();
    // Closes the window as File > Exit does, and quits once it closed; a close the user
    // declines shows the window again.
    void quit();
    // No desktop notification for kPauseMs from now; a second use ends the pause.
    void togglePause();

    // Counts the hosts again and redraws the icon, the tooltip and the menu now.
    void refresh();
    HostState::State shownState() const { return m_shown; }
    QString toolTip() const { return m_toolTip; }

    QMenu *const Menu;
    QAction *ShowAction, *PauseAction, *QuitAction;
    // Null without a tray.
    QSystemTrayIcon *trayIcon() const { return m_icon; }

private:
    TMainForm *m_form;
    QSystemTrayIcon *m_icon = nullptr;
    QTimer *m_timer;
    QTimer *m_pauseEnd;
    bool m_available = false;
    bool m_holdsWindow = false;
    HostState::State m_shown = HostState::State::Stopped;
    QString m_toolTip;
};
