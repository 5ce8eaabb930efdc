#include "metricsformat.h"

#include <QLocale>

#include <charconv>
#include <cstring>
#include <sys/mman.h>

namespace MetricsFormat {

namespace {

QByteArray number(double v)
{
    return QByteArray::number(v, 'f', QLocale::FloatingPointShortest);
}

// Lines a host has at most (info, 4 counters, the histogram, up, loss, 7 states and 7 changes)
// and the most any of them holds besides the host's labels: name, bucket or state, value.
constexpr int kLinesPerHost = 1 + 4 + MetricsStore::kBuckets + 3 + 2 + 7 + 7;
constexpr int kLongestLine = 40 + 24 + 32 + 4;

// A large output is written once from start to end: in pages of 2 MiB where the system gives
// them on request, a few faults instead of one for every 4 KiB.
void adviseLargePages(char *from, std::size_t size)
{
#if defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kLarge = 2 << 20;
    const std::uintptr_t start = (std::uintptr_t(from) + kLarge - 1) & ~(kLarge - 1);
    const std::uintptr_t end = (std::uintptr_t(from) + size) & ~(kLarge - 1);
    if (end > start)
        ::madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
#else
    Q_UNUSED(from);
    Q_UNUSED(size);
#endif
}

// One metric family. `name` is the sample name of the classic format; OpenMetrics names a
// counter's family without its "_total" and an info family without its "_info".
struct Family
{
    const char *name;
    const char *type;
    const char *help;
};

void header(QByteArray &out, const Family &f, Format format)
{
    QByteArray name = f.name;
    QByteArray type = f.type;
    if (format == Format::OpenMetrics) {
        if (type == "counter")
            name.chop(int(qstrlen("_total")));
        if (type == "info")
            name.chop(int(qstrlen("_info")));
    } else if (type == "info") {
        type = "gauge";
    }
    out += "# HELP " + name + ' ' + f.help + '\n';
    out += "# TYPE " + name + ' ' + type + '\n';
}

// What names the host's series: its host, its label and its copy number. A label left empty
// and the first copy are left out of the text, which Prometheus reads as the same series as
// an empty label value: every series has `label` and `copy` to join on, and a scrape of
// thousands of hosts is a third lighter without them.
QByteArray seriesLabels(const MetricsStore::Identity &id)
{
    QByteArray out = "host=\"" + escapeLabel(id.host) + '"';
    if (!id.label.isEmpty())
        out += ",label=\"" + escapeLabel(id.label) + '"';
    if (id.copy > 1)
        out += ",copy=\"" + QByteArray::number(id.copy) + '"';
    return out;
}

} // namespace

Format negotiate(const QByteArray &accept)
{
    return accept.contains("application/openmetrics-text") ? Format::OpenMetrics : Format::Prometheus;
}

QByteArray contentType(Format format)
{
    return format == Format::OpenMetrics ? "application/openmetrics-text; version=1.0.0; charset=utf-8"
                                         : "text/plain; version=0.0.4; charset=utf-8";
}

QByteArray escapeLabel(const QString &value)
{
    QByteArray out;
    const QByteArray utf8 = value.toUtf8();
    out.reserve(utf8.size());
    for (char c : utf8) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
        }
    }
    return out;
}

QByteArray render(const QList<MetricsStore::Series> &series, const QString &version, Format format)
{
    static constexpr Family buildInfo { "skylark_build_info", "info", "The running Skylark's version." };
    static constexpr Family probes { "skylark_probes", "gauge", "Hosts being watched." };
    static constexpr Family hostInfo { "skylark_host_info", "info",
        "1 for each watched host, with the frame that watches it and the address its echoes go to." };
    static constexpr Family counters[] = {
        { "skylark_echo_requests_total", "counter", "ICMP echo requests sent." },
        { "skylark_echo_replies_total", "counter", "Echo replies from the watched address." },
        { "skylark_echo_timeouts_total", "counter", "Echo requests without an answer in time." },
        { "skylark_echo_foreign_total", "counter",
            "Echo requests answered from another address, such as a router's unreachable message." },
    };
    static constexpr Family rtt { "skylark_rtt_seconds", "histogram", "Round-trip time of echo replies." };
    static constexpr Family up { "skylark_host_up", "gauge",
        "1 while the host answers, 0 after three results in a row without a reply." };
    static constexpr Family loss { "skylark_loss_ratio", "gauge",
        "Share of the recent results without a reply from the host." };
    static constexpr Family state { "skylark_host_state", "gauge",
        "The host's state: 1 for the state it is in, 0 for the others." };
    static constexpr Family changes { "skylark_host_state_changes_total", "counter",
        "Announced changes of the host's state, by the state changed to; a state never changed to has no series." };
    using HostState::State;
    static constexpr State exported[]
        = { State::Up, State::Degraded, State::Slow, State::Lossy, State::Down, State::LookupFailed, State::Waiting };
    static const auto stateLabels = [] {
        std::array<QByteArray, std::size(exported)> out;
        for (std::size_t k = 0; k < out.size(); ++k)
            out[k] = ",state=\"" + HostState::code(exported[k]).toLatin1() + '"';
        return out;
    }();
    static const auto bucketLabels = [] {
        std::array<QByteArray, MetricsStore::kBuckets> out;
        for (std::size_t b = 0; b < out.size(); ++b)
            out[b] = ",le=\"" + number(double(MetricsStore::kBucketEdgesUs[b]) / 1e6) + '"';
        return out;
    }();

    // A scrape of thousands of hosts is some thirty lines a host: each is written straight into
    // a buffer sized for the longest it could be, with no temporaries per line.
    QList<QByteArray> labelSets, infoSets;
    labelSets.reserve(series.size());
    infoSets.reserve(series.size());
    qsizetype bound = 4096;
    for (const MetricsStore::Series &s : series) {
        labelSets.append(seriesLabels(s.id));
        QByteArray info = labelSets.last();
        if (!s.id.frame.isEmpty())
            info += ",frame=\"" + escapeLabel(s.id.frame) + '"';
        if (!s.id.ip.isEmpty())
            info += ",ip=\"" + escapeLabel(s.id.ip) + '"';
        infoSets.append(info);
        bound += kLinesPerHost * (labelSets.last().size() + kLongestLine) + info.size();
    }
    QByteArray out;
    header(out, buildInfo, format);
    out += "skylark_build_info{version=\"" + escapeLabel(version) + "\"} 1\n";
    header(out, probes, format);
    out += "skylark_probes " + QByteArray::number(series.size()) + '\n';
    bound += out.size();

    qsizetype at = out.size();
    out.resize(bound);
    char *p = out.data() + at;
    adviseLargePages(p, std::size_t(bound - at));
    const auto put = [&p](const char *text, std::size_t n) {
        std::memcpy(p, text, n);
        p += n;
    };
    const auto putText = [&put](const QByteArray &text) { put(text.constData(), std::size_t(text.size())); };
    const auto putNumber = [&p](std::uint64_t v) { p = std::to_chars(p, p + 20, v).ptr; };
    const auto start = [&](const char *name, std::size_t n, const QByteArray &labelSet) {
        put(name, n);
        *p++ = '{';
        putText(labelSet);
    };
    const auto family = [&](const Family &f) {
        QByteArray h;
        header(h, f, format);
        putText(h);
    };
#define SKYLARK_NAME(text) text, sizeof(text) - 1

    family(hostInfo);
    for (const QByteArray &info : std::as_const(infoSets)) {
        start(SKYLARK_NAME("skylark_host_info"), info);
        put(SKYLARK_NAME("} 1\n"));
    }

    for (int c = 0; c < 4; ++c) {
        family(counters[c]);
        const std::size_t n = std::strlen(counters[c].name);
        for (int i = 0; i < series.size(); ++i) {
            const MetricsStore::Series &s = series[i];
            start(counters[c].name, n, labelSets[i]);
            put(SKYLARK_NAME("} "));
            putNumber(c == 0 ? s.requests : c == 1 ? s.replies : c == 2 ? s.timeouts : s.foreign);
            *p++ = '\n';
        }
    }

    family(rtt);
    for (int i = 0; i < series.size(); ++i) {
        const MetricsStore::Series &s = series[i];
        std::uint64_t cumulative = 0;
        for (int b = 0; b < MetricsStore::kBuckets; ++b) {
            cumulative += s.buckets[std::size_t(b)];
            start(SKYLARK_NAME("skylark_rtt_seconds_bucket"), labelSets[i]);
            putText(bucketLabels[std::size_t(b)]);
            put(SKYLARK_NAME("} "));
            putNumber(cumulative);
            *p++ = '\n';
        }
        start(SKYLARK_NAME("skylark_rtt_seconds_bucket"), labelSets[i]);
        put(SKYLARK_NAME(",le=\"+Inf\"} "));
        putNumber(s.replies);
        start(SKYLARK_NAME("\nskylark_rtt_seconds_sum"), labelSets[i]);
        put(SKYLARK_NAME("} "));
        putText(number(double(s.rttSumUs) / 1e6));
        start(SKYLARK_NAME("\nskylark_rtt_seconds_count"), labelSets[i]);
        put(SKYLARK_NAME("} "));
        putNumber(s.replies);
        *p++ = '\n';
    }

    // Up and loss say nothing before the first result.
    family(up);
    for (int i = 0; i < series.size(); ++i)
        if (series[i].hasResult) {
            start(SKYLARK_NAME("skylark_host_up"), labelSets[i]);
            put(series[i].up ? "} 1\n" : "} 0\n", 4);
        }
    family(loss);
    for (int i = 0; i < series.size(); ++i)
        if (series[i].hasResult) {
            start(SKYLARK_NAME("skylark_loss_ratio"), labelSets[i]);
            put(SKYLARK_NAME("} "));
            putText(number(series[i].lossRatio));
            *p++ = '\n';
        }

    // A state set: one series for each state a watched host can be in.
    family(state);
    for (int i = 0; i < series.size(); ++i)
        for (std::size_t k = 0; k < std::size(exported); ++k) {
            start(SKYLARK_NAME("skylark_host_state"), labelSets[i]);
            putText(stateLabels[k]);
            put(series[i].state == exported[k] ? "} 1\n" : "} 0\n", 4);
        }
    // Changes come rarely and to a few states: only those that happened are written.
    family(changes);
    for (int i = 0; i < series.size(); ++i)
        for (std::size_t k = 0; k < std::size(exported); ++k)
            if (const std::uint64_t n = series[i].changes[std::size_t(exported[k])]) {
                start(SKYLARK_NAME("skylark_host_state_changes_total"), labelSets[i]);
                putText(stateLabels[k]);
                put(SKYLARK_NAME("} "));
                putNumber(n);
                *p++ = '\n';
            }
#undef SKYLARK_NAME
    Q_ASSERT(p <= out.constData() + bound);
    out.resize(p - out.constData());

    if (format == Format::OpenMetrics)
        out += "# EOF\n";
    return out;
}

} // namespace MetricsFormat
