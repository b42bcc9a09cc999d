#pragma once

#include <QWidget>

namespace Ui {
class FeedBackWidget;
}

// The feedback form: a comment and a contact, sent to the vendor service through the
// module's generic post. The service's answer comes back later as "NetResultSignal" and is
// shown by the application object.
class FeedBackWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(FeedBackWidget)
public:
    static const char* const Path;

    explicit FeedBackWidget(QWidget* parent = nullptr);
    ~FeedBackWidget() override;

    // The request body for a comment and a contact (both already trimmed).
    static std::string requestBody(const QString& appName, const QString& content,
                                   const QString& contact);

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_plainTextEdit_feedback_content_textChanged();
    void on_lineEdit_feedback_contact_textChanged(QString text);
    void on_pushButton_feedback_ok_clicked();

private:
    void updateOkButton();

    Ui::FeedBackWidget* m_ui;
    bool m_hasContent = false;
    bool m_hasContact = false;
};
