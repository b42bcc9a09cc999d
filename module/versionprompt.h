#pragma once

#include <QString>

#include "versionui.h"

// The version prompt and the network check behind it, as installed for the central object:
// tells the user the running version and where to look for a newer one, or shows the
// update notice when the service knows a newer version.
class VersionPrompt final : public VersionUi
{
public:
    enum class Answer {
        Message, // the information box pointing to the web site
        Notice,  // the update notice
        Nothing, // a network check found a newer version the user asked not to hear about
    };

    static VersionPrompt* instance();

    void prompt(bool net, QWidget* parent) override;
    void startCheck(QObject* receiver, const char* slot) override;

    // Versions are compared as plain text, code unit by code unit, as the service's
    // version texts always have been.
    static Answer decide(const QString& running, const QString& newest, bool net,
                         bool ignoreTicked);
    // The information box's text for the running version and the web site.
    static QString messageText(const QString& running, const QString& site);

private:
    VersionPrompt() = default;
    static void showMessage(QWidget* parent, const QString& running);
};
