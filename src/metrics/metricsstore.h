#pragma once

#include "hoststate.h"
#include "linkstats.h"

#include <QList>
#include <QMutex>
#include <QString>

#include <array>
#include <cstdint>
#include <unordered_map>

// The figures the metrics endpoint serves: one series set per running probe, updated by the
// thread that runs the probes as results arrive and copied by the endpoint's thread for each
// scrape. Every call holds the lock for a few field updates only, so a scrape never holds up
// the probes and a busy probe thread never holds up a scrape for long.
//
// Counters count for as long as a probe keeps its host text: trimming the chart or clearing
// it, stopping and starting again do not touch them; a new host text starts them afresh. The
// series of a stopped probe are left out of the output until it runs again.
class MetricsStore
{
public:
    // Upper edges of the RTT histogram's buckets in microseconds: from 50 us, about five
    // times wider each up to 0.5 s, then 10 s, so that a LAN's replies and a slow link's land
    // apart while a scrape of thousands of hosts stays light.
    static constexpr std::array<std::int64_t, 8> kBucketEdgesUs
        = { 50, 200, 1000, 5000, 20000, 100000, 500000, 10000000 };
    static constexpr int kBuckets = int(kBucketEdgesUs.size());

    // What a host's series are called. Every series carries the host and its label, and a
    // copy number from the second probe of the same host and label on; the frame and the
    // address go on the host's info series only, so the others keep their names when the
    // board renumbers its frames or a lookup finds another address.
    struct Identity
    {
        // From the host text without option words: its first word is the host, the rest the
        // label; `copy` tells apart probes of the same host and label (1 for the first).
        static Identity of(const QString &frame, const QString &hostText, const QString &ip, int copy = 1);

        QString host; // what is pinged: the first word
        QString label; // the other words, empty without them
        int copy = 1;
        QString frame; // the frame's (or window's) component name, or the agent's probe name
        QString ip; // the address echoes go to, empty before the lookup
        friend bool operator==(const Identity &, const Identity &) = default;
        bool sameSeries(const Identity &o) const { return host == o.host && label == o.label && copy == o.copy; }
    };

    struct Series
    {
        Identity id;
        std::uint64_t requests = 0;
        std::uint64_t replies = 0;
        std::uint64_t timeouts = 0;
        std::uint64_t foreign = 0;
        std::array<std::uint64_t, kBuckets> buckets {}; // replies per bucket, not cumulative
        std::uint64_t rttSumUs = 0;
        bool hasResult = false;
        bool up = false;
        double lossRatio = 0;
        HostState::State state = HostState::State::Waiting;
        // Announced changes into each state.
        std::array<std::uint64_t, HostState::kStateCount> changes {};
    };

    // Adds the probe or updates what it is called; counters start afresh when the series
    // (host, label, copy) differs from the one they were counted for.
    void setIdentity(std::uintptr_t probe, const Identity &identity);
    void countRequest(std::uintptr_t probe);
    // One processed result: `up` from the down/up rule, `lossRatio` over the recent window.
    void record(std::uintptr_t probe, EchoOutcome::Kind kind, std::int64_t rttUs, bool up, double lossRatio);
    // The host's state now, and a change into `to` announced.
    void setState(std::uintptr_t probe, HostState::State state);
    void countChange(std::uintptr_t probe, HostState::State to);
    // The host could not be looked up: its series stay, down, with no address.
    void recordLookupFailure(std::uintptr_t probe);
    // Whether the probe's series are in the output; a new probe's are.
    void setActive(std::uintptr_t probe, bool active);
    void remove(std::uintptr_t probe);

    // A copy of every active series in the order the probes were first added, and the
    // generation it belongs to.
    QList<Series> snapshot(std::uint64_t *generation = nullptr) const;
    // Grows with every change: equal generations have the same output.
    std::uint64_t generation() const;
    // Active series.
    int size() const;

private:
    struct Entry
    {
        std::uint64_t order;
        Series series;
        bool active = true;
    };
    mutable QMutex m_mutex;
    std::unordered_map<std::uintptr_t, Entry> m_entries;
    std::uint64_t m_nextOrder = 0;
    std::uint64_t m_generation = 0;
};
