// What a Prometheus scrape of many hosts costs: the bytes per host and the time to format the
// whole answer, with every host's counters as after a day of one echo a second (so the figures
// have their long-run width) and some hosts that changed state; and the time a scrape through
// the endpoint takes (its counters those of 200 results), read in this process and by curl.
// Needs no network beyond loopback.
//   scrape_bench [--hosts N,N...] [--label TEXT]
#include "benchkit.h"
#include "metricsformat.h"
#include "metricsserver.h"
#include "metricsstore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>

#include <cstdio>

using namespace bench;

namespace {

void fill(MetricsStore &store, int n, const QString &label)
{
    for (int i = 0; i < n; ++i) {
        const auto key = std::uintptr_t(i + 1);
        const QString host = QStringLiteral("10.77.%1.%2").arg(16 + (i + 1) / 256).arg((i + 1) % 256);
        // Every 100th host watched twice.
        const int copy = i % 100 == 99 ? 2 : 1;
        store.setIdentity(key, { host, label, copy, QStringLiteral("Probe_%1").arg(i), host });
        for (int r = 0; r < 200; ++r)
            store.countRequest(key);
        // A spread of round-trip times from 40 us to 300 ms.
        for (int r = 0; r < 200; ++r)
            store.record(key, EchoOutcome::Reply, 40 + (std::int64_t(r) * r * r) % 300000, true, 0.0);
        store.record(key, EchoOutcome::Timeout, 0, i % 10 != 3, i % 10 == 3 ? 0.2 : 0.0);
        if (i % 10 == 3) {
            store.setState(key, HostState::State::Lossy);
            store.countChange(key, HostState::State::Lossy);
        }
    }
}

QList<MetricsStore::Series> aged(QList<MetricsStore::Series> all)
{
    // As after a day of one echo a second: 86400 requests, the histogram and sum in scale.
    for (MetricsStore::Series &s : all) {
        const std::uint64_t f = 86400 / std::max<std::uint64_t>(1, s.requests);
        s.requests *= f;
        s.replies *= f;
        s.timeouts *= f;
        for (auto &b : s.buckets)
            b *= f;
        s.rttSumUs *= f;
    }
    return all;
}

// One scrape as a Prometheus server makes it: ms until the whole answer is in, and its size.
std::pair<double, qint64> scrape(quint16 port)
{
    QElapsedTimer t;
    t.start();
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(2000))
        return { -1, 0 };
    s.write("GET /metrics HTTP/1.1\r\nHost: bench\r\n\r\n");
    // Read into one buffer, as a scraper's parser takes the text piece by piece.
    static char buffer[256 * 1024];
    qint64 size = 0;
    const auto drain = [&s, &size] {
        for (qint64 n; (n = s.read(buffer, sizeof buffer)) > 0;)
            size += n;
    };
    while (s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(5000))
        drain();
    drain();
    return { t.nsecsElapsed() / 1e6, size };
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const Args args(app.arguments().mid(1));
    QList<int> hostCounts;
    for (const QString &v : args.value(QStringLiteral("--hosts"), QStringLiteral("1000,5000")).split(QLatin1Char(',')))
        hostCounts.append(v.toInt());
    const QString label = args.value(QStringLiteral("--label"), QString());

    std::printf("== Metrics scrape: counters as after a day, every 10th host lossy, every 100th watched twice%s\n",
        label.isEmpty() ? "" : qPrintable(QStringLiteral(", label \"%1\"").arg(label)));
    std::printf("%-6s %12s %12s %12s %12s %12s %12s\n", "hosts", "bytes/host", "format ms", "served ms", "curl ms",
        "served KB", "lines/host");
    for (int n : hostCounts) {
        MetricsStore store;
        fill(store, n, label);
        const QList<MetricsStore::Series> series = aged(store.snapshot());
        QList<double> format;
        QByteArray text;
        for (int r = 0; r < 11; ++r) {
            QElapsedTimer t;
            t.start();
            text = MetricsFormat::render(series, QStringLiteral("bench"), MetricsFormat::Format::Prometheus);
            format.append(t.nsecsElapsed() / 1e6);
        }
        // Through the endpoint; a fresh output each time (a changed store), as when results
        // keep arriving between scrapes.
        MetricsServer::Limits limits;
        limits.shareMs = 0;
        MetricsServer server(store, QStringLiteral("bench"), limits);
        if (const QString why = server.start(QStringLiteral("127.0.0.1:0")); !why.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(why));
            return 1;
        }
        QList<double> served;
        qint64 size = 0;
        for (int r = 0; r < 11; ++r) {
            store.countRequest(1);
            const auto [ms, bytes] = scrape(server.port());
            served.append(ms);
            size = bytes;
        }
        // The same from another process, as a Prometheus server scrapes (curl, when there is one).
        QList<double> external;
        if (const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl")); !curl.isEmpty())
            for (int r = 0; r < 11; ++r) {
                store.countRequest(1);
                QProcess p;
                p.start(curl,
                    { QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-w"),
                        QStringLiteral("%{time_total}"),
                        QStringLiteral("http://127.0.0.1:%1/metrics").arg(server.port()) });
                if (p.waitForFinished(10000))
                    external.append(p.readAll().toDouble() * 1000);
            }
        server.stop();
        const qsizetype lines = text.count('\n') - text.count("\n#");
        std::printf("%-6d %12.0f %12.2f %12.2f %12.2f %12.0f %12.1f\n", n, double(text.size()) / n, median(format),
            median(served), median(external), size / 1000.0, double(lines) / n);
        std::fflush(stdout);
    }
    return 0;
}
