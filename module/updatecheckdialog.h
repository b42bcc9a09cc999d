#pragma once

#include <QDialog>
#include <QString>

namespace Ui {
class UpdateCheckDialog;
}

// The update notice: what the newest version brings, where to get it, and "不再提示". One
// per process, created on first use, refilled and shown again each time. Closing a
// compulsory notice ends the application.
class UpdateCheckDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(UpdateCheckDialog)
public:
    static UpdateCheckDialog* instance();

    // Fills the notice from the version check's named values and shows it.
    void fillAndShow();

    bool ignoreTicked() const;
    QString downloadUrl() const { return m_downloadUrl; }
    bool compulsory() const { return m_compulsory; }

    // The details text of the notice.
    static QString infoText(const QString& appName, const QString& newest, const QString& time,
                            const QString& downloadUrl, const QString& brief);
    // The stored "updateIgnore" ("1" or "0"); stored as "0" when it was never written.
    static QString storedIgnore();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Escape closes the notice like its close button (QDialog would only hide it, and a
    // compulsory notice could be dismissed without leaving).
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void on_pb_update_clicked();
    void on_toolButton_updateclose_clicked();
    void on_checkBox_updateIgnore_clicked(bool checked);

private:
    UpdateCheckDialog();
    ~UpdateCheckDialog() override;
    // The copy dialog for a browser that cannot be started.
    void showCopyDialog();

    Ui::UpdateCheckDialog* m_ui;
    QString m_downloadUrl;
    bool m_compulsory = false;
};
