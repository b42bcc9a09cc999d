// The team library of 10,000 phrases (100 categories x 100) on a real WebDAV server (Apache
// with mod_dav on 127.0.0.1, as the tests run it):
//  - the minute's poll of an unchanged library: CPU time of the client (the worker thread)
//    and of the server (all Apache processes) per poll, plain and over TLS with a Basic
//    login;
//  - a changed library, from the look to the section showing it: fetch + parse + show
//    (goal: under 200 ms), and the longest stretch the window's thread was kept from its
//    events meanwhile (goal: never over 16 ms).
// Needs Apache (scripts/deps.sh test). Run on a build without the sanitizers.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "apachedav.h"
#include "testcert.h"
#include "base/phrases/phraseexchange.h"
#include "base/phrases/teamserverclient.h"
#include "base/phrases/teamserverlibrary.h"
#include "gui/phrases/teamphrasepanel.h"
#include "widgetbench.h"

namespace {

constexpr int kTypes = 100;
constexpr int kPerType = 100;

PhraseBook makeBook(int version)
{
    PhraseBook book;
    for (int k = 0; k < kTypes; ++k) {
        PhraseBookCategory category{QStringLiteral("团队分类%1").arg(k), {}};
        for (int i = 0; i < kPerType; ++i)
            category.phrases.append(
                {QStringLiteral("标准回复%1-%2").arg(k).arg(i),
                 QStringLiteral("您好，欢迎光临本店！第%1类第%2条（版本%3）。\n有任何问题请随时"
                                "联系我们，我们会尽快为您处理，祝您生活愉快😀")
                     .arg(k)
                     .arg(i)
                     .arg(version)});
        book.categories.append(category);
    }
    return book;
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The unchanged poll, as the worker makes it: one conditional GET on a kept connection.
bool measurePoll(const char* label, ApacheDav& apache, const TeamSource& source, int polls)
{
    TeamServerClient client(source, TeamServerLibrary::DefaultMaxBytes, nullptr);
    const TeamServerClient::Fetched first = client.fetch({});
    if (first.fault != TeamServerClient::NoFault) {
        std::printf("  %s: the library did not load (%d)\n", label, first.status);
        return false;
    }
    // The minute between polls lets the connection go (Apache keeps it 5 s): each poll
    // here pays what it pays then, the connection and the TLS session included.
    const qint64 serverBefore = apache.cpuMs();
    const double clientBefore = threadCpuMs();
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < polls; ++i) {
        TeamServerClient fresh(source, TeamServerLibrary::DefaultMaxBytes, nullptr);
        if (!fresh.fetch(first.version).notModified) {
            std::printf("  %s: the poll was not answered with 304\n", label);
            return false;
        }
    }
    const double wallMs = double(wall.nsecsElapsed()) / 1e6 / polls;
    const double clientMs = (threadCpuMs() - clientBefore) / polls;
    const double serverMs = double(apache.cpuMs() - serverBefore) / polls;
    // And on a connection still open (a poll within the server's keep-alive).
    const double keptBefore = threadCpuMs();
    for (int i = 0; i < polls; ++i)
        client.fetch(first.version);
    const double keptMs = (threadCpuMs() - keptBefore) / polls;
    std::printf("  %-22s client %6.2f ms CPU (kept connection %5.2f), server %6.2f ms CPU, "
                "%6.2f ms wall per poll\n",
                label, clientMs, keptMs, serverMs, wallMs);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    WidgetBench bench(argc, argv);
    QApplication app(argc, argv);
    const int rounds = WidgetBench::iterations(argc, argv, 10);
    if (!ApacheDav::missing().isEmpty()) {
        std::printf("%s\n", qPrintable(ApacheDav::missing()));
        return 1;
    }
    QTemporaryDir work;
    ApacheDav apache;
    apache.addUser(QStringLiteral("alice"), QStringLiteral("bench-pw"));
    if (!apache.start()) {
        std::printf("Apache did not start:\n%s\n", qPrintable(apache.errorLog()));
        return 1;
    }
    const QByteArray bytes = PhraseExchange::write(makeBook(0), PhraseExchange::Json);
    apache.put(QStringLiteral("open"), QStringLiteral("team.json"), bytes);
    apache.put(QStringLiteral("team"), QStringLiteral("team.json"), bytes);
    std::printf("team library on Apache/mod_dav, %d phrases, %.1f MB JSON\n", kTypes * kPerType,
                double(bytes.size()) / (1024 * 1024));

    std::printf("unchanged poll (304), mean of %d:\n", rounds * 5);
    if (!measurePoll("http, anonymous", apache,
                     TeamSource::server(apache.url(QStringLiteral("open"), "team.json")),
                     rounds * 5) ||
        !measurePoll("http, Basic login", apache,
                     TeamSource::server(apache.url(QStringLiteral("team"), "team.json"),
                                        QStringLiteral("alice"), QStringLiteral("bench-pw")),
                     rounds * 5))
        return 1;
    // Over TLS (a local authority trusted through net/ca_file), with a Basic login.
    const TestCert::Files cert = TestCert::create(work.path(), QStringLiteral("bench"));
    QFile config(QString::fromStdString(bg::dataDirectory()) + QStringLiteral("/polyvane.conf"));
    if (!cert.isValid() || !config.open(QIODevice::WriteOnly))
        return 1;
    config.write(QStringLiteral("[net]\nca_file=%1\n").arg(cert.caCertificate).toUtf8());
    config.close();
    ApacheDav tls;
    tls.addUser(QStringLiteral("alice"), QStringLiteral("bench-pw"));
    if (!tls.start(cert.certificate, cert.privateKey)) {
        std::printf("Apache with TLS did not start:\n%s\n", qPrintable(tls.errorLog()));
        return 1;
    }
    tls.put(QStringLiteral("team"), QStringLiteral("team.json"), bytes);
    if (!measurePoll("https, Basic login", tls,
                     TeamSource::server(tls.url(QStringLiteral("team"), "team.json"),
                                        QStringLiteral("alice"), QStringLiteral("bench-pw")),
                     rounds * 5))
        return 1;

    // A changed library: from the look to the rows on show, with the window's thread watched
    // by a timer that should tick every millisecond.
    std::vector<QByteArray> versions;
    for (int r = 0; r < rounds; ++r)
        versions.push_back(PhraseExchange::write(makeBook(r + 1), PhraseExchange::Json));
    for (const bool withPanel : {false, true}) {
        TeamServerLibrary library(nullptr, work.filePath(QStringLiteral("cache")));
        library.setPollSeconds(3600);
        TeamPhrasePanel panel;
        panel.resize(300, 600);
        panel.show();
        const TeamSource source =
            TeamSource::server(tls.url(QStringLiteral("team"), "team.json"),
                               QStringLiteral("alice"), QStringLiteral("bench-pw"));
        library.setSource(source);
        while (library.isLooking() || !library.hasBook())
            app.processEvents(QEventLoop::AllEvents, 5);

        QElapsedTimer clock;
        double showMs = 0;
        bool shown = false;
        QObject::connect(&library, &TeamServerLibrary::changed, &app, [&] {
            if (library.isLooking() || !library.hasBook())
                return;
            if (withPanel)
                panel.setBook(library.book());
            showMs = double(clock.nsecsElapsed()) / 1e6;
            shown = true;
        });
        double maxGap = 0;
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, &app, [&] {
            maxGap = std::max(maxGap, double(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.start();
        });

        std::vector<double> totals;
        std::vector<double> gaps;
        for (int r = 0; r < rounds; ++r) {
            tls.put(QStringLiteral("team"), QStringLiteral("team.json"), versions[size_t(r)]);
            shown = false;
            maxGap = 0;
            sinceTick.start();
            ticker.start();
            clock.start();
            library.refresh();
            while (!shown)
                app.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
            ticker.stop();
            totals.push_back(showMs);
            gaps.push_back(maxGap);
            if (library.fault() != TeamServerClient::NoFault) {
                std::printf("  the changed library was not taken: %s\n",
                            qPrintable(library.error()));
                return 1;
            }
        }
        std::printf("changed library, fetch + parse%s over https, median of %d:\n",
                    withPanel ? " + show in the section" : " + hand to the window", rounds);
        std::printf("  %8.1f ms from the look to %s (goal < 200)\n", median(totals),
                    withPanel ? "the rows" : "the book");
        std::printf("  %8.1f ms longest the window's thread was kept (median; worst %.1f; goal "
                    "<= 16)\n",
                    median(gaps), *std::max_element(gaps.begin(), gaps.end()));
    }
    return 0;
}
