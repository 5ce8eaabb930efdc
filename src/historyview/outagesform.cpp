#include "outagesform.h"

#include "appclock.h"
#include "historyform.h"
#include "hoststate.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

QString timeText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A state's words from its name as the store keeps it; the name itself when unknown.
QString stateWords(const QString &code)
{
    for (int i = 0; i < HostState::kStateCount; ++i) {
        const auto s = static_cast<HostState::State>(i);
        if (HostState::code(s) == code)
            return HostState::words(s);
    }
    return code;
}

} // namespace

TOutagesModel::TOutagesModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

bool TOutagesModel::load(const QString &dir, qint64 nowMs, QString *error)
{
    beginResetModel();
    m_rows.clear();
    m_truncated = false;
    m_now = nowMs;
    HistoryStore store;
    const bool ok = store.openForReading(dir, error);
    if (ok) {
        const qint64 liveRun = store.writerActive() ? store.latestRun() : 0;
        const qint64 from = std::numeric_limits<qint64>::min() / 2, to = std::numeric_limits<qint64>::max() / 2;
        for (const HistoryStore::Host &h : store.hosts()) {
            const QList<History::Outage> found = store.outages(h.id, from, to, liveRun, kMaxRows);
            for (const History::Outage &o : found)
                m_rows.append({ h.identity, o });
            // Only the newest are kept as it goes, so that many hosts never pile up.
            if (m_rows.size() > 2 * kMaxRows) {
                std::sort(m_rows.begin(), m_rows.end(),
                    [](const Row &a, const Row &b) { return a.outage.startMs > b.outage.startMs; });
                m_rows.resize(kMaxRows);
                m_truncated = true;
            }
        }
        std::stable_sort(m_rows.begin(), m_rows.end(), [](const Row &a, const Row &b) {
            return a.outage.startMs != b.outage.startMs ? a.outage.startMs > b.outage.startMs : a.identity < b.identity;
        });
        if (m_rows.size() > kMaxRows) {
            m_rows.resize(kMaxRows);
            m_truncated = true;
        }
    }
    endResetModel();
    return ok;
}

int TOutagesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TOutagesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TOutagesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const Row &row = m_rows.at(index.row());
    const History::Outage &o = row.outage;
    const bool ongoing = o.state == History::Outage::State::Ongoing;
    switch (index.column()) {
    case HostCol:
        return row.identity;
    case StartCol:
        return ongoing ? QStringLiteral("since %1").arg(timeText(o.startMs)) : timeText(o.startMs);
    case EndCol:
        return ongoing ? QString() : timeText(o.endMs);
    case DurationCol:
        return THistoryForm::durationText(o.durationMs + (ongoing ? std::max<qint64>(0, m_now - o.lastMs) : 0));
    case KindCol:
        return History::kindName(o.kind);
    case StateCol:
        return History::stateName(o.state);
    default:
        return {};
    }
}

QVariant TOutagesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const QString names[] = { QStringLiteral("Host"), QStringLiteral("Start"), QStringLiteral("End"),
        QStringLiteral("Duration"), QStringLiteral("Kind"), QStringLiteral("State") };
    return section >= 0 && section < ColumnCount ? names[section] : QVariant();
}

TEventsModel::TEventsModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void TEventsModel::load(const HistoryStore &store)
{
    beginResetModel();
    m_rows.clear();
    QHash<qint64, QString> names;
    for (const HistoryStore::Host &h : store.hosts())
        names.insert(h.id, h.identity);
    const qint64 from = std::numeric_limits<qint64>::min() / 2, to = std::numeric_limits<qint64>::max() / 2;
    const QList<HistoryStore::HostEvent> found = store.events(0, from, to, kMaxRows + 1);
    m_truncated = found.size() > kMaxRows;
    // Newest first.
    for (auto it = found.crbegin(); it != found.crend() && m_rows.size() < kMaxRows; ++it)
        m_rows.append({ names.value(it->hostId), it->event });
    endResetModel();
}

void TEventsModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_truncated = false;
    endResetModel();
}

int TEventsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TEventsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TEventsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const Row &row = m_rows.at(index.row());
    const History::Event &e = row.event;
    switch (index.column()) {
    case HostCol:
        return row.identity;
    case TimeCol:
        return timeText(e.timeMs);
    case FromCol:
        return stateWords(e.from);
    case ToCol:
        return stateWords(e.to);
    case RttCol:
        return e.rttUs < 0 ? QString() : QStringLiteral("%1 ms").arg(double(e.rttUs) / 1000.0, 0, 'f', 1);
    case LossCol:
        return QStringLiteral("%1 %").arg(e.loss * 100.0, 0, 'f', 1);
    default:
        return {};
    }
}

QVariant TEventsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const QString names[] = { QStringLiteral("Host"), QStringLiteral("Time"), QStringLiteral("From"),
        QStringLiteral("To"), QStringLiteral("RTT"), QStringLiteral("Loss") };
    return section >= 0 && section < ColumnCount ? names[section] : QVariant();
}

TOutagesForm::TOutagesForm(const QString &dir, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_dir(dir)
    , m_model(new TOutagesModel(this))
    , m_filter(new QSortFilterProxyModel(this))
    , m_events(new TEventsModel(this))
    , m_eventsFilter(new QSortFilterProxyModel(this))
{
    setObjectName(QStringLiteral("OutagesForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Outages"));
    auto *v = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *filterLbl = new QLabel(QStringLiteral("&Host:"), this);
    filterLbl->setObjectName(QStringLiteral("HostFilterLbl"));
    HostFilterEdit = new QLineEdit(this);
    HostFilterEdit->setObjectName(QStringLiteral("HostFilterEdit"));
    HostFilterEdit->setPlaceholderText(QStringLiteral("part of a host's text"));
    HostFilterEdit->setClearButtonEnabled(true);
    filterLbl->setBuddy(HostFilterEdit);
    top->addWidget(filterLbl);
    top->addWidget(HostFilterEdit, 1);
    v->addLayout(top);

    m_filter->setObjectName(QStringLiteral("OutagesFilter"));
    m_filter->setSourceModel(m_model);
    m_filter->setFilterKeyColumn(TOutagesModel::HostCol);
    m_filter->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_eventsFilter->setObjectName(QStringLiteral("EventsFilter"));
    m_eventsFilter->setSourceModel(m_events);
    m_eventsFilter->setFilterKeyColumn(TEventsModel::HostCol);
    m_eventsFilter->setFilterCaseSensitivity(Qt::CaseInsensitive);
    OutagesTabs = new QTabWidget(this);
    OutagesTabs->setObjectName(QStringLiteral("OutagesTabs"));
    auto table = [this](const char *name, QAbstractItemModel *model) {
        auto *view = new QTableView(OutagesTabs);
        view->setObjectName(QLatin1String(name));
        view->setModel(model);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->verticalHeader()->hide();
        view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        view->horizontalHeader()->setStretchLastSection(true);
        return view;
    };
    OutagesView = table("OutagesView", m_filter);
    EventsView = table("EventsView", m_eventsFilter);
    OutagesTabs->addTab(OutagesView, QStringLiteral("&Outages"));
    OutagesTabs->addTab(EventsView, QStringLiteral("&Events"));
    v->addWidget(OutagesTabs, 1);

    auto *bottom = new QHBoxLayout;
    StatusLbl = new QLabel(this);
    StatusLbl->setObjectName(QStringLiteral("StatusLbl"));
    bottom->addWidget(StatusLbl, 1);
    RefreshBtn = new QPushButton(QStringLiteral("&Refresh"), this);
    RefreshBtn->setObjectName(QStringLiteral("RefreshBtn"));
    CloseBtn = new QPushButton(QStringLiteral("&Close"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    for (QPushButton *b : { RefreshBtn, CloseBtn }) {
        b->setAutoDefault(false);
        bottom->addWidget(b);
    }
    v->addLayout(bottom);

    connect(HostFilterEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_filter->setFilterFixedString(text.trimmed());
        m_eventsFilter->setFilterFixedString(text.trimmed());
        showCount();
    });
    connect(OutagesTabs, &QTabWidget::currentChanged, this, &TOutagesForm::showCount);
    connect(RefreshBtn, &QPushButton::clicked, this, &TOutagesForm::reload);
    connect(CloseBtn, &QPushButton::clicked, this, &QWidget::close);
    connect(OutagesView, &QTableView::activated, this, [this](const QModelIndex &index) {
        const QModelIndex source = m_filter->mapToSource(index);
        if (source.isValid())
            emit historyRequested(m_model->rows().at(source.row()).identity);
    });
    connect(EventsView, &QTableView::activated, this, [this](const QModelIndex &index) {
        const QModelIndex source = m_eventsFilter->mapToSource(index);
        if (source.isValid())
            emit historyRequested(m_events->rows().at(source.row()).identity);
    });
    resize(760, 420);
    reload();
}

void TOutagesForm::reload()
{
    QString error;
    if (!m_model->load(m_dir, AppClock::now().toMSecsSinceEpoch(), &error)) {
        m_events->clear();
        StatusLbl->setText(error + u'.');
        return;
    }
    HistoryStore store;
    if (store.openForReading(m_dir, &error))
        m_events->load(store);
    else
        m_events->clear();
    showCount();
}

void TOutagesForm::showCount()
{
    QString text;
    if (OutagesTabs->currentWidget() == EventsView) {
        const int shown = m_eventsFilter->rowCount();
        text = shown == 1 ? QStringLiteral("1 event") : QStringLiteral("%1 events").arg(shown);
        if (m_events->truncated())
            text += QStringLiteral(" (the newest %1 of all hosts)").arg(TEventsModel::kMaxRows);
    } else {
        const int shown = m_filter->rowCount();
        text = shown == 1 ? QStringLiteral("1 outage") : QStringLiteral("%1 outages").arg(shown);
        if (m_model->truncated())
            text += QStringLiteral(" (the newest %1 of all hosts)").arg(TOutagesModel::kMaxRows);
    }
    StatusLbl->setText(text);
}
