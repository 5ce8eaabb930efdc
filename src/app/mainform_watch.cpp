// Notifications and the result log: every host of the board's collection (its frames and the
// floating windows) is handed to one result watch, to the metrics watch that serves their
// figures, and to the history.
#include "mainform.h"

#include "frameboard.h"
#include "hostcollection.h"
#include "hostprobe.h"
#include "metricswatch.h"
#include "resultwatch.h"
#include "skylarkerror.h"
#include "utlunit.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

void TMainForm::WatchHosts(int first, int last)
{
    const HostCollection *hosts = Board->Hosts();
    for (int row = first; row <= last; ++row) {
        HostProbe *probe = hosts->at(row).probe;
        if (!probe)
            continue;
        if (!ResultWatch) {
            ResultWatch = new TResultWatch(
                *Settings, [this] { return DtaDir; }, this);
        }
        ResultWatch->watch(probe);
        if (!MetricsWatch)
            MetricsWatch = new TMetricsWatch(
                UtlUnit::GetFileVersionStr(QCoreApplication::applicationFilePath()), Board->Hosts(), this);
        // Named as the board names its frame now ("PingFrame_3"), renumbered with it.
        MetricsWatch->watch(probe, [hosts = QPointer<const HostCollection>(hosts), probe = QPointer<HostProbe>(probe)] {
            const int at = hosts && probe ? hosts->rowOf(probe) : -1;
            return at >= 0 ? hosts->at(at).name : QString();
        });
        RecordHost(probe);
    }
}

// The metrics endpoint: serves at StartMetricsAddress when the command line gave one,
// else at AppSettings.MetricsAddress (nowhere when empty); a failure is shown once.
void TMainForm::ApplyMetricsAddress()
{
    if (!MetricsWatch)
        MetricsWatch = new TMetricsWatch(
            UtlUnit::GetFileVersionStr(QCoreApplication::applicationFilePath()), Board->Hosts(), this);
    const QString address = StartMetricsAddress.isEmpty() ? AppSettings.MetricsAddress : StartMetricsAddress;
    const QString why = MetricsWatch->serveAt(address);
    if (!why.isEmpty())
        // After the caller's work: the program goes on without the endpoint.
        QTimer::singleShot(0, this, [why] { ErrorDisplay::show(why); });
}

void TMainForm::FlushResultLog()
{
    if (ResultWatch)
        ResultWatch->flushLog();
}
