#pragma once

#include "historystore.h"
#include "hoststate.h"
#include "linkstats.h"

#include <QObject>
#include <QSet>

class HistoryThread;
class HostProbe;

// Hands each result and each announced change of state of the probes it watches to the
// history's writer thread, under the host's identity, with its label and the address it went to.
class HistoryRecorder : public QObject
{
    Q_OBJECT
public:
    explicit HistoryRecorder(HistoryThread *history, QObject *parent = nullptr);

    // Records the probe's results, failed lookups and announced changes until it is destroyed;
    // once, however often it is attached.
    void attach(HostProbe *probe);

    // What is kept of a result and of a failed lookup.
    static HistoryStore::Entry entryFor(const EchoOutcome &outcome, const QString &label);
    static HistoryStore::Entry lookupFailure(const QString &hostText, int errCode, qint64 timeMs);
    // An announced change, with the host's newest reply (-1 without one) and its share of
    // results lost then.
    static HistoryStore::Entry eventFor(const QString &identity, const QString &label, const QString &address,
        const HostState::Announcement &announcement, qint64 rttUs, double loss);

private:
    HistoryThread *m_history;
    QSet<const QObject *> m_attached;
};
