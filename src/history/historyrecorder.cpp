#include "historyrecorder.h"

#include "appclock.h"
#include "historywriter.h"
#include "hostprobe.h"
#include "hostspec.h"

#include <memory>

HistoryRecorder::HistoryRecorder(HistoryThread *history, QObject *parent)
    : QObject(parent)
    , m_history(history)
{
}

void HistoryRecorder::attach(HostProbe *probe)
{
    if (m_attached.contains(probe))
        return;
    m_attached.insert(probe);
    connect(probe, &QObject::destroyed, this, [this, probe] { m_attached.remove(probe); });
    // The newest reply of the host the probe pings now, for its events.
    struct Newest
    {
        QString identity;
        qint64 rttUs = -1;
    };
    auto newest = std::make_shared<Newest>();
    connect(probe, &HostProbe::resultProcessed, this, [this, probe, newest](const EchoOutcome &outcome) {
        if (outcome.host != newest->identity)
            *newest = { outcome.host, -1 };
        if (outcome.kind == EchoOutcome::Reply)
            newest->rttUs = outcome.rttMicros();
        m_history->record(entryFor(outcome, probe->hostSpec().label));
    });
    connect(probe, &HostProbe::stateAnnounced, this, [this, probe, newest](const HostState::Announcement &a) {
        const HostSpec &parsed = probe->hostSpec();
        const qint64 rtt = newest->identity == parsed.identity ? newest->rttUs : -1;
        m_history->record(eventFor(parsed.identity, parsed.label, probe->address(), a, rtt, probe->lossRatio()));
    });
    connect(probe, &HostProbe::lookupFailed, this, [this](quint16 errCode, const QString &hostText) {
        m_history->record(lookupFailure(hostText, errCode, AppClock::now().toMSecsSinceEpoch()));
    });
}

HistoryStore::Entry HistoryRecorder::entryFor(const EchoOutcome &o, const QString &label)
{
    HistoryStore::Entry e { o.host, label, o.target, {} };
    History::Result &r = e.result;
    r.timeMs = o.when.toMSecsSinceEpoch();
    r.status = o.status;
    switch (o.kind) {
    case EchoOutcome::Reply:
    case EchoOutcome::Foreign:
        r.kind = o.kind == EchoOutcome::Reply ? History::Kind::Reply : History::Kind::Foreign;
        r.rttUs = o.rttMicros();
        break;
    case EchoOutcome::Timeout:
        r.kind = History::kindOfMiss(o.status);
        r.rttUs = 0;
        break;
    }
    return e;
}

HistoryStore::Entry HistoryRecorder::eventFor(const QString &identity, const QString &label, const QString &address,
    const HostState::Announcement &a, qint64 rttUs, double loss)
{
    HistoryStore::Entry e { identity, label, address, {} };
    e.result.timeMs = a.at.toMSecsSinceEpoch();
    e.event = History::Event { e.result.timeMs, HostState::code(a.from), HostState::code(a.to), rttUs, loss };
    return e;
}

HistoryStore::Entry HistoryRecorder::lookupFailure(const QString &hostText, int errCode, qint64 timeMs)
{
    const HostSpec parsed = HostSpec::parse(hostText);
    return { parsed.identity, parsed.label, parsed.address, { timeMs, History::Kind::LookupFailed, errCode, 0 } };
}
