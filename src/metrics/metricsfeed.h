#pragma once

#include "metricsstore.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>

class HostProbe;
struct EchoOutcome;

// Turns what probes do into a MetricsStore's series: a sent echo counts a request, a result
// records its kind, RTT, the probe's down/up state and its loss over the last results, a failed
// lookup is counted, a probe that goes takes its series along. The desktop and the headless
// agent feed their stores through it alike.
//
// A probe's series are named by its host and label (its host text without option words). The
// second probe of the same host and label is copy 2, the next copy 3, and so on: numbers go
// in the order of `Order` (the board's) among the probes that have none yet, the lowest free
// first, and a probe keeps its number as long as it watches that host, so moving or
// removing other frames never renames a series.
class MetricsFeed : public QObject
{
public:
    // The name of the probe's frame (its component name, "PingFrame_3"), asked for whenever
    // the series is named, as frames are renumbered when the board changes; it goes on the
    // host's info series.
    using Namer = std::function<QString()>;
    // The probe's place among all probes (smaller first); -1 for none.
    using Order = std::function<int(const HostProbe *)>;

    explicit MetricsFeed(MetricsStore &store, QObject *parent = nullptr);
    // Without an order, copies are numbered in the order the probes are first named.
    void setOrder(Order order) { m_order = std::move(order); }

    // A probe's series come with its first echo (a frame that never runs has none), or at
    // once when `listedAtOnce` (every host the agent watches counts from the start).
    void watch(HostProbe *probe, Namer name, bool listedAtOnce = false);
    // The probe's series leave the store.
    void unwatch(HostProbe *probe);
    // Takes the series of stopped probes out of the output (they come back with the next
    // echo) and follows the names of the others. The desktop, whose frames stop and are
    // renamed, calls it now and then; the agent, whose probes run until they go, does not.
    void sweep();

private:
    struct Watched
    {
        QPointer<HostProbe> probe;
        Namer name;
        // What the series was last named for; empty before the first echo.
        QString host; // the host's identity
        QString target;
        int results = 0; // since the series was named for that host
        // The host and label the copy number is held for; none while copy is 0.
        QString key;
        int copy = 0;
    };
    void onEchoSent(HostProbe *probe);
    void onResult(HostProbe *probe, const EchoOutcome &o);
    void onLookupFailed(HostProbe *probe);
    void name(HostProbe *probe, Watched &w, const QString &host, const QString &target);
    // Gives the probe a copy number for `key`, and the same to the probes of that host text
    // not yet named that come before it in the order.
    void number(HostProbe *probe, Watched &w, const QString &key, const QString &host);
    void release(Watched &w);

    MetricsStore &m_store;
    QHash<HostProbe *, Watched> m_watched;
    // The copy numbers held for each host and label.
    QHash<QString, QList<int>> m_copies;
    Order m_order;
};
