#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <vector>

class QTimer;

// One timer for many probes. A probe that owns its own timer stops and restarts it every
// cycle, and Qt keeps a thread's timers in one sorted list that it walks to insert each of
// them: with thousands of probes that walk becomes the agent's largest cost. The schedule
// keeps the probes' next cycles in a queue ordered by due time and sets its one timer for
// the earliest; when it fires, every probe then due runs, those due at the same millisecond
// in the order they were armed.
//
// A probe enrols once and gets a handle; arming, disarming and leaving through the handle
// cost no search. Disarming only marks the queued entry stale (the queue drops it when it
// comes up), so a probe may disarm, re-arm or leave at any time, from inside its own run
// too, and a handle that left is never run again.
class ProbeSchedule : public QObject
{
    Q_OBJECT
public:
    using Handle = int;

    explicit ProbeSchedule(QObject *parent = nullptr);
    ~ProbeSchedule() override;

    // Enrols a probe: `due` runs each time its arm comes due. Nothing is armed yet.
    Handle enrol(std::function<void()> due);
    // The probe leaves: its arm, if any, is dropped and the handle may be given out again.
    void leave(Handle handle);

    // Arms the probe's next run delayMs from now (0 and below: at the next pass of the event
    // loop); an arm already set is replaced.
    void arm(Handle handle, int delayMs);
    void disarm(Handle handle);
    bool isArmed(Handle handle) const;
    // Milliseconds until the armed run, 0 when overdue, -1 when not armed.
    int remainingTime(Handle handle) const;

    // Probes enrolled, and of them those armed.
    int enrolled() const { return m_enrolled; }
    int armedCount() const { return m_armed; }
    // Entries in the queue, stale ones included.
    int queued() const { return int(m_queue.size()); }
    QTimer *timer() const { return m_timer; }

private:
    struct Slot
    {
        std::function<void()> due;
        // The sequence number of the slot's live entry in the queue; 0 when none.
        std::uint64_t armedSeq = 0;
        std::int64_t dueMs = 0;
    };
    struct Entry
    {
        std::int64_t dueMs;
        std::uint64_t seq;
        Handle handle;
    };
    // The heap's order: the earliest due on top, then the earliest armed.
    static bool later(const Entry &a, const Entry &b) { return a.dueMs != b.dueMs ? a.dueMs > b.dueMs : a.seq > b.seq; }
    bool live(const Entry &e) const { return m_slots[std::size_t(e.handle)].armedSeq == e.seq; }
    void dropStaleTop();
    void compactIfStale();
    void setWake(std::int64_t nowMs);
    void wake();

    std::vector<Slot> m_slots;
    std::vector<Handle> m_free;
    std::vector<Entry> m_queue;
    std::uint64_t m_nextSeq = 1;
    int m_enrolled = 0;
    int m_armed = 0;
    QTimer *m_timer;
    // When the timer is set to fire, while it is active.
    std::int64_t m_wakeMs = 0;
    bool m_waking = false;
};
