// The team library of 10,000 phrases (100 categories x 100) on a real WebDAV server (Apache
// with mod_dav on 127.0.0.1, as the tests run it):
//  - the minute's poll of an unchanged library: CPU time of the client (the worker's thread)
//    and of the server (all Apache processes) per poll, plain and over TLS with a Basic
//    login, on a new connection each time (as a minute apart) and on an open one;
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

// The unchanged poll as the worker makes it: one conditional GET on the client it keeps.
// `closing` closes every connection after one request, as the minute between two polls does
// (Apache keeps an idle one 5 s): the figure then holds a new connection, and for https the
// resumed TLS session. Otherwise the connection stays open (polls within the keep-alive).
bool measurePoll(const char* label, ApacheDav& apache, const TeamSource& source, int polls)
{
    TeamServerClient client(source, TeamServerLibrary::DefaultMaxBytes, nullptr);
    const TeamServerClient::Fetched first = client.fetch({});
    if (first.fault != TeamServerClient::NoFault) {
        std::printf("  %s: the library did not load (%d)\n", label, first.status);
        return false;
    }
    const qint64 serverBefore = apache.cpuMs();
    const double clientBefore = threadCpuMs();
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < polls; ++i) {
        if (!client.fetch(first.version).notModified) {
            std::printf("  %s: the poll was not answered with 304\n", label);
            return false;
        }
    }
    std::printf("  %-34s client %6.2f ms CPU, server %6.2f ms CPU, %6.2f ms wall per poll\n", label,
                (threadCpuMs() - clientBefore) / polls,
                double(apache.cpuMs() - serverBefore) / polls,
                double(wall.nsecsElapsed()) / 1e6 / polls);
    return true;
}

// How long the window's thread is kept busy by one event (a queued result, a timer, a
// paint), in wall time and in the thread's CPU time (which a loaded machine does not
// inflate): every event on the thread passes notify().
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (depth++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --depth;
            return handled;
        }
        QElapsedTimer wall;
        wall.start();
        const double cpu = threadCpuMs();
        const bool handled = QApplication::notify(receiver, event);
        maxWall = std::max(maxWall, double(wall.nsecsElapsed()) / 1e6);
        maxCpu = std::max(maxCpu, threadCpuMs() - cpu);
        --depth;
        return handled;
    }
    void reset() { maxWall = maxCpu = 0; }
    double maxWall = 0;
    double maxCpu = 0;

private:
    int depth = 0;
};

} // namespace

int main(int argc, char** argv)
{
    WidgetBench bench(argc, argv);
    TimedApplication app(argc, argv);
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

    // A minute apart (each poll on a new connection) and within the keep-alive.
    ApacheDav closing;
    closing.setKeepAlive(false);
    closing.addUser(QStringLiteral("alice"), QStringLiteral("bench-pw"));
    const TestCert::Files cert = TestCert::create(work.path(), QStringLiteral("bench"));
    QFile config(QString::fromStdString(bg::dataDirectory()) + QStringLiteral("/polyvane.conf"));
    if (!cert.isValid() || !config.open(QIODevice::WriteOnly))
        return 1;
    config.write(QStringLiteral("[net]\nca_file=%1\n").arg(cert.caCertificate).toUtf8());
    config.close();
    ApacheDav tls;
    tls.addUser(QStringLiteral("alice"), QStringLiteral("bench-pw"));
    ApacheDav tlsClosing;
    tlsClosing.setKeepAlive(false);
    tlsClosing.addUser(QStringLiteral("alice"), QStringLiteral("bench-pw"));
    if (!closing.start() || !tls.start(cert.certificate, cert.privateKey) ||
        !tlsClosing.start(cert.certificate, cert.privateKey)) {
        std::printf("Apache did not start\n");
        return 1;
    }
    for (ApacheDav* server : {&closing, &tls, &tlsClosing}) {
        server->put(QStringLiteral("open"), QStringLiteral("team.json"), bytes);
        server->put(QStringLiteral("team"), QStringLiteral("team.json"), bytes);
    }
    const int polls = rounds * 5;
    const auto at = [](ApacheDav& server, const char* share, bool login) {
        return TeamSource::server(server.url(QLatin1String(share), QStringLiteral("team.json")),
                                  login ? QStringLiteral("alice") : QString(),
                                  login ? QStringLiteral("bench-pw") : QString());
    };
    std::printf("unchanged poll (304), mean of %d:\n", polls);
    if (!measurePoll("http, anonymous, new connection", closing, at(closing, "open", false),
                     polls) ||
        !measurePoll("http, Basic, new connection", closing, at(closing, "team", true), polls) ||
        !measurePoll("https, Basic, new connection", tlsClosing, at(tlsClosing, "team", true),
                     polls) ||
        !measurePoll("http, anonymous, open connection", apache, at(apache, "open", false),
                     polls) ||
        !measurePoll("https, Basic, open connection", tls, at(tls, "team", true), polls))
        return 1;

    // A changed library: from the look to the rows on show, with the window's thread
    // watched. The baseline: the same GET and parse on one thread, nothing else.
    std::vector<QByteArray> versions;
    for (int r = 0; r < rounds; ++r)
        versions.push_back(PhraseExchange::write(makeBook(r + 1), PhraseExchange::Json));
    const TeamSource source = at(tls, "team", true);
    {
        std::vector<double> times;
        TeamServerClient client(source, TeamServerLibrary::DefaultMaxBytes, nullptr);
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer clock;
            clock.start();
            const TeamServerClient::Fetched fetched = client.fetch({});
            const PhraseExchange::ReadResult read =
                PhraseExchange::read(fetched.bytes, PhraseExchange::Json);
            times.push_back(double(clock.nsecsElapsed()) / 1e6);
            if (!read.ok)
                return 1;
        }
        std::printf("baseline: GET + parse on one thread over https, median of %d: %.1f ms\n",
                    rounds, median(times));
    }
    for (const bool withPanel : {false, true}) {
        TeamServerLibrary library(nullptr, work.filePath(QStringLiteral("cache")));
        library.setPollSeconds(3600);
        TeamPhrasePanel panel;
        panel.resize(300, 600);
        panel.show();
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
        std::vector<double> totals;
        std::vector<double> walls;
        std::vector<double> cpus;
        for (int r = 0; r < rounds; ++r) {
            // Looks are a minute apart: the last one's copy is on the disk before the next.
            QElapsedTimer pause;
            pause.start();
            while (pause.elapsed() < 1500)
                app.processEvents(QEventLoop::AllEvents, 50);
            tls.put(QStringLiteral("team"), QStringLiteral("team.json"), versions[size_t(r)]);
            shown = false;
            app.processEvents();
            app.reset();
            clock.start();
            library.refresh();
            while (!shown)
                app.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
            // The stretch that showed it ends when the thread waits again.
            app.processEvents();
            totals.push_back(showMs);
            walls.push_back(app.maxWall);
            cpus.push_back(app.maxCpu);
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
        std::printf("  %8.1f ms CPU, %.1f ms wall: the longest event on the window's thread "
                    "(median; worst %.1f CPU; goal <= 16)\n",
                    median(cpus), median(walls), *std::max_element(cpus.begin(), cpus.end()));
    }
    return 0;
}
