#pragma once

class QObject;
class QWidget;

// The version check as the central object sees it: the prompt that tells the user about
// the running and the newest version, and the network check behind it. The version part
// installs its implementation at start (see ModuleParts); until then both are logged and
// dropped.
class VersionUi
{
public:
    virtual ~VersionUi();

    // net: the prompt follows a network check (true) or the user asked (false).
    virtual void prompt(bool net, QWidget* parent) = 0;
    // Starts the network check; its outcome reaches `receiver`'s slot named `slot` with
    // (QString result, QString errMsg).
    virtual void startCheck(QObject* receiver, const char* slot) = 0;

    // Not owned: an installed implementation lives as long as the process.
    static void install(VersionUi* ui);
    static VersionUi* instance();
};
