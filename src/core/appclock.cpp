#include "appclock.h"

#include <cstdlib>
#include <string>

namespace AppClock {
namespace {
std::function<QDateTime()> &overrideFn()
{
    static std::function<QDateTime()> fn;
    return fn;
}
bool g_terminating = false;
} // namespace

QDateTime now()
{
    if (overrideFn())
        return overrideFn()();
    // Local time as a fixed offset from UTC. A local-time QDateTime asks the C library for its
    // offset at every conversion, and glibc checks /etc/localtime with a system call each
    // time: at a thousand results a second that was a tenth of the program's work. Offsets
    // change only on whole minutes, so the offset is looked up once a minute, and at once
    // when TZ names another zone; a new system zone is followed within the minute.
    thread_local qint64 minute = -1;
    thread_local int offset = 0;
    thread_local std::string zone;
    const QDateTime utc = QDateTime::currentDateTimeUtc();
    const qint64 m = utc.toMSecsSinceEpoch() / 60000;
    const char *tz = std::getenv("TZ");
    if (m != minute || zone != (tz ? tz : "")) {
        zone = tz ? tz : "";
        offset = utc.toLocalTime().offsetFromUtc();
        minute = m;
    }
    return utc.toOffsetFromUtc(offset);
}

void setOverride(std::function<QDateTime()> fn)
{
    overrideFn() = std::move(fn);
}

bool terminating()
{
    return g_terminating;
}

void setTerminating(bool terminating)
{
    g_terminating = terminating;
}
} // namespace AppClock
