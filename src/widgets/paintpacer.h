#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QWidget;

// Paints a busy window at most once per interval. A board of hundreds of frames changes a
// label or a chart every few milliseconds, and each change alone would cost the window a
// pass over its widgets and a copy to the screen; changes that come within the interval of
// the last paint are held and painted together when it ends. A window that has not painted
// for the interval paints at once, so that a key or a click on a quiet window shows as soon
// as it would without the pacer.
class PaintPacer : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultIntervalMs = 40;
    explicit PaintPacer(QWidget *window, int intervalMs = kDefaultIntervalMs);

    // How many paints of the window were held back, and how many were let through.
    quint64 Held() const { return m_held; }
    quint64 Painted() const { return m_painted; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    int m_intervalMs;
    QElapsedTimer m_sincePaint;
    QTimer m_release;
    quint64 m_held = 0;
    quint64 m_painted = 0;
};
