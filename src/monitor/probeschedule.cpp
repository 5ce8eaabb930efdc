#include "probeschedule.h"

#include <QDeadlineTimer>
#include <QTimer>

#include <algorithm>

namespace {
// The clock the probes' 20 ms re-arm step is read from: arms a probe places on a step come
// due at the same millisecond here and share a wake-up.
std::int64_t nowMs()
{
    return QDeadlineTimer::current(Qt::PreciseTimer).deadline();
}

// Stale entries (disarmed, re-armed, left) beyond this many more than the live ones make
// the queue drop them all at once, so that stopping and starting probes cannot grow it.
constexpr std::size_t kStaleSlack = 64;
} // namespace

ProbeSchedule::ProbeSchedule(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setObjectName(QStringLiteral("ScheduleTimer"));
    m_timer->setSingleShot(true);
    // Precise for the reason each probe's own timer is: a coarse one moves the wake-ups.
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &ProbeSchedule::wake);
}

ProbeSchedule::~ProbeSchedule() = default;

ProbeSchedule::Handle ProbeSchedule::enrol(std::function<void()> due)
{
    Handle h;
    if (!m_free.empty()) {
        h = m_free.back();
        m_free.pop_back();
    } else {
        h = Handle(m_slots.size());
        m_slots.emplace_back();
    }
    m_slots[std::size_t(h)].due = std::move(due);
    ++m_enrolled;
    return h;
}

void ProbeSchedule::leave(Handle handle)
{
    Q_ASSERT(handle >= 0 && std::size_t(handle) < m_slots.size() && m_slots[std::size_t(handle)].due);
    disarm(handle);
    m_slots[std::size_t(handle)].due = nullptr;
    m_free.push_back(handle);
    --m_enrolled;
}

void ProbeSchedule::arm(Handle handle, int delayMs)
{
    Q_ASSERT(handle >= 0 && std::size_t(handle) < m_slots.size() && m_slots[std::size_t(handle)].due);
    Slot &s = m_slots[std::size_t(handle)];
    if (s.armedSeq == 0)
        ++m_armed;
    const std::int64_t now = nowMs();
    s.armedSeq = m_nextSeq++;
    s.dueMs = now + std::max(0, delayMs);
    m_queue.push_back({ s.dueMs, s.armedSeq, handle });
    std::push_heap(m_queue.begin(), m_queue.end(), later);
    compactIfStale();
    setWake(now);
}

void ProbeSchedule::disarm(Handle handle)
{
    Slot &s = m_slots[std::size_t(handle)];
    if (s.armedSeq == 0)
        return;
    // Its entry stays queued, stale, until it comes up or the queue is compacted.
    s.armedSeq = 0;
    --m_armed;
    compactIfStale();
}

bool ProbeSchedule::isArmed(Handle handle) const
{
    return m_slots[std::size_t(handle)].armedSeq != 0;
}

int ProbeSchedule::remainingTime(Handle handle) const
{
    const Slot &s = m_slots[std::size_t(handle)];
    if (s.armedSeq == 0)
        return -1;
    return int(std::max<std::int64_t>(0, s.dueMs - nowMs()));
}

void ProbeSchedule::dropStaleTop()
{
    while (!m_queue.empty() && !live(m_queue.front())) {
        std::pop_heap(m_queue.begin(), m_queue.end(), later);
        m_queue.pop_back();
    }
}

void ProbeSchedule::compactIfStale()
{
    if (m_queue.size() <= 2 * std::size_t(m_armed) + kStaleSlack)
        return;
    m_queue.erase(
        std::remove_if(m_queue.begin(), m_queue.end(), [this](const Entry &e) { return !live(e); }), m_queue.end());
    std::make_heap(m_queue.begin(), m_queue.end(), later);
}

void ProbeSchedule::setWake(std::int64_t now)
{
    // A wake-up under way sets the timer once it has run every probe due.
    if (m_waking)
        return;
    dropStaleTop();
    if (m_queue.empty()) {
        m_timer->stop();
        return;
    }
    const std::int64_t due = m_queue.front().dueMs;
    // Restarting the timer is what the schedule saves; it is set again only for an earlier due.
    if (m_timer->isActive() && m_wakeMs <= due)
        return;
    m_wakeMs = due;
    m_timer->start(int(std::max<std::int64_t>(0, due - now)));
}

void ProbeSchedule::wake()
{
    const std::int64_t now = nowMs();
    // Probes armed by the runs of this wake-up wait for the next one, even when already due:
    // a probe that re-arms at once from its own run cannot hold the loop.
    const std::uint64_t armedBefore = m_nextSeq;
    m_waking = true;
    // However a run ends (one may throw), the timer is set for what is left.
    struct SetWakeAfter
    {
        ProbeSchedule *schedule;
        ~SetWakeAfter()
        {
            schedule->m_waking = false;
            schedule->setWake(nowMs());
        }
    } setWakeAfter { this };

    while (!m_queue.empty()) {
        const Entry top = m_queue.front();
        if (!live(top)) {
            std::pop_heap(m_queue.begin(), m_queue.end(), later);
            m_queue.pop_back();
            continue;
        }
        // An entry armed during this wake-up is due no earlier than now, and those due at
        // the same millisecond before it were armed earlier: nothing after it runs now.
        if (top.dueMs > now || top.seq >= armedBefore)
            break;
        std::pop_heap(m_queue.begin(), m_queue.end(), later);
        m_queue.pop_back();
        Slot &s = m_slots[std::size_t(top.handle)];
        s.armedSeq = 0;
        --m_armed;
        // A copy: the run may enrol others (the slots move) or leave (its function goes).
        const std::function<void()> due = s.due;
        due();
    }
}
