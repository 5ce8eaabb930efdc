#include "paintpacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

PaintPacer::PaintPacer(QWidget *window, int intervalMs)
    : QObject(window)
    , m_window(window)
    , m_intervalMs(std::max(1, intervalMs))
{
    setObjectName(QStringLiteral("PaintPacer"));
    m_release.setSingleShot(true);
    m_release.setTimerType(Qt::PreciseTimer);
    // Qt asks for one paint of a window at a time and asks again only after it: the held
    // request is sent again when the interval is over.
    connect(&m_release, &QTimer::timeout, this,
        [this] { QCoreApplication::postEvent(m_window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority); });
    window->installEventFilter(this);
}

bool PaintPacer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || event->type() != QEvent::UpdateRequest)
        return false;
    const qint64 since = m_sincePaint.isValid() ? m_sincePaint.elapsed() : m_intervalMs;
    if (since >= m_intervalMs) {
        m_release.stop();
        m_sincePaint.start();
        ++m_painted;
        return false;
    }
    ++m_held;
    if (!m_release.isActive())
        m_release.start(int(m_intervalMs - since));
    return true;
}
