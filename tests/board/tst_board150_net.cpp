// 150 hosts of the test network on a 1920 x 1080 screen, on a real X server with a window
// manager: 100 answer, 50 are silent. Once the silent ones are down the summary counts them,
// every row of the overview shows its host in full, and a click on the state column's header
// puts the silent hosts first.
#include "frameboard.h"
#include "hostoverview.h"
#include "hostsummarybar.h"
#include "hosttablemodel.h"
#include "mainform.h"
#include "scripted.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QTableView>
#include <QTest>

namespace {

void ip(const QString &ns, const QStringList &args)
{
    QProcess::execute(QStringLiteral("ip"), QStringList { QStringLiteral("-n"), ns } + args);
}

} // namespace

class TestBoard150Net : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("NETKIT"))
            QSKIP("runs inside the network test kit");
        // 10.77.16.0/24 is answered by the answering host, 10.77.48.0/24 swallowed by the silent one.
        ip(qEnvironmentVariable("NETKIT_NS_ANSWER"),
            { QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("local"), QStringLiteral("10.77.16.0/24"),
                QStringLiteral("dev"), QStringLiteral("lo") });
        ip(qEnvironmentVariable("NETKIT_NS_SILENT"),
            { QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("local"), QStringLiteral("10.77.48.0/24"),
                QStringLiteral("dev"), QStringLiteral("lo") });
        const QString router = qEnvironmentVariable("NETKIT_NS_ROUTER");
        ip(router,
            { QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("10.77.16.0/24"), QStringLiteral("via"),
                QStringLiteral("10.77.2.2") });
        ip(router,
            { QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("10.77.48.0/24"), QStringLiteral("via"),
                QStringLiteral("10.77.3.2") });
    }

    void board150_silentHostsCountedReadableAndFirst()
    {
        FreshHome home;
        auto form = makeMainForm();
        form->Settings->set(&TAppSettings::PauseForRemoveFrame, false);
        const QSize screen = form->screen()->size();
        form->setWindowState(Qt::WindowMaximized);
        for (int i = 0; i < 150; ++i) {
            const bool silent = i % 3 == 2;
            form->AddHostFrame(silent ? QStringLiteral("10.77.48.%1 silent host %2").arg(i / 3 + 1).arg(i)
                                      : QStringLiteral("10.77.16.%1 answering host %2").arg(i + 1).arg(i),
                true);
        }
        auto *summary = form->findChild<THostSummaryBar *>();
        QVERIFY(summary);
        // Three lost echoes of four seconds each make a silent host down.
        QTRY_COMPARE_WITH_TIMEOUT(summary->text(), QStringLiteral("150 hosts · 50 down"), 45000);
        QVERIFY(summary->summaryLabel()->isVisible());
        QVERIFY(form->rect().contains(summary->summaryLabel()->geometry().translated(
            summary->summaryLabel()->mapTo(form.get(), QPoint()) - summary->summaryLabel()->pos())));

        QVERIFY(form->Board->showsOverview(1));
        QTableView *view = form->Board->overview(1)->view();
        QVERIFY(view->isVisible());
        QCOMPARE(view->model()->rowCount(), 150);
        // The window fills the screen; the overview shows a good share of the hosts at once.
        QTRY_VERIFY(form->frameGeometry().width() >= screen.width() - 2);
        const QFontMetrics fm(view->font());
        int shown = 0;
        for (int row = 0; row < 150; ++row) {
            const QModelIndex host = view->model()->index(row, HostTableModel::Host);
            view->scrollTo(host);
            const QRect cell = view->visualRect(host);
            QVERIFY(view->viewport()->rect().contains(cell));
            const QString text = host.data().toString();
            const QString since = view->model()->index(row, HostTableModel::DownFor).data().toString();
            QVERIFY2(since.startsWith(QStringLiteral("since ")) == text.startsWith(QStringLiteral("10.77.48.")),
                qPrintable(text + QStringLiteral(": ") + since));
            QVERIFY2(cell.height() >= fm.height() && fm.horizontalAdvance(text) <= cell.width() - 4,
                qPrintable(QStringLiteral("%1 in %2 x %3").arg(text).arg(cell.width()).arg(cell.height())));
            if (row == 0)
                shown = view->viewport()->height() / cell.height();
        }
        QVERIFY2(shown >= 40, qPrintable(QString::number(shown)));

        // A click on the state column's header: the down hosts first.
        QHeaderView *header = view->horizontalHeader();
        const int x
            = header->sectionViewportPosition(HostTableModel::State) + header->sectionSize(HostTableModel::State) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        for (int row = 0; row < 150; ++row)
            QCOMPARE(view->model()
                         ->index(row, HostTableModel::Host)
                         .data()
                         .toString()
                         .startsWith(QStringLiteral("10.77.48.")),
                row < 50);
        view->scrollToTop();
        QCoreApplication::processEvents();
        const QString dir = qEnvironmentVariable("SKYLARK_SHOTS");
        if (!dir.isEmpty() && QDir().mkpath(dir))
            form->screen()->grabWindow(0).save(dir + QStringLiteral("/board150-x11.png"));
        form->close();
    }
};

QTEST_MAIN(TestBoard150Net)
#include "tst_board150_net.moc"
