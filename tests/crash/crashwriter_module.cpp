// A second process that remembers vendor logins without end, so that a test can kill it at
// any moment. Modes (first argument; the data directory comes from POLYVANE_HOME):
//   vendor        print "ready", then remember login 1, 2, 3 ... (account and password digest,
//                 automatic login on), with "writing <n>" and "saved <n>" around each
//   vendor-read   read the remembered login as the next start does and print
//                 "login <account> <digest>", "none" when none is remembered, or
//                 "unreadable" when one is switched on but cannot be used
#include <QCoreApplication>

#include <bg/bridge.h>

#include "crashtest.h"
#include "login/accountdata.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    QCoreApplication app(argc, argv);
    bg::InitBridge(argc, argv);
    AccountData* account = AccountData::instance();
    int code = 2;
    if (std::strcmp(argv[1], "vendor") == 0) {
        std::printf("ready\n");
        std::fflush(stdout);
        for (int n = 1;; ++n) {
            std::printf("writing %d\n", n);
            std::fflush(stdout);
            account->setLogin(crashtest::vendorAccount(n), crashtest::vendorDigest(n), true);
            std::printf("saved %d\n", n);
            std::fflush(stdout);
        }
    } else if (std::strcmp(argv[1], "vendor-read") == 0) {
        bool found = false;
        QObject::connect(account, &AccountData::sig_autoLogin,
                         [&found](const QString& name, const QString& digest) {
                             std::printf("login %s %s\n", qPrintable(name), qPrintable(digest));
                             found = true;
                         });
        account->slot_delayRead();
        // A login that is switched on but cannot be used is a damaged record, not none.
        if (!found)
            std::printf(account->autoLogin() && !account->account().isEmpty() ? "unreadable\n"
                                                                              : "none\n");
        code = 0;
    }
    bg::UninitBridge();
    return code;
}
