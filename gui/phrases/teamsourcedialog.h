#pragma once

#include <QDialog>

#include "base/phrases/teamsource.h"

class QPushButton;

namespace Ui {
class TeamSourceDialog;
}

// "团队话术...": where the team library comes from, a file on a shared folder or the file on
// the team's server (its address, and the login where the server asks for one), or no team
// library any more. An address that cannot be used is explained and not taken; a login typed
// into the address is moved into its fields.
class TeamSourceDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(TeamSourceDialog)
public:
    explicit TeamSourceDialog(QWidget* parent = nullptr);
    ~TeamSourceDialog() override;

    void setSource(const TeamSource& source);
    // What was chosen; None after "不再使用".
    TeamSource source() const;

    QPushButton* stopButton() const { return m_stop; }
    QString hint() const;

public slots:
    void accept() override;

private:
    void syncKind();
    void takeLoginOutOfUrl();

    Ui::TeamSourceDialog* m_ui;
    QPushButton* m_stop;
    bool m_stopped = false;
};
