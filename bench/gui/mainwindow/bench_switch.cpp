// What switching accounts by key costs: a hot key pressed on the simulated desktop, through
// the binder and the main window's switch, to the row's page on show; and the same with the
// events that follow (layout and painting of the window, offscreen) handled, which is what
// has to fit into one frame (16 ms). Ten accounts, each with its page and instance record.
//   bench_switch [iterations]
#include <QApplication>
#include <QElapsedTimer>
#include <QListWidgetItem>
#include <QStackedWidget>

#include <bg/bridge.h>
#include <platform/sim/simdesktop.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "gui/mainwindow/centerwidget.h"
#include "gui/mainwindow/mainwindow.h"
#include "base/messenger/instancetable.h"
#include "gui/messenger/wecharimagelistwidget.h"
#include "gui/messenger/wechatimage.h"
#include "widgetbench.h"

namespace {

constexpr int Accounts = 10;

void report(const char* label, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[std::size_t(q * double(ms.size() - 1))]; };
    std::printf("%-44s median %.3f ms  p99 %.3f ms  max %.3f ms  (%zu switches)\n", label, at(0.5),
                at(0.99), ms.back(), ms.size());
}

} // namespace

int main(int argc, char** argv)
{
    const int iterations = WidgetBench::iterations(argc, argv, 2000);
    WidgetBench bench(argc, argv);
    {
        QApplication app(argc, argv);
        auto owned = std::make_unique<platform::SimDesktop>();
        platform::SimDesktop& sim = *owned;
        platform::install(std::move(owned));
        MainWindow::setNotificationAreaProbe([] { return false; });

        // The program's own window is in front, so the binder holds the keys.
        platform::SimWindowSpec own;
        own.pid =
            sim.addProcess(L"Polyvane.exe", std::uint32_t(QCoreApplication::applicationPid()));
        own.title = L"Mosaiq";
        own.rect = {0, 0, 1100, 721};
        sim.setForegroundWindow(sim.addWindow(own));

        MainWindow window;
        window.show();
        auto* list = window.findChild<WeCharImageListWidget*>();
        auto* center = window.findChild<CenterWidget*>();
        for (int i = 0; i < Accounts; ++i) {
            WeChatInstance record;
            record.pid = sim.addProcess(L"C:\\WeChat\\WeChat.exe");
            record.type = WINDOW_MAIN;
            InstanceTable::instance()->addInstance(record);
            center->addPage(new QWidget);
            InstanceTable::instance()->appendPageState(3);
            auto* item = new QListWidgetItem;
            item->setSizeHint(QSize(100, 100));
            auto* entry = new WeChatImage;
            entry->pid = record.pid;
            entry->item = item;
            entry->setUserName(QStringLiteral("账号 %1").arg(i + 1));
            list->addItem(item, entry);
        }
        list->setCurrent(0);
        // Until the binder has looked at the front once, nothing is held.
        QElapsedTimer wait;
        wait.start();
        while (!sim.pressHotKey(platform::MOD_CONTROL, '1') && wait.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

        std::vector<double> switchOnly;
        std::vector<double> withEvents;
        QElapsedTimer clock;
        for (int i = 0; i < iterations; ++i) {
            clock.start();
            if (!sim.pressHotKey(platform::MOD_CONTROL, platform::VK_TAB)) {
                std::fprintf(stderr, "the switching keys are not held\n");
                return 1;
            }
            const qint64 switched = clock.nsecsElapsed();
            QCoreApplication::processEvents();
            const qint64 done = clock.nsecsElapsed();
            switchOnly.push_back(switched / 1e6);
            withEvents.push_back(done / 1e6);
        }
        if (list->currentRow() != iterations % Accounts) {
            std::fprintf(stderr, "the switches did not arrive: row %d\n", list->currentRow());
            return 1;
        }
        report("Ctrl+Tab to the next of 10 accounts", switchOnly);
        report("... and the window's events after it", withEvents);
    }
    return 0;
}
